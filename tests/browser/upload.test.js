// Uploads through the "上传文件" button: the status box tells how it went, a
// success reloads the page with the file listed, a failure stays put.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { FLOW, LOOKS, look, digest, launchChromium, namesIn, randomContent, until, withShare } from './harness.js';

let browser;
before(async () => (browser = await launchChromium()));
after(() => browser?.close());

const FOLDER = '收件 & 上传';
const PHOTO = '照片 1.jpg';

test('uploads show their progress, reload on success, number a taken name and stay on failure', FLOW, async () => {
  await withShare(browser, { [`${FOLDER}/`]: null }, async ({ page, share, outside }) => {
    const folder = path.join(share, FOLDER);
    const photo = path.join(outside, PHOTO);
    const content = randomContent(300 * 1024);
    await fs.writeFile(photo, content);
    await page.gotoFolder(folder);
    const successes = () => page.statuses.filter((state) => state.text === '上传成功！').length;

    // "上传中..." while the file travels, then "上传成功！" in green.
    await page.chooseFile(photo);
    await until(() => successes() === 1, 'the upload');
    assert.deepEqual(
      page.statuses.filter((state) => state.shown).map(({ text, className }) => ({ text, className })),
      [
        { text: '上传中...', className: 'status ' },
        { text: '上传成功！', className: 'status success' },
      ],
    );
    assert.deepEqual(look(await page.statusShown('上传成功！')), LOOKS.success);
    await page.advance(1000, { reloads: true });
    assert.deepEqual(await page.names(), ['📁 .. (返回上级)', `📄 ${PHOTO}`]);
    assert.equal(digest(await fs.readFile(path.join(folder, PHOTO))), digest(content));

    // The same file, chosen twice in a row before the page reloads: the
    // chooser only reports a choice that differs from the input's value, so
    // both arrive only because the input is cleared after each choice.
    await page.chooseFile(photo);
    await page.chooseFile(photo);
    await until(() => successes() === 2, 'both uploads');
    await page.advance(1000, { reloads: true });
    const numbered = [PHOTO, '照片 1_1.jpg', '照片 1_2.jpg'];
    assert.deepEqual(await page.names(), ['📁 .. (返回上级)', ...numbered.map((name) => `📄 ${name}`)]);
    assert.deepEqual(await namesIn(folder), numbered);
    for (const name of numbered) assert.equal(digest(await fs.readFile(path.join(folder, name))), digest(content));

    // The folder vanishes behind the page's back: the upload fails, the page
    // says so in red and stays as it is.
    await fs.rm(folder, { recursive: true });
    await page.chooseFile(photo);
    assert.deepEqual(look(await page.statusShown('上传失败: 上传失败')), LOOKS.error);
    await page.advanceWithoutReload(1000);
    assert.deepEqual(await page.names(), ['📁 .. (返回上级)', ...numbered.map((name) => `📄 ${name}`)]);
    assert.deepEqual(await namesIn(share), []);
    assert.equal(page.fileRequests.filter((request) => request.method === 'POST').length, 4);
  });
});
