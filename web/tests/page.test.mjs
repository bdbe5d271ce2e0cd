// The game as a page among pages: its history, its keys inside another site's frame, its
// buttons under a finger, and how it ends. No press or key may leave a frozen frame behind.

import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  dump, gameProblems, openGame, startBrowser, startServer, waitForGame, waitForScene,
} from './harness.mjs';

const site = process.env.MEMORY_WEB_SITE;
if (!site) {
  throw new Error('MEMORY_WEB_SITE names no site folder (scripts/web/test.sh sets it)');
}

const viewport = { width: 1280, height: 720 };
const find = (scene, path) => scene.objects.find((o) => o.path === path);
const cards = (scene) => scene.objects.filter((o) => o.card);
const centreOf = (object) => {
  const [x, y, w, h] = object.rect;
  return { x: x + w / 2, y: y + h / 2 };
};
const frames = (page, n) => page.evaluate((count) => new Promise((done) => {
  let left = count;
  const next = () => (--left <= 0 ? done() : requestAnimationFrame(next));
  requestAnimationFrame(next);
}), n);

// Escape closes the rate-us prompt if the level opened it, and leaves the level otherwise.
async function leaveLevelByEscape(page) {
  for (let i = 0; i < 2 && (await dump(page)).scene !== 'start_scene'; i += 1) {
    await page.keyboard.press('Escape');
    await frames(page, 10);
  }
  await waitForScene(page, (s) => s.scene === 'start_scene', 'the menu after Escape');
}

async function openLevel(page) {
  const easy = centreOf(find(await dump(page), 'main_canvas/easy'));
  await page.mouse.click(easy.x, easy.y);
  return waitForScene(page, (s) => s.scene === '6_cards', 'the easy level');
}

let server;
let chromium;
// Another site on another port (another origin), whose pages hold the game in a frame.
let host;
let hostDir;

before(async () => {
  server = await startServer(site);
  chromium = await startBrowser();
  hostDir = mkdtempSync(join(tmpdir(), 'memory-game-host-'));
  writeFileSync(join(hostDir, 'index.html'), `<!doctype html><title>Portal</title>
    <input id="host-field" autofocus>
    <iframe src="${server.url}" width="960" height="540" allow="autoplay"></iframe>`);
  writeFileSync(join(hostDir, 'sandboxed.html'), `<!doctype html><title>Portal</title>
    <iframe sandbox="allow-scripts" src="${server.url}" width="960" height="540"></iframe>`);
  host = await startServer(hostDir);
});

after(async () => {
  await chromium?.close();
  server?.stop();
  host?.stop();
  if (hostDir) {
    rmSync(hostDir, { recursive: true, force: true });
  }
});

describe('no dead ends', () => {
  test('Escape on the menu leaves through the history, and where nothing is behind, the game plays on', async () => {
    const { page, problems } = await openGame(chromium.browser, server.url, { viewport });
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => location.href === 'about:blank', { timeout: 10000 });

    // The first page of its tab: the browser stays where it is, and so does the game.
    const first = await openGame(chromium.browser, server.url, { viewport });
    await first.page.evaluate(() => { history.back = () => {}; });
    const before = await dump(first.page);
    await first.page.keyboard.press('Escape');
    const later = await waitForScene(first.page, (s) => s.frame > before.frame + 30, 'thirty more frames');
    assert.ok(later.time > before.time + 0.2, 'the clock runs on');
    assert.equal(await first.page.evaluate(() => document.documentElement.getAttribute('data-memory-game')), 'running');
    await openLevel(first.page);
    for (const p of [problems, first.problems]) {
      assert.deepEqual(gameProblems(p), []);
    }
    await page.close();
    await first.page.close();
  });

  test('the browser\'s back button in a level returns to the menu, and the history stays in step', async () => {
    const { page, problems } = await openGame(chromium.browser, server.url, { viewport });
    const url = page.url();
    await openLevel(page);
    await page.evaluate(() => history.back());
    await waitForScene(page, (s) => s.scene === 'start_scene', 'the menu after the back button');
    assert.equal(page.url(), url, 'still the game\'s page');
    // The game's own way back (Escape in a level) takes the level's entry with it: Escape on the
    // menu then leaves the page, as it would had the level never opened.
    await openLevel(page);
    await leaveLevelByEscape(page);
    await frames(page, 5);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => location.href === 'about:blank', { timeout: 10000 });
    assert.deepEqual(gameProblems(problems), []);
    await page.close();
  });

  test('if the game ends, the page says so instead of showing its last frame', async () => {
    const { page } = await openGame(chromium.browser, server.url, { viewport });
    // A page that offers no way to leave: the quit ends the game.
    await page.evaluate(() => { Module.memoryGameLeave = undefined; });
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.documentElement.getAttribute('data-memory-game') === 'ended',
      { timeout: 10000 });
    const message = await page.$eval('#message', (m) => [m.textContent, getComputedStyle(m).display]);
    assert.deepEqual(message, ['The game has ended. Reload the page to play again.', 'flex']);
    await page.close();
  });

  test('the console stays clean from the start: no pause and resume lines', async () => {
    const { page, lines } = await openGame(chromium.browser, server.url, { viewport });
    await frames(page, 30);
    assert.deepEqual(lines.filter((l) => /^(Paused|Resumed)/.test(l)), []);
    await page.close();
  });

  test('refused storage is named in the browser\'s words, never by a fault inside the storage code', async () => {
    const context = await chromium.browser.createBrowserContext();
    const page = await context.newPage();
    const warnings = [];
    page.on('console', (m) => (m.type() === 'warn' || m.type() === 'warning') && warnings.push(m.text()));
    await page.evaluateOnNewDocument(() => {
      indexedDB.open = () => { throw new DOMException('The user denied storage', 'SecurityError'); };
    });
    await page.setViewport(viewport);
    await page.goto(server.url, { waitUntil: 'load' });
    await waitForGame(page);
    const refusals = warnings.filter((w) => w.startsWith('Memory: the browser keeps no storage'));
    assert.deepEqual(refusals, [
      'Memory: the browser keeps no storage for this page (IndexedDB could not be read: SecurityError); scores are kept for this visit only',
    ]);
    await context.close();
  });

  test('the store page opens in a tab that cannot reach back (noopener)', async () => {
    const { page } = await openGame(chromium.browser, server.url, {
      viewport,
      // Stands in for the browser's own window.open, under the page's.
      beforeLoad: (p) => p.evaluateOnNewDocument(() => {
        window.opened = [];
        window.open = (...args) => { window.opened.push(args); return null; };
      }),
    });
    // As SDL opens an address from the game.
    await page.evaluate(() => window.open('https://play.google.com/store/apps/details?id=x', '_blank'));
    assert.deepEqual(await page.evaluate(() => window.opened),
      [['https://play.google.com/store/apps/details?id=x', '_blank', 'noopener']]);
    await page.close();
  });
});

describe('in another site\'s frame', () => {
  test('a click gives the game the keyboard: arrows and Enter then open a level', async () => {
    const page = await chromium.browser.newPage();
    await page.setViewport(viewport);
    // The host has a field of its own, which holds the keyboard first.
    await page.goto(host.url, { waitUntil: 'load' });
    await page.focus('#host-field');
    const frame = await (await page.$('iframe')).contentFrame();
    await waitForGame(frame);
    const box = await (await page.$('iframe')).boundingBox();
    // A corner of the menu where no button is.
    await page.mouse.click(box.x + 20, box.y + box.height - 20);
    assert.equal(await frame.evaluate(() => document.activeElement?.id), 'canvas');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await waitForScene(frame, (s) => s.scene === '6_cards', 'the level opened by the frame\'s keys');
    assert.equal(await page.$eval('#host-field', (f) => f.value), '', 'no key reached the host');
    await page.close();
  });

  test('a frame sandboxed without same-origin says what it needs', async () => {
    const page = await chromium.browser.newPage();
    await page.goto(`${host.url}sandboxed.html`, { waitUntil: 'load' });
    const frame = await (await page.$('iframe')).contentFrame();
    await frame.waitForFunction(() => document.getElementById('message')?.className === 'failed',
      { timeout: 20000 });
    const text = await frame.$eval('#message', (m) => m.textContent);
    assert.match(text, /allow-same-origin/);
    assert.doesNotMatch(text, /Script error/);
    await page.close();
  });
});

describe('presses', () => {
  test('a menu button acts on its release: held, nothing; slid off, nothing; lifted on it, the level', async () => {
    const { page, problems } = await openGame(chromium.browser, server.url, { viewport });
    const easy = centreOf(find(await dump(page), 'main_canvas/easy'));
    await page.mouse.move(easy.x, easy.y);
    await page.mouse.down();
    await frames(page, 20);
    assert.equal((await dump(page)).scene, 'start_scene', 'a held press opens nothing yet');
    await page.mouse.move(easy.x, easy.y + 300, { steps: 5 });
    await page.mouse.up();
    await frames(page, 20);
    assert.equal((await dump(page)).scene, 'start_scene', 'a press that slid off opens nothing');
    await page.mouse.move(easy.x, easy.y);
    await page.mouse.down();
    await page.mouse.up();
    await waitForScene(page, (s) => s.scene === '6_cards', 'the level opened by a whole click');
    assert.deepEqual(gameProblems(problems), []);
    await page.close();
  });

  test('on a phone, a finger held on a button and slid off before it lifts opens nothing', async () => {
    const context = await chromium.browser.createBrowserContext();
    const { page, problems } = await openGame(chromium.browser, server.url, {
      context, viewport: { width: 844, height: 390, deviceScaleFactor: 2, isMobile: true, hasTouch: true },
    });
    const ratio = 2;
    const rect = find(await dump(page), 'main_canvas/easy').rect;
    const at = { x: (rect[0] + rect[2] / 2) / ratio, y: (rect[1] + rect[3] / 2) / ratio };
    const touch = await page.touchscreen.touchStart(at.x, at.y);
    await frames(page, 20);
    assert.equal((await dump(page)).scene, 'start_scene', 'a held finger opens nothing yet');
    await touch.move(at.x, at.y + 150);
    await touch.end();
    await frames(page, 20);
    assert.equal((await dump(page)).scene, 'start_scene', 'a finger that slid off opens nothing');
    await page.touchscreen.tap(at.x, at.y);
    await waitForScene(page, (s) => s.scene === '6_cards', 'the level opened by a tap');
    assert.deepEqual(gameProblems(problems), []);
    await context.close();
  });

  test('two clicks on two cards within one frame both turn their card', async () => {
    const { page, problems } = await openGame(chromium.browser, server.url, { viewport });
    const level = await openLevel(page);
    const dealt = await waitForScene(page, (s) => s.time > level.time + 1.6, 'the deal');
    const [a, b] = cards(dealt).map(centreOf);
    // Both clicks reach the page in one task, so that the game reads them in one frame.
    await page.evaluate((points) => {
      const canvas = document.getElementById('canvas');
      for (const { x, y } of points) {
        for (const type of ['mousedown', 'mouseup']) {
          canvas.dispatchEvent(new MouseEvent(type, { bubbles: true, clientX: x, clientY: y, button: 0 }));
        }
      }
    }, [a, b]);
    const turned = await waitForScene(page, (s) => cards(s).slice(0, 2).every((c) => c.card.side === 'Front'),
      'both cards face up', 5000);
    assert.deepEqual(cards(turned).slice(2).map((c) => c.card.side), ['Back', 'Back', 'Back', 'Back']);
    assert.deepEqual(gameProblems(problems), []);
    await page.close();
  });
});

describe('a light first visit', () => {
  test('the menu shows before the levels\' files have come, and a level asked for early opens once they have', async () => {
    const context = await chromium.browser.createBrowserContext();
    const page = await context.newPage();
    await page.setViewport(viewport);
    await page.setRequestInterception(true);
    let release;
    const held = new Promise((done) => { release = done; });
    page.on('request', async (request) => {
      if (request.url().endsWith('/memory-game-later.data')) {
        await held;
      }
      request.continue();
    });
    await page.goto(server.url, { waitUntil: 'load' });
    await waitForGame(page);
    const easy = centreOf(find(await dump(page), 'main_canvas/easy'));
    await page.mouse.click(easy.x, easy.y);
    await frames(page, 20);
    assert.equal((await dump(page)).scene, 'start_scene', 'the level waits for its files');
    assert.equal(await page.$eval('#message', (m) => [m.textContent, m.style.display].join(' ')), 'Loading… flex');
    release();
    await waitForScene(page, (s) => s.scene === '6_cards' && cards(s).length === 6, 'the level, once its files came');
    assert.equal(await page.$eval('#message', (m) => m.style.display), 'none');
    await context.close();
  });

  test('each file comes once, and the Arabic font only to a game in Arabic, before its first frame', async () => {
    const cases = [
      { what: 'an English browser', query: '', languages: ['en-GB', 'ar'], arabic: false },
      { what: 'an address that asks for Arabic', query: '?lang=ar', languages: ['en-GB'], arabic: true },
      { what: 'an Arabic browser', query: '', languages: ['ar-EG', 'en'], arabic: true },
    ];
    for (const c of cases) {
      const context = await chromium.browser.createBrowserContext();
      const { page, problems } = await openGame(chromium.browser, `${server.url}${c.query}`, {
        viewport,
        context,
        beforeLoad: (p) => p.evaluateOnNewDocument((languages) => {
          Object.defineProperty(navigator, 'languages', { get: () => languages });
          // When the first frame was drawn, on the clock of the page's resource timings.
          new MutationObserver(() => {
            if (document.documentElement.getAttribute('data-memory-game') === 'running' &&
                window.firstFrameAt === undefined) {
              window.firstFrameAt = performance.now();
            }
          }).observe(document, { attributes: true, subtree: true, attributeFilter: ['data-memory-game'] });
        }, c.languages),
      });
      // Everything a first visit fetches has come once the levels' package has, and the probe.
      await page.waitForFunction(() => ['memory-game-later.data', 'probe'].every((name) =>
        performance.getEntriesByType('resource').some((e) => e.name.endsWith(`/${name}`) && e.responseEnd > 0)),
      { timeout: 30000 });
      await frames(page, 10);
      const { entries, firstFrameAt } = await page.evaluate(() => ({
        entries: performance.getEntriesByType('resource')
          .map((e) => ({ name: new URL(e.name).pathname.slice(1), end: e.responseEnd })),
        firstFrameAt: window.firstFrameAt,
      }));
      const names = entries.map((e) => e.name).sort();
      assert.deepEqual(names, [...new Set(names)], `${c.what}: no file is fetched twice`);
      const before = entries.filter((e) => e.end < firstFrameAt).map((e) => e.name);
      for (const name of ['memory-game.js', 'memory-game.wasm', 'memory-game.data']) {
        assert.ok(before.includes(name), `${c.what}: ${name} came before the first frame`);
      }
      assert.ok(!before.includes('memory-game-later.data'), `${c.what}: the levels' package came after it`);
      assert.equal(before.includes('memory-game-ar.data'), c.arabic,
        `${c.what}: the Arabic font ${c.arabic ? 'came before the first frame' : 'did not come before it'}`);
      assert.equal(names.includes('memory-game-ar.data'), c.arabic,
        `${c.what}: the Arabic font ${c.arabic ? 'came' : 'never came'}`);
      const title = (await dump(page)).objects
        .find((o) => o.text !== undefined && o.path.endsWith('MemoryGameText'))?.text ?? '';
      assert.equal(/[\uFE70-\uFEFF]/u.test(title), c.arabic, `${c.what}: the menu is in ${c.arabic ? 'Arabic' : 'English'}`);
      assert.deepEqual(gameProblems(problems), [], c.what);
      await context.close();
    }
  });
});
