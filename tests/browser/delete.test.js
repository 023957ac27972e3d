// Deleting through the confirmation.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { FLOW, LOOKS, look, launchChromium, namesIn, withShare } from './harness.js';

let browser;
before(async () => (browser = await launchChromium()));
after(() => browser?.close());

const FOLDER = '旧 文件';
const DOOMED = '草稿 & 备份 100%.txt';
const KEPT = '保留.txt';

test('a declined confirmation keeps the file, a confirmed one deletes it', FLOW, async () => {
  const files = { [`${FOLDER}/${DOOMED}`]: 'draft', [`${FOLDER}/${KEPT}`]: 'keep' };
  await withShare(browser, files, async ({ page, share }) => {
    const folder = path.join(share, FOLDER);
    await page.gotoFolder(folder);

    for (const answer of [false, true]) {
      const dialog = await page.clickAndAnswer(page.button(DOOMED, '删除'), answer);
      assert.deepEqual(dialog, { type: 'confirm', message: `确定要删除 "${DOOMED}" 吗？`, defaultValue: '' });
    }
    assert.deepEqual(look(await page.statusShown('删除成功！')), LOOKS.success);
    // Only the confirmed click sent a request.
    assert.equal(page.fileRequests.length, 1);
    await page.advance(500, { reloads: true });
    assert.deepEqual(await page.names(), ['📁 .. (返回上级)', `📄 ${KEPT}`]);
    assert.deepEqual(await namesIn(folder), [KEPT]);
  });
});
