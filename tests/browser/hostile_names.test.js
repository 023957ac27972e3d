// Names made of the characters that break careless HTML, URL and script
// building. Each is listed literally, runs nothing, and goes through
// download, rename and delete on the page like any other name.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { FLOW, digest, launchChromium, namesIn, withShare } from './harness.js';

let browser;
before(async () => (browser = await launchChromium()));
after(() => browser?.close());

// The folder's own name goes through the breadcrumb and every request's path.
const FOLDER = `'"&%#+ <b>x`;
const NAMES = [
  '<img src=x onerror=alert(1)>.txt',
  "it's ' ').txt",
  'say "hi".txt',
  'a&b=c&file=x.txt',
  '100% %41 %zz.txt',
  '#hash?q=1.txt',
  '1+1 = 2.txt',
  'back\\slash.txt',
  '{{ROWS}}{{SCRIPT}}.txt',
  '😀 笑.txt',
];

// Chromium saves these characters as "_" in any file name, whatever the
// site sends.
const savedName = (name) => name.replace(/["*:<>?\\|]/g, '_');

test('hostile names are shown literally and can be downloaded, renamed and deleted', FLOW, async (t) => {
  const files = Object.fromEntries(NAMES.map((name) => [`${FOLDER}/${name}`, `content of ${name}`]));
  await withShare(browser, files, async ({ page, share }) => {
    const folder = path.join(share, FOLDER);
    await page.gotoFolder(folder);
    assert.deepEqual(await page.breadcrumb(), ['根目录', FOLDER]);
    assert.deepEqual(
      (await page.names()).filter((text) => text.startsWith('📄 ')).sort(),
      NAMES.map((name) => `📄 ${name}`).sort(),
    );
    assert.equal(await page.page.locator('img, b').count(), 0, 'a name became markup');

    for (const name of NAMES) {
      await t.test(name, async () => {
        const content = `content of ${name}`;
        const { tab, download } = await page.download(page.button(name, '下载'));
        assert.equal(download.suggestedFilename(), savedName(name));
        assert.equal(digest(await fs.readFile(await download.path())), digest(content));
        await tab.close();

        const renamed = `改 ${name}`;
        const prompt = await page.clickAndAnswer(page.button(name, '重命名'), renamed);
        assert.equal(prompt.defaultValue, name);
        await page.statusShown('重命名成功！');
        await page.advance(500, { reloads: true });
        assert.equal(await page.fileRow(renamed).count(), 1);
        assert.equal(await fs.readFile(path.join(folder, renamed), 'utf8'), content);
        assert.equal((await namesIn(folder)).includes(name), false);

        const confirmation = await page.clickAndAnswer(page.button(renamed, '删除'), true);
        assert.equal(confirmation.message, `确定要删除 "${renamed}" 吗？`);
        await page.statusShown('删除成功！');
        await page.advance(500, { reloads: true });
        assert.equal(await page.fileRow(renamed).count(), 0);
        assert.equal((await namesIn(folder)).includes(renamed), false);
      });
    }
    assert.deepEqual(await namesIn(folder), []);
    assert.deepEqual(await page.names(), ['📁 .. (返回上级)']);
  });
});
