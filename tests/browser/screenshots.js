// Draws the pictures of the page in the README: a sample share served by the
// real program, photographed at a desktop size and at a phone size.
//   node screenshots.js OUTPUT_FOLDER
import fs from 'node:fs/promises';
import path from 'node:path';
import { launchChromium, withShare } from './harness.js';

const output = path.resolve(process.argv[2] ?? '.');
const SAMPLE = {
  '项目资料/设计稿/': null,
  '项目资料/会议记录/': null,
  '项目资料/预算 2024.xlsx': Buffer.alloc(48_213),
  '项目资料/演示文稿 final.pptx': Buffer.alloc(6_815_744),
  '项目资料/照片_0427.jpg': Buffer.alloc(2_457_600),
  '项目资料/readme.txt': Buffer.alloc(1_204),
  '项目资料/安装包-v1.2.3-x86_64.AppImage': Buffer.alloc(134_742_016),
};
const DEVICES = {
  'page-desktop.png': { viewport: { width: 1280, height: 720 } },
  'page-phone.png': { viewport: { width: 375, height: 812 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true },
};

const browser = await launchChromium();
try {
  for (const [file, device] of Object.entries(DEVICES)) {
    await withShare(
      browser,
      SAMPLE,
      async ({ page, share }) => {
        // Fixed times, so the pictures only change when the page does.
        const folder = path.join(share, '项目资料');
        const when = new Date(2024, 4, 18, 14, 32);
        for (const name of await fs.readdir(folder)) await fs.utimes(path.join(folder, name), when, when);
        await page.gotoFolder(folder);
        await page.page.screenshot({ path: path.join(output, file), fullPage: true });
      },
      device,
    );
  }
} finally {
  await browser.close();
}
