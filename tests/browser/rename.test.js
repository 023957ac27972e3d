// Renaming through the prompt.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { FLOW, LOOKS, look, launchChromium, namesIn, withShare } from './harness.js';

let browser;
before(async () => (browser = await launchChromium()));
after(() => browser?.close());

const FOLDER = '文档 & 笔记';
const OLD = '旧 名字 50%.txt';
const NEW = '新 名字 #1 + 2.txt';
const TAKEN = '已有.txt';

test('the prompt shows the name, applies a new one, ignores no answer and reports a taken name', FLOW, async () => {
  const files = { [`${FOLDER}/${OLD}`]: 'old', [`${FOLDER}/${TAKEN}`]: 'taken' };
  await withShare(browser, files, async ({ page, share }) => {
    const folder = path.join(share, FOLDER);
    const contents = async () =>
      Object.fromEntries(
        await Promise.all(
          (await namesIn(folder)).map(async (name) => [name, await fs.readFile(path.join(folder, name), 'utf8')]),
        ),
      );
    await page.gotoFolder(folder);

    // Cancelled, empty and unchanged answers send nothing; the answer after
    // them is the only rename that reaches the server.
    for (const answer of [false, '', OLD, NEW]) {
      const dialog = await page.clickAndAnswer(page.button(OLD, '重命名'), answer);
      assert.deepEqual(dialog, { type: 'prompt', message: '请输入新的文件名:', defaultValue: OLD });
    }
    assert.deepEqual(look(await page.statusShown('重命名成功！')), LOOKS.success);
    assert.equal(page.fileRequests.length, 1);
    await page.advance(500, { reloads: true });
    assert.deepEqual(await page.names(), ['📁 .. (返回上级)', `📄 ${TAKEN}`, `📄 ${NEW}`]);
    assert.deepEqual(await contents(), { [NEW]: 'old', [TAKEN]: 'taken' });

    // A name that is taken replaces nothing.
    await page.clickAndAnswer(page.button(NEW, '重命名'), TAKEN);
    assert.deepEqual(look(await page.statusShown('重命名失败')), LOOKS.error);
    await page.advance(500, { reloads: true });
    assert.deepEqual(await page.names(), ['📁 .. (返回上级)', `📄 ${TAKEN}`, `📄 ${NEW}`]);
    assert.deepEqual(await contents(), { [NEW]: 'old', [TAKEN]: 'taken' });
  });
});
