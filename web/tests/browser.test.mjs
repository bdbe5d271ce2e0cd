// The web build played in headless Chromium: as a desktop browser with the mouse, and as a
// phone with touch at a device pixel ratio of 3. The scene is read through the page's dump, as
// the desktop's tests read the scripted mode's.

import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  dump, gameProblems, openGame, startBrowser, startServer, waitForGame, waitForScene,
} from './harness.mjs';

const site = process.env.MEMORY_WEB_SITE;
const artifacts = process.env.MEMORY_WEB_ARTIFACTS || join(site || '.', '..', 'browser-tests');
if (!site) {
  throw new Error('MEMORY_WEB_SITE names no site folder (scripts/web/test.sh sets it)');
}
mkdirSync(artifacts, { recursive: true });

const find = (scene, path) => scene.objects.find((o) => o.path === path);
const textAt = (scene, suffix) => scene.objects.find((o) => o.text !== undefined && o.path.endsWith(suffix))?.text;
const cards = (scene) => scene.objects.filter((o) => o.card);

// The centre of an object's rectangle in page (CSS) pixels: the dump's are the canvas's.
async function centre(page, object) {
  const ratio = await page.evaluate(() => window.devicePixelRatio);
  const [x, y, w, h] = object.rect;
  return { x: (x + w / 2) / ratio, y: (y + h / 2) / ratio };
}

async function press(page, object, touch) {
  const { x, y } = await centre(page, object);
  if (touch) {
    await page.touchscreen.tap(x, y);
  } else {
    await page.mouse.click(x, y);
  }
}

/** From the menu: opens the easy level and plays it to its win by pressing the cards. */
async function playEasyLevel(page, touch, shot) {
  let scene = await dump(page);
  await press(page, find(scene, 'main_canvas/easy'), touch);
  scene = await waitForScene(page, (s) => s.scene === '6_cards' && cards(s).length === 6, 'the easy level');
  // The board deals (and takes presses) once its fade-in of 1.5 s is over.
  scene = await waitForScene(page, (s) => s.time > scene.time + 1.6, 'the deal');
  const scoreBefore = Number(textAt(scene, 'ScoreTxt'));
  // Cards of one tag are a pair (a first launch's deal makes every attempt a match).
  const byTag = new Map();
  for (const c of cards(scene)) {
    byTag.set(c.card.tag, [...(byTag.get(c.card.tag) || []), c.path]);
  }
  const pairs = [];
  for (const paths of byTag.values()) {
    for (let i = 0; i + 1 < paths.length; i += 2) {
      pairs.push([paths[i], paths[i + 1]]);
    }
  }
  assert.equal(pairs.length, 3, 'six cards make three pairs');
  const isUp = (path) => (s) => find(s, path)?.card.side === 'Front';
  for (const [a, b] of pairs) {
    await press(page, find(await dump(page), a), touch);
    await waitForScene(page, isUp(a), `${a} face up`);
    await press(page, find(await dump(page), b), touch);
    await waitForScene(page, isUp(b), `${b} face up`);
  }
  const won = await waitForScene(page, (s) => Number(textAt(s, 'ScoreTxt')) === scoreBefore + 30,
    'three matches scored');
  for (const c of cards(won)) {
    assert.equal(c.card.side, 'Front', `${c.path} stays face up once matched`);
  }
  if (shot) {
    await page.screenshot({ path: join(artifacts, shot) });
  }
  // The win show deals anew: face down again, the score kept (counted up to once more).
  return waitForScene(page, (s) => s.scene === '6_cards' && cards(s).length === 6 &&
    cards(s).every((c) => c.card.side === 'Back' && c.card.angle === 0) &&
    Number(textAt(s, 'ScoreTxt')) === scoreBefore + 30, 'the new deal', 30000);
}

/** Resolves once the page has written the preferences to the browser's storage `count` times. */
function countSaves(page) {
  return page.evaluate(() => {
    window.memoryGameSaves = 0;
    Module.onMemoryGameSaved = () => { window.memoryGameSaves += 1; };
  });
}

let server;
let chromium;

before(async () => {
  server = await startServer(site);
  chromium = await startBrowser();
});

after(async () => {
  await chromium?.close();
  server?.stop();
});

describe('the game in a desktop browser', () => {
  test('the menu shows its three levels where the desktop draws them, and nothing is logged as a problem', async () => {
    const { page, problems } = await openGame(chromium.browser, server.url,
      { viewport: { width: 1280, height: 720 } });
    const scene = await dump(page);
    assert.equal(scene.scene, 'start_scene');
    assert.deepEqual(scene.window, [1280, 720]);
    for (const [path, caption] of [['easy', 'Easy'], ['normal', 'Normal'], ['hard', 'Hard']]) {
      const button = find(scene, `main_canvas/${path}`);
      assert.ok(button.active && button.takes_presses, `${path} can be pressed`);
      assert.equal(textAt(scene, `${path}/caption`), caption);
    }
    // Stacked in the middle of a landscape screen, as the desktop draws them.
    const [easy, normal, hard] = ['easy', 'normal', 'hard'].map((p) => find(scene, `main_canvas/${p}`).rect);
    assert.ok(easy[1] < normal[1] && normal[1] < hard[1]);
    assert.ok(Math.abs(easy[0] + easy[2] / 2 - 640) < 4, 'centred');
    await page.screenshot({ path: join(artifacts, 'menu.png') });
    assert.deepEqual(gameProblems(problems), []);
    await page.close();
  });

  test('the easy level is played to its win by clicks, the score is stored and shown after a reload', async () => {
    const context = await chromium.browser.createBrowserContext();
    const { page, problems } = await openGame(chromium.browser, server.url,
      { viewport: { width: 1280, height: 720 }, context });
    await countSaves(page);
    // Sound waits for the first click, as browsers require: then it runs.
    assert.equal(await page.evaluate(() => Boolean(Module.SDL2 && Module.SDL2.audioContext)), false);
    const dealt = await playEasyLevel(page, false, 'easy-matched.png');
    assert.equal(await page.evaluate(() => Module.SDL2.audioContext.state), 'running');
    assert.equal(textAt(dealt, 'ScoreTxt'), '30');
    await page.screenshot({ path: join(artifacts, 'easy-won.png') });
    await page.waitForFunction(() => window.memoryGameSaves > 0, { timeout: 10000 });

    await page.reload({ waitUntil: 'load' });
    await waitForGame(page);
    const menu = await dump(page);
    await press(page, find(menu, 'main_canvas/easy'), false);
    // The level counts up to the stored score, and no further.
    const again = await waitForScene(page, (s) => s.scene === '6_cards' && textAt(s, 'ScoreTxt') === '30',
      'the stored score shown again after the reload');
    const settled = await waitForScene(page, (s) => s.time > again.time + 1, 'a second more');
    assert.equal(textAt(settled, 'ScoreTxt'), '30');
    assert.deepEqual(gameProblems(problems), []);
    await context.close();
  });

  test('the keys play: the focus ring and Enter open a level, Escape goes back to the menu', async () => {
    const { page, problems } = await openGame(chromium.browser, server.url,
      { viewport: { width: 1280, height: 720 } });
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await waitForScene(page, (s) => s.scene === '6_cards', 'the easy level opened by keys');
    await page.keyboard.press('Escape');
    await waitForScene(page, (s) => s.scene === 'start_scene', 'the menu again after Escape');
    assert.deepEqual(gameProblems(problems), []);
    await page.close();
  });

  test('two tabs of the game keep what each saved: a later save of one does not undo the other', async () => {
    const context = await chromium.browser.createBrowserContext();
    const viewport = { width: 1280, height: 720 };
    const a = await openGame(chromium.browser, server.url, { viewport, context });
    const b = await openGame(chromium.browser, server.url, { viewport, context });
    await b.page.evaluate(() => {
      window.memoryGamePulls = 0;
      Module.onMemoryGamePulled = () => { window.memoryGamePulls += 1; };
    });
    await countSaves(a.page);
    await countSaves(b.page);
    // The first tab scores 30; the second, in the background, hears of it and reads the store
    // again (a hidden page draws no frames, so it is polled by time).
    await a.page.bringToFront();
    await playEasyLevel(a.page, false);
    await a.page.waitForFunction(() => window.memoryGameSaves > 0, { timeout: 10000 });
    await b.page.waitForFunction(() => window.memoryGamePulls > 0, { timeout: 10000, polling: 100 });
    // Then the second tab saves (the sound switched off): its copy holds the score too.
    await b.page.bringToFront();
    await b.page.keyboard.press('m');
    await b.page.waitForFunction(() => window.memoryGameSaves > 0, { timeout: 10000 });
    // A tab opened afterwards finds the first tab's score.
    const c = await openGame(chromium.browser, server.url, { viewport, context });
    await press(c.page, find(await dump(c.page), 'main_canvas/easy'), false);
    await waitForScene(c.page, (s) => s.scene === '6_cards' && textAt(s, 'ScoreTxt') === '30',
      'the first tab\'s score in a third tab');
    for (const tab of [a, b, c]) {
      assert.deepEqual(gameProblems(tab.problems), []);
    }
    await context.close();
  });

  test('the rate-us button shows from the third launch on, once the probe through the browser answers, and opens the store page in a new tab', async () => {
    const context = await chromium.browser.createBrowserContext();
    // Stands in for the browser's window.open, under the page's own: the test keeps the tab
    // from opening.
    const beforeLoad = (p) => p.evaluateOnNewDocument(() => {
      window.opened = [];
      window.open = (...args) => { window.opened.push(args); return null; };
    });
    const { page, problems } = await openGame(chromium.browser, server.url,
      { viewport: { width: 1280, height: 720 }, context, beforeLoad });
    const rateUs = (s) => find(s, 'main_canvas/RateUsBtn').active;
    for (let launch = 1; launch <= 3; launch += 1) {
      if (launch > 1) {
        await page.reload({ waitUntil: 'load' });
        await waitForGame(page);
      }
      const start = await dump(page);
      if (launch < 3) {
        const later = await waitForScene(page, (s) => s.time > start.time + 1, 'a second of the menu');
        assert.equal(rateUs(later), false, `launch ${launch} shows no rate-us button`);
      } else {
        await waitForScene(page, rateUs, 'the rate-us button of the third launch', 10000);
      }
    }
    await press(page, find(await dump(page), 'main_canvas/RateUsBtn'), false);
    await page.waitForFunction(() => window.opened.length > 0, { timeout: 5000 });
    assert.deepEqual(await page.evaluate(() => window.opened),
      [['https://play.google.com/store/apps/details?id=com.example.memorygame', '_blank', 'noopener']]);
    assert.deepEqual(gameProblems(problems), []);
    await context.close();
  });

  test('where the browser refuses storage the game plays on from memory and says so once', async () => {
    const context = await chromium.browser.createBrowserContext();
    const page = await context.newPage();
    const warnings = [];
    page.on('console', (m) => (m.type() === 'warn' || m.type() === 'warning') && warnings.push(m.text()));
    // As in a private window that allows no IndexedDB.
    await page.evaluateOnNewDocument(() => {
      Object.defineProperty(window, 'indexedDB', { value: undefined, configurable: true });
    });
    await page.setViewport({ width: 1280, height: 720 });
    await page.goto(server.url, { waitUntil: 'load' });
    await waitForGame(page);
    const playable = await playEasyLevel(page, false);
    assert.equal(textAt(playable, 'ScoreTxt'), '30');
    const refusals = warnings.filter((w) => w.startsWith('Memory: the browser keeps no storage'));
    assert.equal(refusals.length, 1, warnings.join('\n'));
    await context.close();
  });

  test('a hidden tab pauses the game clock, and it runs on when the tab shows again', async () => {
    const { page, problems } = await openGame(chromium.browser, server.url,
      { viewport: { width: 800, height: 600 } });
    const setHidden = (hidden) => page.evaluate((h) => {
      Object.defineProperty(document, 'hidden', { value: h, configurable: true });
      Object.defineProperty(document, 'visibilityState', { value: h ? 'hidden' : 'visible', configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    await waitForScene(page, (s) => s.time > 0.2, 'the clock running');
    await setHidden(true);
    await page.waitForFunction(() => true);
    const paused = await waitForScene(page, () => true, 'a frame');
    await page.waitForFunction(() => document.documentElement.hasAttribute('data-memory-game-paused'),
      { timeout: 5000 });
    const later = await waitForScene(page, (s) => s.frame > paused.frame + 10, 'ten more frames');
    assert.ok(later.time - paused.time < 0.05, `the clock stood still (${paused.time} → ${later.time})`);
    await setHidden(false);
    await waitForScene(page, (s) => s.time > later.time + 0.2, 'the clock running again');
    assert.equal(await page.evaluate(() => document.documentElement.hasAttribute('data-memory-game-paused')), false);
    assert.deepEqual(gameProblems(problems), []);
    await page.close();
  });

  test('in Arabic the menu shows the shaped title', async () => {
    const { page, problems } = await openGame(chromium.browser, `${server.url}?lang=ar`,
      { viewport: { width: 1280, height: 720 } });
    const scene = await dump(page);
    const title = textAt(scene, 'MemoryGameText');
    // Shaped: Arabic presentation forms in visual order, not the letters as typed.
    assert.match(title, /^[\uFE70-\uFEFF ]+$/u);
    await page.screenshot({ path: join(artifacts, 'menu-ar.png') });
    assert.deepEqual(gameProblems(problems), []);
    await page.close();
  });
});

describe('a page that cannot load the game', () => {
  test('a missing .wasm shows one clear message instead of a blank canvas', async () => {
    // A first visit: no worker of an earlier one holds the files.
    const context = await chromium.browser.createBrowserContext();
    const page = await context.newPage();
    await page.setRequestInterception(true);
    page.on('request', (request) => {
      if (request.url().endsWith('.wasm')) {
        request.respond({ status: 404, contentType: 'text/plain', body: 'missing' });
      } else {
        request.continue();
      }
    });
    await page.goto(server.url, { waitUntil: 'load' });
    await page.waitForFunction(() => document.getElementById('message').className === 'failed',
      { timeout: 20000 });
    const text = await page.$eval('#message', (m) => m.textContent);
    assert.match(text, /^The game could not (start|load): /);
    await page.screenshot({ path: join(artifacts, 'failed-load.png') });
    await context.close();
  });
});

describe('the game on a phone', () => {
  test('a 390 x 844 portrait screen at pixel ratio 3 is drawn sharp and a level is played by taps', async () => {
    const context = await chromium.browser.createBrowserContext();
    const viewport = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
    const { page, problems } = await openGame(chromium.browser, server.url, { viewport, context });
    const menu = await dump(page);
    assert.deepEqual(menu.window, [1170, 2532], 'the canvas has a pixel for each of the device\'s');
    const easy = find(menu, 'main_canvas/easy').rect;
    assert.ok(easy[0] >= 0 && easy[0] + easy[2] <= 1170, 'the buttons fit the portrait width');
    await page.screenshot({ path: join(artifacts, 'phone-menu.png') });
    const dealt = await playEasyLevel(page, true, 'phone-matched.png');
    assert.equal(textAt(dealt, 'ScoreTxt'), '30');
    for (const c of cards(dealt)) {
      const [x, , w] = c.rect;
      assert.ok(x >= 0 && x + w <= 1170, `${c.path} is on the portrait screen`);
    }
    await page.screenshot({ path: join(artifacts, 'phone-level.png') });
    // Turned to landscape, the canvas follows at the same pixel ratio.
    await page.setViewport({ ...viewport, width: 844, height: 390 });
    await waitForScene(page, (s) => s.window[0] === 2532 && s.window[1] === 1170, 'the landscape canvas');
    await page.screenshot({ path: join(artifacts, 'phone-landscape.png') });
    assert.deepEqual(gameProblems(problems), []);
    await context.close();
  });
});
