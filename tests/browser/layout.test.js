// The page's layout, measured as it is drawn: on a phone nothing spills out
// sideways, and on a desktop each row's cells share one bottom edge.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { FLOW, launchChromium, withShare } from './harness.js';

let browser;
before(async () => (browser = await launchChromium()));
after(() => browser?.close());

const FILES = {
  '资料/子文件夹/': null,
  '资料/IMG_20240427_123456789_HDR_final_version.jpg': Buffer.alloc(2_457_600),
  '资料/安装包-v1.2.3-x86_64.AppImage': Buffer.alloc(1_048_576),
  '资料/a.txt': 'a',
};
const DEVICES = [
  ['desktop', { viewport: { width: 1280, height: 800 } }],
  ['phone', { viewport: { width: 375, height: 812 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true }],
];

test('the page fits a phone screen and its rows line up', FLOW, async (t) => {
  for (const [name, device] of DEVICES) {
    await t.test(name, () =>
      withShare(
        browser,
        FILES,
        async ({ page, share }) => {
          await page.gotoFolder(path.join(share, '资料'));
          const drawn = await page.page.evaluate(() => {
            const container = document.querySelector('.container').getBoundingClientRect();
            const outside = [...document.querySelectorAll('.container *')]
              .filter((element) => element.getBoundingClientRect().right > container.right + 0.5)
              .map((element) => element.outerHTML.slice(0, 60));
            const steppedRows = [...document.querySelectorAll('tbody tr')]
              .map((row) => [...row.cells].map((cell) => Math.round(cell.getBoundingClientRect().bottom)))
              .filter((bottoms) => new Set(bottoms).size > 1);
            return { pageWidth: document.documentElement.scrollWidth, outside, steppedRows };
          });
          assert.deepEqual(drawn, { pageWidth: device.viewport.width, outside: [], steppedRows: [] });
        },
        device,
      ),
    );
  }
});
