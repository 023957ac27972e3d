// Downloads: the button opens a new tab, and the browser saves the file
// under its own name with the bytes that are on disk.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { FLOW, digest, launchChromium, randomContent, withShare } from './harness.js';

let browser;
before(async () => (browser = await launchChromium()));
after(() => browser?.close());

const FOLDER = '下载 区';
// The name Chromium saves under. It puts "_" for a double quote in any
// saved name, whatever the site sends; everything else arrives as sent.
const CASES = [
  { name: '报告 终稿.txt', saved: '报告 终稿.txt', content: Buffer.from('第一章\r\n') },
  { name: 'Tom & Jerry\'s "best".bin', saved: 'Tom & Jerry\'s _best_.bin', content: randomContent(1536 * 1024 + 7) },
  { name: 'empty', saved: 'empty', content: Buffer.alloc(0) },
];

test('the download button saves the file under its name with identical bytes', FLOW, async () => {
  const files = Object.fromEntries(CASES.map(({ name, content }) => [`${FOLDER}/${name}`, content]));
  await withShare(browser, files, async ({ page, share }) => {
    await page.gotoFolder(path.join(share, FOLDER));
    for (const { name, saved, content } of CASES) {
      const { tab, download } = await page.download(page.button(name, '下载'));
      assert.equal(download.suggestedFilename(), saved);
      assert.equal(await download.failure(), null, name);
      assert.equal(digest(await fs.readFile(await download.path())), digest(content), name);
      assert.equal(new URL(download.url()).pathname, '/download');
      await tab.close();
    }
    // Downloading leaves the share as it was.
    for (const { name, content } of CASES)
      assert.equal(digest(await fs.readFile(path.join(share, FOLDER, name))), digest(content));
  });
});
