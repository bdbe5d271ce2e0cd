// The studios' pages played in headless Chromium as a designer would: pictures picked through
// the browser's file picker and dropped on the page, colours typed, every refusal read, Play and
// back, a reload that brings every choice back, and the exports downloaded and compared byte for
// byte with the desktop form's export of the same inputs.

import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import zlib from 'node:zlib';
import { join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { checkPackage, haveDesktop, runDesktopForm } from './desktop.mjs';
import { dump, gameProblems, openGame, startBrowser, startServer, waitForGame, waitForScene } from './harness.mjs';

const site = process.env.MEMORY_WEB_SITE;
const artifacts = process.env.MEMORY_WEB_ARTIFACTS || join(site || '.', '..', 'browser-tests');
if (!site) {
  throw new Error('MEMORY_WEB_SITE names no site folder (scripts/web/test.sh sets it)');
}
mkdirSync(artifacts, { recursive: true });
const assets = resolve(new URL('.', import.meta.url).pathname, '..', '..', 'assets');
const cardsFolder = join(assets, 'Resources', 'cards_front');
const cards = readdirSync(cardsFolder).sort().map((name) => join(cardsFolder, name));

const view = 'reskin_canvas/form_view';
const panel = `${view}/generatedPanel`;
const find = (scene, path) => scene.objects.find((o) => o.path === path);
const widget = (scene, id) => find(scene, `${panel}/${id}`)?.widget;

// The game form's inputs as a designer fills them: the shipped art as the designer's own.
const gameSteps = [
  { kind: 'file', id: 'game_reskin1', value: join(assets, 'game_backround.png') },
  { kind: 'colour', id: 'game_reskin2', value: '#f441c4' },
  { kind: 'colour', id: 'game_reskin3', value: '#EEE121' },
  { kind: 'colour', id: 'game_reskin4', value: 'lime' },
  { kind: 'colour', id: 'game_reskin5', value: '#123' },
  { kind: 'file', id: 'game_reskin6', value: join(assets, 'score.png') },
  { kind: 'file', id: 'game_reskin7', value: join(assets, 'rate_us.png') },
  { kind: 'file', id: 'game_reskin8', value: join(assets, 'you_won.png') },
  { kind: 'colour', id: 'game_reskin9', value: '#00000080' },
  { kind: 'folder', id: 'game_reskin10', value: cardsFolder },
  { kind: 'file', id: 'game_reskin11', value: join(assets, 'foot_print.png') },
  { kind: 'colour', id: 'game_reskin12', value: '#FFFFFF' },
  { kind: 'colour', id: 'game_reskin13', value: '#202020FF' },
  { kind: 'colour', id: 'game_reskin14', value: 'red' },
  { kind: 'colour', id: 'game_reskin15', value: 'green' },
  { kind: 'colour', id: 'game_reskin16', value: 'blue' },
];

// The centre of an object in page (CSS) pixels: the dump's are the canvas's, which the icon
// preview holds in the middle of the page.
async function centre(page, object) {
  const box = await page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    const r = canvas.getBoundingClientRect();
    return { left: r.left, top: r.top, scale: r.width / canvas.width };
  });
  const [x, y, w, h] = object.rect;
  return { x: box.left + (x + w / 2) * box.scale, y: box.top + (y + h / 2) * box.scale };
}

async function nextFrame(page) {
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

/** Scrolls the form by the mouse wheel until the object at `path` lies inside its view. */
async function reveal(page, path) {
  for (let tries = 0; tries < 60; ++tries) {
    const scene = await dump(page);
    const box = find(scene, view)?.rect;
    const target = find(scene, path);
    assert.ok(target, `${path} is in the form`);
    if (!box) {
      return target;
    }
    if (target.rect[1] >= box[1] && target.rect[1] + target.rect[3] <= box[1] + box[3]) {
      // The form may still be gliding from the last turn of the wheel: wait until it rests.
      await nextFrame(page);
      const again = find(await dump(page), path);
      if (again.rect[1] === target.rect[1]) {
        return again;
      }
      continue;
    }
    const at = await centre(page, find(scene, view));
    await page.mouse.move(at.x, at.y);
    await page.mouse.wheel({ deltaY: target.rect[1] < box[1] ? -120 : 120 });
    await nextFrame(page);
  }
  const last = await dump(page);
  throw new Error(`${path} never scrolled into view: at ${JSON.stringify(find(last, path)?.rect)}, the view ${JSON.stringify(find(last, view)?.rect)} ${JSON.stringify(find(last, view)?.scroll)}`);
}

async function click(page, path) {
  const target = await reveal(page, path);
  const { x, y } = await centre(page, target);
  await page.mouse.click(x, y);
}

/** Presses a picker's button and answers the browser's file chooser with `files`. */
async function pick(page, path, files) {
  const [chooser] = await Promise.all([page.waitForFileChooser({ timeout: 10000 }), click(page, path)]);
  await chooser.accept(files);
}

async function typeColour(page, id, text) {
  await click(page, `${panel}/${id}/HexInput`);
  // The field takes typing from the frame after the click that opened it, as a person's
  // typing always comes.
  await waitForScene(page, (s) => find(s, `${panel}/${id}/HexInput`)?.input_field?.editing, `${id} editing`);
  await nextFrame(page);
  await page.keyboard.type(text, { delay: 30 });
  await page.keyboard.press('Enter');
}

async function fill(page, steps) {
  for (const step of steps) {
    if (step.kind === 'colour') {
      await typeColour(page, step.id, step.value);
      try {
        await waitForScene(page, (s) => widget(s, step.id)?.swatch, `${step.id}'s swatch`, 5000);
      } catch (e) {
        const s = await dump(page);
        throw new Error(`${e.message}: ${JSON.stringify(widget(s, step.id))} ${JSON.stringify(find(s, `${panel}/${step.id}/HexInput`))}`);
      }
    } else if (step.kind === 'file') {
      await pick(page, `${panel}/${step.id}/OpenFile`, [step.value]);
      await waitForScene(page, (s) => widget(s, step.id)?.preview, `${step.id}'s preview`);
    } else {
      await pick(page, `${panel}/${step.id}/CooseFolder`, [step.value]);
      await waitForScene(page, (s) => widget(s, step.id)?.thumbnails === readdirSync(step.value).length,
        `${step.id}'s thumbnails`);
    }
  }
}

/** Lets the page's downloads land in a fresh folder; resolves with a waiter for the next one. */
async function allowDownloads(page) {
  const folder = mkdtempSync(join(tmpdir(), 'memory-studio-downloads-'));
  const session = await page.target().createCDPSession();
  await session.send('Page.setDownloadBehavior', { behavior: 'allow', downloadPath: folder });
  return {
    folder,
    async next(pattern, timeout = 20000) {
      const start = Date.now();
      for (;;) {
        const done = readdirSync(folder).filter((n) => pattern.test(n));
        if (done.length > 0) {
          return join(folder, done[0]);
        }
        if (Date.now() - start > timeout) {
          const now = await dump(page);
          const said = find(now, 'reskin_canvas/actions/importErr') || { text: JSON.stringify([find(now, 'icon_canvas/Message'), find(now, 'icon_canvas/TakeShootBtn')]) };
          throw new Error(`no download matching ${pattern} in ${folder}: ${readdirSync(folder)}; the page says ${JSON.stringify(said?.text)}`);
        }
        await new Promise((r) => setTimeout(r, 100));
      }
    },
  };
}

/** Drops the files on the page at the object's centre, as a file manager's drag does. */
async function drop(page, path, files) {
  const target = await reveal(page, path);
  const { x, y } = await centre(page, target);
  const payload = files.map((file) => ({ name: file.split('/').pop(), bytes: readFileSync(file).toString('base64') }));
  await page.evaluate((x, y, payload) => {
    const transfer = new DataTransfer();
    for (const { name, bytes } of payload) {
      const raw = Uint8Array.from(atob(bytes), (c) => c.charCodeAt(0));
      transfer.items.add(new File([raw], name, { type: 'image/png' }));
    }
    document.getElementById('canvas').dispatchEvent(new DragEvent('drop', {
      bubbles: true, cancelable: true, clientX: x, clientY: y, dataTransfer: transfer,
    }));
  }, x, y, payload);
}

describe('the studios\' pages', () => {
  let server;
  let chrome;
  before(async () => {
    server = await startServer(site);
    chrome = await startBrowser();
  });
  after(async () => {
    await chrome?.close();
    server?.stop();
  });

  test('a designer fills the form, plays the look, reloads and exports the package the desktop writes', async () => {
    const context = await chrome.browser.createBrowserContext();
    const { page, problems } = await openGame(context, `${server.url}studio.html`,
      { viewport: { width: 1280, height: 800 }, context });
    assert.equal(await page.title(), 'Memory reskin studio');
    let scene = await dump(page);
    assert.equal(scene.scene, 'reskin_scene');

    // Refusals read as on the desktop: a picture of another size, and a file that is no picture.
    await pick(page, `${panel}/game_reskin1/OpenFile`, [join(assets, 'score.png')]);
    scene = await waitForScene(page, (s) => /given width: 345/.test(widget(s, 'game_reskin1')?.message || ''),
      'the wrong size refused');
    assert.match(widget(scene, 'game_reskin1').message, /should be image with size \(2048X1000\)/);
    const notPicture = join(mkdtempSync(join(tmpdir(), 'memory-studio-')), 'notes.png');
    writeFileSync(notPicture, 'not a picture at all');
    await pick(page, `${panel}/game_reskin1/OpenFile`, [notPicture]);
    await waitForScene(page, (s) => /can't load file as image/.test(widget(s, 'game_reskin1')?.message || ''),
      'a file that is no picture refused');
    // A folder of too few cards names how many it holds.
    const fewCards = mkdtempSync(join(tmpdir(), 'memory-studio-cards-'));
    for (const card of cards.slice(0, 3)) {
      writeFileSync(join(fewCards, card.split('/').pop()), readFileSync(card));
    }
    await pick(page, `${panel}/game_reskin10/CooseFolder`, [fewCards]);
    await waitForScene(page, (s) => /contains only 3 files/.test(widget(s, 'game_reskin10')?.message || ''),
      'a folder of three cards refused');
    // A picture that claims 60000 x 60000, and a 50 MB one of the right size, are judged by their
    // start: the page keeps no more of either than the check reads first.
    const huge = join(mkdtempSync(join(tmpdir(), 'memory-studio-')), 'huge.png');
    writeFileSync(huge, pngHead(60000, 60000));
    await pick(page, `${panel}/game_reskin1/OpenFile`, [huge]);
    await waitForScene(page, (s) => /given width: 60000/.test(widget(s, 'game_reskin1')?.message || ''),
      'the claimed 60000 x 60000 refused');
    const heavy = join(mkdtempSync(join(tmpdir(), 'memory-studio-')), 'heavy.png');
    writeFileSync(heavy, Buffer.concat([pngHead(2048, 1000), Buffer.alloc(50 << 20, 7)]));
    await pick(page, `${panel}/game_reskin1/OpenFile`, [heavy]);
    await waitForScene(page, (s) => /can't load file as image/.test(widget(s, 'game_reskin1')?.message || ''),
      'the 50 MB file refused');
    assert.ok(await page.evaluate(() => FS.stat('/picks/img_inptgame_reskin1/heavy.png').size) <= 256 * 1024,
      'the page read no more of the 50 MB file than its start');
    // A file's name may hold any character but '/': one with a line break is taken whole.
    const oddName = join(mkdtempSync(join(tmpdir(), 'memory-studio-')), 'back\nground.png');
    writeFileSync(oddName, readFileSync(join(assets, 'game_backround.png')));
    await pick(page, `${panel}/game_reskin1/OpenFile`, [oddName]);
    await waitForScene(page, (s) => widget(s, 'game_reskin1')?.preview, 'the picture with a line break in its name');
    // Export stops on the first input that is missing, pictures first.
    await fill(page, gameSteps.slice(1, 5));
    await click(page, `${panel}/game_reskin1/Clear`);
    await click(page, 'reskin_canvas/actions/Export');
    await waitForScene(page, (s) => textOf(s, 'reskin_canvas/actions/importErr') === 'Error:Game Background image: is missing',
      'the export refused for the missing background');

    await fill(page, [gameSteps[0], ...gameSteps.slice(5)]);
    // A picture dropped on its input takes its place, as if picked.
    await drop(page, `${panel}/game_reskin11/OpenFile`, [join(assets, 'foot_print.png')]);
    await waitForScene(page, (s) => widget(s, 'game_reskin11')?.preview, 'the dropped stamp');
    await page.screenshot({ path: join(artifacts, 'studio-filled.png') });

    // Play shows the look in the same page; Escape on the menu comes back to the form.
    await click(page, 'reskin_canvas/actions/Play');
    await waitForScene(page, (s) => s.scene === 'start_scene', 'the game started from the form');
    await page.screenshot({ path: join(artifacts, 'studio-play.png') });
    await page.keyboard.press('Escape');
    scene = await waitForScene(page, (s) => s.scene === 'reskin_scene' && widget(s, 'game_reskin10')?.thumbnails === cards.length,
      'the form again, its choices restored');

    // A reload (or a closed tab) brings every choice back from the browser's storage.
    await page.evaluate(() => new Promise((done) => setTimeout(done, 500)));
    await page.reload({ waitUntil: 'load' });
    await waitForGame(page);
    try {
      scene = await waitForScene(page, (s) => s.scene === 'reskin_scene' &&
        widget(s, 'game_reskin10')?.thumbnails === cards.length, 'the choices after a reload', 5000);
    } catch (e) {
      const s = await dump(page);
      throw new Error(`${e.message}: ${gameSteps.map((g) => JSON.stringify(widget(s, g.id))).join('\n')}`);
    }
    for (const step of gameSteps) {
      const w = widget(scene, step.id);
      assert.ok(step.kind === 'colour' ? w.swatch : step.kind === 'file' ? w.preview : w.thumbnails > 0,
        `${step.id} is restored after the reload`);
    }

    const downloads = await allowDownloads(page);
    const started = Date.now();
    await click(page, 'reskin_canvas/actions/Export');
    const downloaded = await downloads.next(/^\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d\.reskin$/);
    const exportSeconds = (Date.now() - started) / 1000;
    console.log(`studio export: ${exportSeconds.toFixed(2)} s, ${readFileSync(downloaded).length} bytes`);
    // Clear forgets a choice with its kept picture: a reload shows the prompt again.
    await click(page, `${panel}/game_reskin11/Clear`);
    await waitForScene(page, (s) => !widget(s, 'game_reskin11')?.preview, 'the stamp cleared');
    await page.evaluate(() => new Promise((done) => setTimeout(done, 500)));
    await page.reload({ waitUntil: 'load' });
    await waitForGame(page);
    scene = await waitForScene(page, (s) => widget(s, 'game_reskin10')?.thumbnails === cards.length,
      'the choices after a second reload');
    assert.match(widget(scene, 'game_reskin11').message, /^Choose image/);
    assert.equal(await page.evaluate(() => FS.readdir('/picks').includes('img_inptgame_reskin11')), false,
      'the cleared picture is no longer kept');
    // The refusals above are logged as errors too, as the desktop logs them; nothing else is.
    assert.deepEqual(gameProblems(problems).filter((p) => !/can't load file as image .*(notes|heavy)\.png/.test(p)), []);

    if (!haveDesktop) {
      console.log('No desktop build (MEMORY_DESKTOP_BUILD): the package is not compared with its export');
      return;
    }
    const checked = checkPackage(downloaded);
    assert.equal(checked.status, 0, checked.out);
    const out = mkdtempSync(join(tmpdir(), 'memory-desktop-export-'));
    const desktopPackage = join(out, 'desktop.reskin');
    runDesktopForm('reskin_scene', gameSteps, [`dialog "${desktopPackage}"`, 'click reskin_canvas/actions/Export'], assets);
    assert.ok(existsSync(desktopPackage), 'the desktop form exported its package');
    assert.ok(readFileSync(downloaded).equals(readFileSync(desktopPackage)),
      'the page\'s package is the desktop\'s, byte for byte');
    rmSync(out, { recursive: true, force: true });
    await context.close();
  });

  // Four quarters, each a card picture over a colour.
  const iconSteps = [1, 3, 5, 7].flatMap((n, i) => [
    { kind: 'file', id: `mem_icon${n}`, value: cards[i] },
    { kind: 'colour', id: `mem_icon${n + 1}`, value: ['#FF8800', '#0088FF', '#22AA44', '#AA22AA'][i] },
  ]);

  test('a designer composes the icon, saves the keyed picture and exports the package the desktop writes', async () => {
    const context = await chrome.browser.createBrowserContext();
    const { page, problems } = await openGame(context, `${server.url}icon-studio.html`,
      { viewport: { width: 1280, height: 800 }, context });
    assert.equal(await page.title(), 'Memory icon studio');
    assert.equal((await dump(page)).scene, 'GameIconGenerator');
    await fill(page, iconSteps);
    const downloads = await allowDownloads(page);
    await click(page, 'reskin_canvas/actions/Export');
    const iconPackage = await downloads.next(/\.icon$/);
    await click(page, 'reskin_canvas/actions/Play');
    await waitForScene(page, (s) => s.scene === 'GameIcon' && find(s, 'icon_canvas/TakeShootBtn')?.active, 'the preview');
    await page.screenshot({ path: join(artifacts, 'icon-studio-preview.png') });
    await click(page, 'icon_canvas/TakeShootBtn');
    const keyed = await downloads.next(/^512_512\.png$/);
    await page.keyboard.press('Escape');
    await waitForScene(page, (s) => s.scene === 'GameIconGenerator' && widget(s, 'mem_icon1')?.preview, 'the form again');
    assert.deepEqual(gameProblems(problems), []);

    if (!haveDesktop) {
      console.log('No desktop build (MEMORY_DESKTOP_BUILD): the icon files are not compared');
      return;
    }
    const checked = checkPackage(iconPackage);
    assert.equal(checked.status, 0, checked.out);
    const out = mkdtempSync(join(tmpdir(), 'memory-desktop-icon-'));
    runDesktopForm('GameIconGenerator', iconSteps, [
      `dialog "${join(out, 'desktop.icon')}"`, 'click reskin_canvas/actions/Export',
      'click reskin_canvas/actions/Play', 'frames 3',
      `dialog "${join(out, 'desktop.png')}"`, 'click icon_canvas/TakeShootBtn', 'frames 3',
    ], assets);
    assert.ok(readFileSync(iconPackage).equals(readFileSync(join(out, 'desktop.icon'))),
      'the page\'s icon package is the desktop\'s, byte for byte');
    // The page draws through WebGL and the desktop's headless run in software, so their pixels
    // may differ by a step at the edges; the picture itself is the same kind: 512 × 512, RGBA.
    const header = (file) => readFileSync(file).subarray(12, 29).toString('hex');
    assert.equal(header(keyed), header(join(out, 'desktop.png')), 'the keyed icon is a 512 × 512 RGBA PNG');
    rmSync(out, { recursive: true, force: true });
    await context.close();
  });

  test('a colour is copied to the browser\'s clipboard and pasted from it', async () => {
    const context = await chrome.browser.createBrowserContext();
    await context.overridePermissions(server.url.replace(/\/$/, ''), ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
    const { page, problems } = await openGame(context, `${server.url}studio.html`,
      { viewport: { width: 1280, height: 800 }, context });
    // What another program put on the clipboard is pasted into the field being edited.
    await page.evaluate(() => navigator.clipboard.writeText('#0A0B0C\nsecond line'));
    await click(page, `${panel}/game_reskin2/HexInput`);
    await waitForScene(page, (s) => find(s, `${panel}/game_reskin2/HexInput`)?.input_field?.editing, 'editing');
    await page.keyboard.down('Control');
    await page.keyboard.press('v');
    await page.keyboard.up('Control');
    await waitForScene(page, (s) => find(s, `${panel}/game_reskin2/HexInput`)?.input_field?.text === '#0A0B0C',
      'the pasted colour');
    // What the field copies reaches the browser's clipboard, for another program to paste.
    await page.keyboard.type('D', { delay: 30 });
    await page.keyboard.down('Control');
    await page.keyboard.press('a');
    await page.keyboard.press('c');
    await page.keyboard.up('Control');
    await nextFrame(page);
    const copied = await page.evaluate(async () => {
      for (let i = 0; i < 50; ++i) {
        const text = await navigator.clipboard.readText();
        if (text !== '#0A0B0C\nsecond line') {
          return text;
        }
        await new Promise((r) => setTimeout(r, 50));
      }
      return 'unchanged';
    });
    assert.equal(copied, '#0A0B0CD');
    assert.deepEqual(gameProblems(problems), []);
    await context.close();
  });

  test('on a tablet a finger scrolls the form and a tap plays the look', async () => {
    const context = await chrome.browser.createBrowserContext();
    const { page, problems } = await openGame(context, `${server.url}studio.html`,
      { viewport: { width: 1024, height: 768, deviceScaleFactor: 2, hasTouch: true, isMobile: true }, context });
    let scene = await dump(page);
    const before = find(scene, view).scroll.offset;
    const at = await centre(page, find(scene, view));
    const touch = await page.touchscreen.touchStart(at.x, at.y + 150);
    for (let step = 1; step <= 10; ++step) {
      await touch.move(at.x, at.y + 150 - step * 25);
      await nextFrame(page);
    }
    await touch.end();
    scene = await waitForScene(page, (s) => find(s, view).scroll.offset > before + 100, 'the form dragged up');
    const play = await centre(page, find(scene, 'reskin_canvas/actions/Play'));
    await page.touchscreen.tap(play.x, play.y);
    await waitForScene(page, (s) => s.scene === 'start_scene', 'the game from a tap on Play');
    assert.deepEqual(gameProblems(problems), []);
    await context.close();
  });
});

/** A PNG's signature and header chunk for a picture of w × h: all a size check reads. */
function pngHead(width, height) {
  const data = Buffer.alloc(13);
  data.writeUInt32BE(width, 0);
  data.writeUInt32BE(height, 4);
  data.set([8, 6, 0, 0, 0], 8);
  const chunk = Buffer.concat([Buffer.from('IHDR'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(zlib.crc32(chunk) >>> 0, 0);
  const length = Buffer.alloc(4);
  length.writeUInt32BE(13, 0);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), length, chunk, crc]);
}

function textOf(scene, path) {
  return find(scene, path)?.text;
}
