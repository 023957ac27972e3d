// Walking through the folders of a share: down with the folder rows, back up
// with the parent row and with the breadcrumb.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { FLOW, launchChromium, withShare } from './harness.js';

let browser;
before(async () => (browser = await launchChromium()));
after(() => browser?.close());

const PARENT = '📁 .. (返回上级)';
const ALBUM = '相册 2024';
const TRIP = '旅行 & 海边 #1';

// What the person sees in each folder: the table's first column and the
// links of the breadcrumb.
const VIEWS = {
  root: { names: [`📁 ${ALBUM}`, '📄 说明.txt'], breadcrumb: ['根目录'] },
  album: { names: [PARENT, `📁 ${TRIP}`, '📄 封面.jpg'], breadcrumb: ['根目录', ALBUM] },
  trip: { names: [PARENT, '📄 海.jpg'], breadcrumb: ['根目录', ALBUM, TRIP] },
};

test('folder rows lead down, the parent row and the breadcrumb lead back up', FLOW, async () => {
  const files = {
    '说明.txt': 'readme',
    [`${ALBUM}/封面.jpg`]: 'cover',
    [`${ALBUM}/${TRIP}/海.jpg`]: 'sea',
  };
  await withShare(browser, files, async ({ page }) => {
    const folderRow = (label) => page.page.locator('span.dir-link').getByText(label, { exact: true });
    const crumb = (name) => page.page.locator('.breadcrumb').getByRole('link', { name, exact: true });
    const steps = [
      ['a folder row', folderRow(`📁 ${ALBUM}`), 'album'],
      ['a folder row', folderRow(`📁 ${TRIP}`), 'trip'],
      ['the parent row', folderRow(PARENT), 'album'],
      ['the parent row', folderRow(PARENT), 'root'],
      ['a folder row', folderRow(`📁 ${ALBUM}`), 'album'],
      ['a folder row', folderRow(`📁 ${TRIP}`), 'trip'],
      ['the breadcrumb', crumb(ALBUM), 'album'],
      ['a folder row', folderRow(`📁 ${TRIP}`), 'trip'],
      ['the breadcrumb', crumb('根目录'), 'root'],
    ];
    await page.goto('/');
    assert.deepEqual({ names: await page.names(), breadcrumb: await page.breadcrumb() }, VIEWS.root);
    for (const [what, target, view] of steps) {
      await Promise.all([page.page.waitForEvent('load'), target.click()]);
      assert.deepEqual(
        { names: await page.names(), breadcrumb: await page.breadcrumb() },
        VIEWS[view],
        `${what} should lead to ${view}`,
      );
    }
  });
});
