// What the browser tests share: the site's server on 127.0.0.1, Debian's Chromium started
// headless with a fresh profile, and the game's page with its console watched.

import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import puppeteer from 'puppeteer-core';

const here = new URL('.', import.meta.url).pathname;
export const serveScript = join(here, '..', 'serve.py');

// Messages that the test browser itself writes, not the game: the software compositor of a
// browser without a GPU reads each WebGL frame back (a driver's performance note), and the
// audio back-end of SDL 2.26 plays through the ScriptProcessorNode that Chromium calls
// deprecated. Anything else on the console is the game's problem.
const browserNotes = [
  /^warn(ing)?: \[\.WebGL-[0-9a-fx]+\]GL Driver Message \(OpenGL, Performance, GL_CLOSE_PATH_NV, High\): GPU stall due to ReadPixels/,
  /^warn(ing)?: The ScriptProcessorNode is deprecated\. Use AudioWorkletNode instead\./,
];
export function gameProblems(problems) {
  return problems.filter((line) => !browserNotes.some((note) => note.test(line)));
}

/** Starts the static server on a free port; resolves with { url, stop }. */
export function startServer(siteDir) {
  return new Promise((resolve, reject) => {
    const server = spawn('python3', [serveScript, '--port', '0', '--quiet', '--dir', siteDir], {
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    const lines = createInterface({ input: server.stdout });
    server.on('exit', (code) => reject(new Error(`the server ended early (status ${code})`)));
    lines.on('line', (line) => {
      const found = line.match(/(http:\/\/127\.0\.0\.1:\d+\/)/);
      if (found) {
        resolve({ url: found[1], stop: () => server.kill() });
      }
    });
  });
}

/** Debian's Chromium, headless, WebGL through SwiftShader, with a profile of its own. */
export async function startBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'memory-game-chromium-'));
  const args = [
    '--headless', '--disable-gpu', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
    '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
  ];
  // Chromium's sandbox cannot start as root; a user's run keeps it.
  if (process.getuid && process.getuid() === 0) {
    args.push('--no-sandbox');
  }
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args,
    ignoreDefaultArgs: ['--enable-automation'],
  });
  return {
    browser,
    async close() {
      await browser.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

/**
 * Opens the game in a new page and waits for its first frame (`beforeLoad(page)` runs first). `problems` collects every console
 * error or warning and every uncaught page error, which each test expects to stay empty.
 */
export async function openGame(browser, url, { viewport, context, beforeLoad } = {}) {
  const page = await (context || browser).newPage();
  if (beforeLoad) {
    await beforeLoad(page);
  }
  const problems = [];
  const lines = [];
  page.on('console', (message) => {
    const type = message.type();
    lines.push(message.text());
    if (type === 'error' || type === 'warn' || type === 'warning') {
      problems.push(`${type}: ${message.text()}`);
    }
  });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('requestfailed', (request) => {
    problems.push(`request failed: ${request.url()} ${request.failure()?.errorText}`);
  });
  if (viewport) {
    await page.setViewport(viewport);
  }
  await page.goto(url, { waitUntil: 'load' });
  try {
    await waitForGame(page);
  } catch (error) {
    error.message += `\nconsole:\n${lines.join('\n')}`;
    throw error;
  }
  return { page, problems, lines };
}

export async function waitForGame(page) {
  await page.waitForFunction(
    () => document.documentElement.getAttribute('data-memory-game') === 'running' ||
      document.getElementById('message').className === 'failed',
    { timeout: 30000 });
  const failed = await page.$eval('#message', (m) => (m.className === 'failed' ? m.textContent : ''));
  if (failed) {
    throw new Error(`the page says: ${failed}`);
  }
}

/** The game's scene as the scripted mode's dump gives it. */
export async function dump(page) {
  const text = await page.evaluate(() => UTF8ToString(Module._memory_game_dump()));
  return JSON.parse(text);
}

/** Waits until `test(scene)` holds for the dump, polling once an animation frame. */
export async function waitForScene(page, test, what, timeout = 20000) {
  const start = Date.now();
  for (;;) {
    const scene = await dump(page);
    if (test(scene)) {
      return scene;
    }
    if (Date.now() - start > timeout) {
      throw new Error(`timed out waiting for ${what}; the scene is ${scene.scene}`);
    }
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => done())));
  }
}
