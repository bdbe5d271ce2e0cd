// The game as a phone app: installable (its manifest and service worker as Chromium judges
// them), playing offline after one visit, and taking a new build whole. Each test serves its
// own copy of the site on a port of its own, so that each has an origin, and a worker, of its own.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { appendFileSync, cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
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
const appSite = join(new URL('.', import.meta.url).pathname, '..', '..', 'scripts', 'web', 'app_site.py');
const viewport = { width: 1280, height: 720 };
const find = (scene, path) => scene.objects.find((o) => o.path === path);
const textAt = (scene, suffix) => scene.objects.find((o) => o.text !== undefined && o.path.endsWith(suffix))?.text;
const cards = (scene) => scene.objects.filter((o) => o.card);

let chromium;
const cleanups = [];

before(async () => {
  chromium = await startBrowser();
});

after(async () => {
  await chromium?.close();
  for (const cleanup of cleanups.reverse()) {
    cleanup();
  }
});

/** A copy of the site served on a port of its own: { dir, url }. */
async function servedCopy() {
  const dir = mkdtempSync(join(tmpdir(), 'memory-game-site-'));
  cpSync(site, dir, { recursive: true });
  const server = await startServer(dir);
  cleanups.push(() => { server.stop(); rmSync(dir, { recursive: true, force: true }); });
  return { dir, url: server.url };
}

/** Waits until the page is controlled by an active worker, whose cache names it returns. */
async function waitForWorker(page) {
  await page.waitForFunction(async () => {
    const registration = await navigator.serviceWorker.getRegistration();
    return Boolean(registration?.active && navigator.serviceWorker.controller);
  }, { timeout: 30000, polling: 200 });
  return page.evaluate(() => caches.keys());
}

/** A new build of the site in `dir`: its .js marked, the worker written again; its cache name. */
function rebuild(dir, mark) {
  appendFileSync(join(dir, 'memory-game.js'), `\nwindow.memoryGameBuild = '${mark}';\n`);
  rmSync(join(dir, 'memory-game.js.gz'), { force: true });
  rmSync(join(dir, 'memory-game.js.br'), { force: true });
  // The worker is written anew; its compressed copies would be the old one's.
  rmSync(join(dir, 'sw.js.gz'), { force: true });
  rmSync(join(dir, 'sw.js.br'), { force: true });
  execFileSync('python3', [appSite, dir], { stdio: 'pipe' });
  return `memory-game-${readFileSync(join(dir, 'sw.js'), 'utf8').match(/const VERSION = "([0-9a-f]+)"/)[1]}`;
}

async function playEasy(page) {
  const menu = await dump(page);
  const [x, y, w, h] = find(menu, 'main_canvas/easy').rect;
  await page.mouse.click(x + w / 2, y + h / 2);
  let scene = await waitForScene(page, (s) => s.scene === '6_cards' && cards(s).length === 6, 'the easy level');
  scene = await waitForScene(page, (s) => s.time > scene.time + 1.6, 'the deal');
  const byTag = new Map();
  for (const c of cards(scene)) {
    byTag.set(c.card.tag, [...(byTag.get(c.card.tag) || []), c.path]);
  }
  for (const paths of byTag.values()) {
    for (const path of paths) {
      const [cx, cy, cw, ch] = find(await dump(page), path).rect;
      await page.mouse.click(cx + cw / 2, cy + ch / 2);
      await waitForScene(page, (s) => find(s, path)?.card.side === 'Front', `${path} face up`);
    }
  }
  return waitForScene(page, (s) => textAt(s, 'ScoreTxt') === '30', 'three matches scored');
}

describe('the phone app', () => {
  test('Chromium finds it installable: a manifest with the names, icons and display, and a worker', async () => {
    const { url } = await servedCopy();
    const { page, problems } = await openGame(chromium.browser, url, { viewport });
    await waitForWorker(page);
    const client = await page.createCDPSession();
    const { installabilityErrors } = await client.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
    const { errors } = await client.send('Page.getAppManifest');
    assert.deepEqual(errors, []);
    const manifest = await (await fetch(new URL('manifest.webmanifest', url))).json();
    assert.equal(manifest.name, 'Memory');
    assert.equal(manifest.display, 'fullscreen');
    assert.deepEqual(manifest.icons.map((i) => [i.sizes, i.purpose]),
      [['192x192', 'any'], ['512x512', 'any'], ['432x432', 'maskable']]);
    const touchIcon = await page.$eval('link[rel="apple-touch-icon"]', (l) => l.href);
    assert.equal((await fetch(touchIcon)).status, 200);
    assert.deepEqual(gameProblems(problems), []);
    await page.close();
  });

  test('after one visit it reloads and plays without a network, keeps and shows scores, and the probe is never answered from the cache', async () => {
    const { url } = await servedCopy();
    const context = await chromium.browser.createBrowserContext();
    const probes = [];
    const { page } = await openGame(chromium.browser, url, {
      viewport,
      context,
      beforeLoad: (p) => p.on('response', (r) => r.url().endsWith('/probe') && probes.push(r.fromServiceWorker())),
    });
    const [cache] = await waitForWorker(page);
    assert.match(cache, /^memory-game-[0-9a-f]{16}$/);
    await page.evaluate(() => { Module.onMemoryGameSaved = () => { window.saved = true; }; });
    await playEasy(page);
    await page.waitForFunction(() => window.saved === true, { timeout: 10000 });

    await page.setOfflineMode(true);
    const failed = [];
    page.on('requestfailed', (r) => failed.push(new URL(r.url()).pathname));
    await page.reload({ waitUntil: 'load' });
    await waitForGame(page);
    const menu = await dump(page);
    const [x, y, w, h] = find(menu, 'main_canvas/easy').rect;
    await page.mouse.click(x + w / 2, y + h / 2);
    await waitForScene(page, (s) => s.scene === '6_cards' && textAt(s, 'ScoreTxt') === '30',
      'the stored score, offline');
    // The probe went to the network, which is gone: the game knows it is offline.
    assert.deepEqual(failed, ['/probe'], 'only the probe needed the network');
    assert.ok(probes.length > 0 && probes.every((fromWorker) => fromWorker === false),
      'the probe is answered by the server, never by the worker');
    await context.close();
  });

  test('a new build is taken whole on the next visit, the old cache removed; a half-deployed one is not taken at all', async () => {
    const { dir, url } = await servedCopy();
    const context = await chromium.browser.createBrowserContext();
    const first = await openGame(chromium.browser, url, { viewport, context });
    const [oldCache] = await waitForWorker(first.page);
    await first.page.close();

    const newCache = rebuild(dir, 'B');
    assert.notEqual(newCache, oldCache);
    // This visit still runs the old build whole, while the new one is fetched beside it.
    const during = await openGame(chromium.browser, url, { viewport, context });
    assert.equal(await during.page.evaluate(() => window.memoryGameBuild), undefined);
    await during.page.waitForFunction(async () => {
      const registration = await navigator.serviceWorker.getRegistration();
      return Boolean(registration?.waiting);
    }, { timeout: 30000, polling: 200 });
    await during.page.close();

    // The next visit: the new build, every file of it, and only its cache.
    let build;
    let cacheNames;
    for (let attempt = 0; attempt < 20 && build !== 'B'; attempt += 1) {
      const visit = await openGame(chromium.browser, url, { viewport, context });
      build = await visit.page.evaluate(() => window.memoryGameBuild);
      cacheNames = await visit.page.evaluate(() => caches.keys());
      await visit.page.close();
      if (build !== 'B') {
        await new Promise((done) => setTimeout(done, 250));
      }
    }
    assert.equal(build, 'B');
    assert.deepEqual(cacheNames, [newCache]);

    // A deployment caught half-way: the worker names a new .js, the server still has the old.
    const half = mkdtempSync(join(tmpdir(), 'memory-game-half-'));
    cleanups.push(() => rmSync(half, { recursive: true, force: true }));
    cpSync(dir, half, { recursive: true });
    rebuild(half, 'C');
    cpSync(join(half, 'sw.js'), join(dir, 'sw.js'));
    const visit = await openGame(chromium.browser, url, { viewport, context });
    await visit.page.evaluate(async () => {
      const registration = await navigator.serviceWorker.getRegistration();
      await registration.update().catch(() => {});
    });
    await visit.page.waitForFunction(async () => {
      const registration = await navigator.serviceWorker.getRegistration();
      return !registration.installing;
    }, { timeout: 30000, polling: 200 });
    assert.equal(await visit.page.evaluate(async () => Boolean((await navigator.serviceWorker.getRegistration()).waiting)),
      false, 'the half-deployed build was not taken');
    await visit.page.close();
    const again = await openGame(chromium.browser, url, { viewport, context });
    assert.equal(await again.page.evaluate(() => window.memoryGameBuild), 'B');
    assert.deepEqual(await again.page.evaluate(() => caches.keys()), [newCache]);
    await context.close();
  });
});

describe('a reskin\'s app', () => {
  test('its names, colours and icon set reach the manifest, the page and the worker\'s list', () => {
    const dir = mkdtempSync(join(tmpdir(), 'memory-game-reskin-site-'));
    cleanups.push(() => rmSync(dir, { recursive: true, force: true }));
    cpSync(site, join(dir, 'site'), { recursive: true });
    // An icon set laid out as reskin-tool icons writes one (the shipped pictures stand in).
    const icons = join(new URL('.', import.meta.url).pathname, '..', 'icons');
    const set = join(dir, 'set');
    const place = (from, to) => {
      mkdirSync(join(set, to, '..'), { recursive: true });
      cpSync(join(icons, from), join(set, to));
    };
    place('icon-32.png', 'hicolor/32x32/apps/memory-game.png');
    place('icon-192.png', 'mipmap-xxxhdpi/ic_launcher.png');
    place('icon-512.png', 'hicolor/512x512/apps/memory-game.png');
    place('apple-touch-icon.png', 'AppIcon.appiconset/Icon-180.png');
    place('icon-512.png', 'mipmap-xxxhdpi/ic_launcher_foreground.png');
    place('icon-512.png', 'mipmap-xxxhdpi/ic_launcher_background.png');
    // The studios share the folder; a player never downloads them.
    for (const name of ['studio.html', 'icon-studio.html', 'memory-studio.js', 'memory-studio.wasm', 'memory-studio.data']) {
      writeFileSync(join(dir, 'site', name), 'a maker\'s tool');
    }
    execFileSync('python3', [appSite, join(dir, 'site'), '--name', 'Zoo & Pairs', '--short-name', 'Zoo',
      '--theme-color', '#112233', '--background-color', '#445566', '--icon-set', set], { stdio: 'pipe' });
    const manifest = JSON.parse(readFileSync(join(dir, 'site', 'manifest.webmanifest'), 'utf8'));
    assert.deepEqual([manifest.name, manifest.short_name, manifest.theme_color, manifest.background_color],
      ['Zoo & Pairs', 'Zoo', '#112233', '#445566']);
    assert.deepEqual(manifest.icons.map((i) => i.sizes), ['192x192', '512x512', '512x512']);
    const page = readFileSync(join(dir, 'site', 'index.html'), 'utf8');
    assert.match(page, /<title>Zoo &amp; Pairs<\/title>/);
    assert.match(page, /<meta name="apple-mobile-web-app-title" content="Zoo">/);
    assert.match(page, /<meta name="theme-color" content="#112233">/);
    const worker = readFileSync(join(dir, 'site', 'sw.js'), 'utf8');
    for (const name of ['index.html', 'memory-game.wasm', 'memory-game-later.data', 'memory-game-ar.js',
      'memory-game-ar.data', 'icon-maskable.png']) {
      assert.ok(worker.includes(`"${name}"`), `${name} is precached`);
    }
    assert.doesNotMatch(worker, /studio/);
    // A colour that is no #RRGGBB is refused with a line that names it, and nothing is written.
    assert.throws(() => execFileSync('python3', [appSite, join(dir, 'site'), '--theme-color', 'red'],
      { stdio: 'pipe' }), (error) => /--theme-color takes #RRGGBB, not 'red'/.test(error.stderr.toString()));
  });
});
