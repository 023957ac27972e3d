// What every browser test stands on: the real quillbay binary in console mode
// over a temporary share folder, and Debian's Chromium driven by playwright-core.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import fs from 'node:fs/promises';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const repository = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const BINARY = process.env.QUILLBAY_BINARY || path.join(repository, 'build/debug/quillbay');
const CHROMIUM = process.env.QUILLBAY_CHROMIUM || '/usr/bin/chromium';
// A bound on every wait for the program or the page, so a broken flow fails
// instead of hanging; it never decides whether a flow passes.
const PATIENCE_MS = 30_000;
// Options of every test: a flow that hangs all the same is ended with a
// report instead of holding up the whole run.
export const FLOW = { timeout: 10 * 60_000 };

// How the status box looks for each kind of message, as the style sheet
// gives it, in the form the browser reports computed colours.
export const LOOKS = {
  success: { className: 'status success', background: 'rgb(212, 237, 218)', color: 'rgb(21, 87, 36)' },
  error: { className: 'status error', background: 'rgb(248, 215, 218)', color: 'rgb(114, 28, 36)' },
};

export function look({ className, background, color }) {
  return { className, background, color };
}

export function launchChromium() {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    // Nothing but the page's own requests to 127.0.0.1 leaves the browser.
    args: ['--no-sandbox', '--disable-background-networking', '--disable-component-update', '--no-first-run'],
  });
}

export function randomContent(size) {
  return randomBytes(size);
}

export function digest(bytes) {
  return createHash('sha256').update(bytes).digest('hex');
}

export async function until(condition, what) {
  const deadline = Date.now() + PATIENCE_MS;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`gave up waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// Lays out `files` under `folder`: a key ending in "/" is a folder, any other
// key a file with the given content.
export async function layOut(folder, files) {
  for (const [name, content] of Object.entries(files)) {
    const target = path.join(folder, name);
    if (name.endsWith('/')) {
      await fs.mkdir(target, { recursive: true });
    } else {
      await fs.mkdir(path.dirname(target), { recursive: true });
      await fs.writeFile(target, content);
    }
  }
}

// The names in a folder of the share, sorted.
export async function namesIn(folder) {
  return (await fs.readdir(folder)).sort();
}

// One running quillbay. Started without a display, so it runs in console mode,
// and with a home folder of its own, so it never reads the real one.
class Quillbay {
  constructor(child, port, output) {
    this.child = child;
    this.origin = `http://127.0.0.1:${port}`;
    this.output = output;
    this.exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  }

  static async start(share, scratch) {
    const env = { ...process.env, HOME: scratch };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    delete env.QT_QPA_PLATFORM;
    // Another process may take the free port before quillbay binds it; that
    // start fails with status 1 and is tried again on another port.
    for (let attempt = 1; ; ++attempt) {
      const port = await freePort();
      const child = spawn(BINARY, ['-p', String(port), share], { env, stdio: ['ignore', 'pipe', 'pipe'] });
      const output = { out: '', err: '' };
      child.stdout.setEncoding('utf8').on('data', (text) => (output.out += text));
      child.stderr.setEncoding('utf8').on('data', (text) => (output.err += text));
      const started = await new Promise((resolve, reject) => {
        const timer = setTimeout(() => {
          child.kill('SIGKILL');
          reject(new Error(`quillbay did not start:\n${output.out}${output.err}`));
        }, PATIENCE_MS);
        const watch = () => {
          if (output.out.includes(`运行中 (端口 ${port})\n`)) done(true);
        };
        const done = (value) => {
          clearTimeout(timer);
          child.stdout.off('data', watch);
          resolve(value);
        };
        child.stdout.on('data', watch);
        child.once('error', reject);
        child.once('exit', () => done(false));
      });
      if (started) return new Quillbay(child, port, output);
      if (attempt === 3) throw new Error(`quillbay did not start:\n${output.out}${output.err}`);
    }
  }

  // Ends the program as Ctrl+C would; it must stop cleanly.
  async stop() {
    this.child.kill('SIGINT');
    const timer = setTimeout(() => this.child.kill('SIGKILL'), PATIENCE_MS);
    const { code, signal } = await this.exited;
    clearTimeout(timer);
    assert.deepEqual({ code, signal }, { code: 0, signal: null }, `quillbay did not stop cleanly:\n${this.output.err}`);
    assert.match(this.output.out, /正在停止\.\.\.\n已停止\n$/);
  }
}

// The listing page in one browser tab, and what a person would notice on it:
// every state the status box shows, every dialog, every script error, and the
// requests that change files.
export class SharePage {
  constructor(context, page, origin) {
    this.context = context;
    this.page = page;
    this.origin = origin;
    this.statuses = [];
    this.dialogs = [];
    this.unexpectedDialogs = [];
    this.scriptErrors = [];
    this.fileRequests = [];
    this.answers = [];
    this.loads = 0;
    page.on('dialog', (dialog) => this.#answer(dialog));
    page.on('pageerror', (error) => this.scriptErrors.push(String(error)));
    page.on('load', () => ++this.loads);
    // The status box belongs to the document that shows it.
    page.on('framenavigated', (frame) => {
      if (frame === page.mainFrame()) this.statuses = [];
    });
    page.on('request', (request) => {
      const { pathname } = new URL(request.url());
      if (['/upload', '/rename', '/delete'].includes(pathname))
        this.fileRequests.push({ method: request.method(), url: request.url() });
    });
  }

  static async open(browser, origin, device = { viewport: { width: 1280, height: 800 } }) {
    const context = await browser.newContext(device);
    const page = await context.newPage();
    // The page's timers (status box, reloads) run on a clock the test moves
    // forward itself, so no outcome depends on how fast this machine is.
    await page.clock.install();
    await page.clock.pauseAt(Date.now() + 60_000);
    const sharePage = new SharePage(context, page, origin);
    // Every state of the status box, including ones that last only until the
    // next answer arrives ("上传中...").
    await page.exposeFunction('reportStatus', (state) => sharePage.statuses.push(state));
    await page.addInitScript(() => {
      addEventListener('DOMContentLoaded', () => {
        const box = document.getElementById('status');
        const report = () => {
          const style = getComputedStyle(box);
          window.reportStatus({
            text: box.textContent,
            className: box.className,
            shown: style.display !== 'none',
            background: style.backgroundColor,
            color: style.color,
          });
        };
        const changes = { attributes: true, childList: true, characterData: true, subtree: true };
        new MutationObserver(report).observe(box, changes);
      });
    });
    return sharePage;
  }

  async goto(target) {
    await this.page.goto(this.origin + target);
  }

  async gotoFolder(folder) {
    await this.goto('/dir?path=' + encodeURIComponent(folder));
  }

  #answer(dialog) {
    if (this.answers.length === 0) {
      this.unexpectedDialogs.push({ type: dialog.type(), message: dialog.message() });
      return dialog.dismiss();
    }
    const answer = this.answers.shift();
    this.dialogs.push({ type: dialog.type(), message: dialog.message(), defaultValue: dialog.defaultValue() });
    // A text accepts a prompt with that text, true accepts, false cancels.
    return typeof answer === 'string' ? dialog.accept(answer) : answer ? dialog.accept() : dialog.dismiss();
  }

  // Clicks `locator`, answers the dialog it opens, and returns what that
  // dialog showed.
  async clickAndAnswer(locator, answer) {
    const seen = this.dialogs.length;
    this.answers.push(answer);
    await locator.click();
    await until(() => this.dialogs.length > seen, 'a dialog');
    return this.dialogs[seen];
  }

  // The first cells of the table, as the person reads them.
  async names() {
    return this.page.locator('tbody tr td:first-child').allInnerTexts();
  }

  async breadcrumb() {
    return this.page.locator('.breadcrumb a').allInnerTexts();
  }

  // The row of the file `name`.
  fileRow(name) {
    return this.page.locator('tbody tr').filter({
      has: this.page.locator('td:first-child', { hasText: new RegExp(`^📄 ${escapeRegExp(name)}$`) }),
    });
  }

  button(name, label) {
    return this.fileRow(name).getByRole('button', { name: label, exact: true });
  }

  // Clicks a download button: it must open a new tab, and the browser must
  // save a file (Chromium reports the download on the opener or on the new
  // tab, depending on its version).
  async download(locator) {
    let tab;
    let saved;
    const onDownload = (download) => (saved = download);
    const onTab = (opened) => {
      tab = opened;
      opened.on('download', onDownload);
    };
    this.page.on('download', onDownload);
    this.context.on('page', onTab);
    try {
      await locator.click();
      await until(() => tab && saved, 'a new tab and a download');
      return { tab, download: saved };
    } finally {
      this.page.off('download', onDownload);
      this.context.off('page', onTab);
      tab?.off('download', onDownload);
    }
  }

  // Waits until the status box has shown `text`, and returns that state.
  async statusShown(text) {
    return until(() => this.statuses.find((state) => state.text === text && state.shown), `status "${text}"`);
  }

  // Chooses `file` in the file chooser that the upload button opens.
  async chooseFile(file) {
    const [chooser] = await Promise.all([
      this.page.waitForEvent('filechooser'),
      this.page.getByRole('button', { name: '上传文件', exact: true }).click(),
    ]);
    await chooser.setFiles(file);
  }

  // Moves the page's clock on by `ms` and, when that makes the page reload
  // itself, waits until the new page has loaded.
  async advance(ms, { reloads }) {
    const before = this.loads;
    await this.page.clock.runFor(ms);
    if (reloads) await until(() => this.loads > before, 'the page to reload');
  }

  // Moves the clock on by `ms` and shows that the page stays: a reload
  // that the timers started would ask for the document again before a
  // request sent after them has come back, or would cut that request off.
  async advanceWithoutReload(ms) {
    const before = this.loads;
    let stopWatching;
    const reloaded = new Promise((resolve) => {
      const watch = (request) => request.isNavigationRequest() && resolve(true);
      this.page.on('request', watch);
      stopWatching = () => this.page.off('request', watch);
    });
    try {
      await this.page.clock.runFor(ms);
      const answered = this.page.evaluate(() => fetch('/').then((answer) => answer.text())).then(
        () => false,
        () => true,
      );
      assert.equal(await Promise.race([reloaded, answered]), false, 'the page reloaded');
      assert.equal(this.loads, before, 'the page reloaded');
    } finally {
      stopWatching();
    }
  }

  // Nothing the person should not see happened on this page.
  assertNoSurprises() {
    assert.deepEqual(this.unexpectedDialogs, [], 'unexpected dialogs');
    assert.deepEqual(this.scriptErrors, [], 'script errors');
  }

  async close() {
    await this.context.close();
  }
}

function escapeRegExp(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

// Runs `body` against a fresh share laid out as `files`, served by its own
// quillbay and shown in a new tab of `browser`; everything is cleaned up
// afterwards, and the program must have stopped cleanly.
export async function withShare(browser, files, body, device = undefined) {
  const scratch = await fs.mkdtemp(path.join(os.tmpdir(), 'quillbay-browser-'));
  const share = path.join(scratch, 'share');
  const home = path.join(scratch, 'home');
  const outside = path.join(scratch, 'outside');
  await Promise.all([fs.mkdir(share), fs.mkdir(home), fs.mkdir(outside)]);
  try {
    await layOut(share, files);
    const quillbay = await Quillbay.start(share, home);
    let page;
    try {
      page = await SharePage.open(browser, quillbay.origin, device);
      await body({ page, share, outside });
      page.assertNoSurprises();
    } finally {
      await page?.close();
      await quillbay.stop();
    }
  } finally {
    await fs.rm(scratch, { recursive: true, force: true });
  }
}
