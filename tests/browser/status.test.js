// The status box goes away by itself.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { FLOW, launchChromium, withShare } from './harness.js';

let browser;
before(async () => (browser = await launchChromium()));
after(() => browser?.close());

test('the status box hides itself 3 s after it is shown', FLOW, async () => {
  await withShare(browser, { 'gone/': null }, async ({ page, share, outside }) => {
    const file = path.join(outside, 'note.txt');
    await fs.writeFile(file, 'note');
    await page.gotoFolder(path.join(share, 'gone'));
    // A failed upload leaves the page in place with its message showing.
    await fs.rm(path.join(share, 'gone'), { recursive: true });
    await page.chooseFile(file);
    await page.statusShown('上传失败: 上传失败');
    const box = page.page.locator('#status');
    await page.advanceWithoutReload(2999);
    assert.equal(await box.isVisible(), true);
    assert.equal(await box.innerText(), '上传失败: 上传失败');
    await page.advanceWithoutReload(1);
    assert.equal(await box.isVisible(), false);
  });
});
