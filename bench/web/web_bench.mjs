// The web benchmarks in one headless Chromium run (bench/web/web_bench.sh builds the site):
//  1. transfer: every request of the game's page on load, as the browser counts it (gzip-encoded
//     by the server), with the data package split by kind from its loader's file list;
//  2. page load to first frame: the game's page against the bare SDL menu page (bare_page.cpp),
//     each load in a fresh browser context, alternating, several rounds;
//  3. frame cost: the 20-card level in play against the bare SDL page drawing the same quads,
//     both pages open, brought to the front in turn, alternating, several rounds. SDL's audio
//     callback is counted on both sides: both pages have an open SDL audio device (the game's
//     mixer, idle; the bare page's, playing silence), whose callback the browser runs on the
//     page's thread between frames; its time over a sample is added to each page's frames. The
//     main loop alone, without it, is printed beside.
// "First frame drawn" is observed the same way on both pages: the page's hook, called right
// after the first SDL_RenderPresent, marks <html data-memory-game="running">; an observer
// installed before any script notes performance.now() (milliseconds since navigation start).
// Why each bare page is the fair floor is said in bare_page.cpp: the least a careful SDL
// programmer's page does for the same frame with the same libraries and renderer.
// Usage (from web/tests, where puppeteer-core is installed): node web_bench.mjs SITE [ROUNDS]

import { readdirSync, readFileSync, statSync } from 'node:fs';
import { cpus, loadavg } from 'node:os';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';

const harness = new URL('../../web/tests/harness.mjs', import.meta.url);
const tools = await import(harness.href);
const { startBrowser, startServer } = tools;
// The test browser's own notes (its software compositor, SDL's audio node) are not the pages'.
const pageProblems = tools.gameProblems || ((problems) => problems);

const site = process.argv[2];
const rounds = Number(process.argv[3] || 9);
if (!site || !(rounds >= 1)) {
  console.error('usage: node web_bench.mjs SITE [ROUNDS]');
  process.exit(2);
}
const viewport = { width: 1280, height: 720, deviceScaleFactor: 1 };
// Frames a sample of the frame benchmark (four seconds at 60 frames a second).
const framesASample = 240;

// Installed before the page's own scripts: the first-frame observer, a counter of WebGL draw
// calls (to check that every timed frame drew, and that both pages draw the same), the context.
function instrument() {
  new MutationObserver(() => {
    if (window.__firstFrame === undefined &&
        document.documentElement.getAttribute('data-memory-game') === 'running') {
      window.__firstFrame = performance.now();
    }
  }).observe(document, { attributes: true, subtree: true, attributeFilter: ['data-memory-game'] });
  window.__drawCalls = 0;
  window.__drawList = null;
  const sizes = new WeakMap();
  for (const C of [WebGLRenderingContext, WebGL2RenderingContext]) {
    const proto = C.prototype;
    const upload = proto.texImage2D;
    proto.texImage2D = function (...args) {
      const bound = this.getParameter(this.TEXTURE_BINDING_2D);
      if (bound && args.length >= 8) {
        sizes.set(bound, `${args[3]}x${args[4]}`);
      }
      return upload.apply(this, args);
    };
    for (const name of ['drawArrays', 'drawElements']) {
      const draw = proto[name];
      proto[name] = function (...args) {
        window.__drawCalls++;
        if (window.__drawList) {
          const bound = this.getParameter(this.TEXTURE_BINDING_2D);
          const vertices = name === 'drawArrays' ? args[2] : args[1];
          window.__drawList.push(`${bound ? sizes.get(bound) || '?' : 'plain'}/${vertices}`);
        }
        return draw.apply(this, args);
      };
    }
  }
  // SDL's audio back-end hands its callback to a ScriptProcessorNode's onaudioprocess: timed
  // here, on the page's thread, for both pages alike.
  window.__audioMs = 0;
  window.__audioCalls = 0;
  const audioProto = window.ScriptProcessorNode && ScriptProcessorNode.prototype;
  const handlerSlot = audioProto && Object.getOwnPropertyDescriptor(audioProto, 'onaudioprocess');
  if (handlerSlot && handlerSlot.set) {
    Object.defineProperty(audioProto, 'onaudioprocess', {
      configurable: true,
      enumerable: handlerSlot.enumerable,
      get() { return this.__benchAudioHandler || null; },
      set(handler) {
        this.__benchAudioHandler = handler;
        handlerSlot.set.call(this, typeof handler !== 'function' ? handler : function (e) {
          const start = performance.now();
          try {
            return handler.call(this, e);
          } finally {
            window.__audioMs += performance.now() - start;
            window.__audioCalls++;
          }
        });
      },
    });
  }
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (...args) {
    const context = getContext.apply(this, args);
    if (context && /webgl/.test(args[0])) {
      window.__gl = context;
    }
    return context;
  };
}

function summary(values) {
  const v = [...values].sort((a, b) => a - b);
  return { median: v[Math.floor(v.length / 2)], low: v[0], high: v[v.length - 1] };
}
const fmt = (x, digits = 1) => x.toFixed(digits);
const range = (s, digits = 1) => `${fmt(s.median, digits)} (${fmt(s.low, digits)}-${fmt(s.high, digits)})`;
const kb = (bytes) => (bytes / 1000).toFixed(1).padStart(9);

async function openPage(browser, url, { quads } = {}) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const problems = [];
  page.on('console', (m) => {
    if (m.type() === 'error' || m.type() === 'warn' || m.type() === 'warning') {
      problems.push(`${m.type()}: ${m.text()}`);
    }
  });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  await page.setViewport(viewport);
  await page.evaluateOnNewDocument(instrument);
  if (quads) {
    await page.evaluateOnNewDocument((text) => { window.benchQuads = text; }, quads);
  }
  return { context, page, problems };
}

async function waitForFirstFrame(page, problems) {
  try {
    await page.waitForFunction(() => window.__firstFrame !== undefined, { timeout: 60000, polling: 50 });
  } catch (error) {
    throw new Error(`no first frame on ${page.url()}: ${problems.join('; ') || error.message}`);
  }
  return page.evaluate(() => window.__firstFrame);
}

// ---- 1. transfer size and requests on load ----

function kindOf(file) {
  if (/\.(ttf|otf)$/i.test(file)) return 'fonts';
  if (/\.(png|jpe?g|webp)$/i.test(file)) return 'pictures';
  if (/\.(wav|ogg|mp3)$/i.test(file)) return 'sounds';
  return 'other';
}

/** The data package's files (from its loader's metadata in the .js), gzip-compressed by kind. */
function dataBreakdown(gameDir) {
  const js = readFileSync(join(gameDir, 'memory-game.js'), 'utf8');
  const found = js.match(/loadPackage\((\{"files":.*?\]),"remote_package_size"/s) ||
    js.match(/loadPackage\((\{"files":\[.*?\]\})/s);
  if (!found) {
    throw new Error('the data package loader\'s file list was not found in memory-game.js');
  }
  const text = found[1].endsWith('}') ? found[1] : `${found[1]}}`;
  const { files } = JSON.parse(text);
  const data = readFileSync(join(gameDir, 'memory-game.data'));
  const kinds = {};
  for (const f of files) {
    const bytes = data.subarray(f.start, f.end);
    const k = (kinds[kindOf(f.filename)] ||= { files: 0, raw: 0, gzip: 0 });
    k.files++;
    k.raw += bytes.length;
    k.gzip += gzipSync(bytes, { level: 9 }).length;
  }
  return { kinds, files: files.length };
}

async function transfer(browser, url) {
  const { context, page, problems } = await openPage(browser, url);
  const cdp = await page.createCDPSession();
  await cdp.send('Network.enable');
  const urls = new Map();
  const encoded = new Map();
  cdp.on('Network.responseReceived', (e) => urls.set(e.requestId, e.response.url));
  cdp.on('Network.loadingFinished', (e) => encoded.set(e.requestId, e.encodedDataLength));
  const requests = [];
  page.on('request', (r) => requests.push(r.url()));
  await page.goto(url);
  await waitForFirstFrame(page, problems);
  // What the page asks for soon after its first frame (the connectivity probe) is on load too.
  await page.waitForNetworkIdle({ idleTime: 1000, timeout: 20000 });
  await context.close();
  const rows = [];
  for (const [id, bytes] of encoded) {
    rows.push({ url: urls.get(id) || id, bytes });
  }
  return { requests, rows, problems };
}

function printTransfer(result, gameDir) {
  console.log('\n== Transfer size of the game\'s page on load (as the browser received it, gzip-encoded) ==');
  let total = 0;
  for (const row of result.rows.sort((a, b) => b.bytes - a.bytes)) {
    const name = row.url.replace(/^http:\/\/127\.0\.0\.1:\d+\//, '');
    let raw = '';
    try {
      const file = name.replace(/\?.*$/, '') || 'index.html';
      raw = `(${kb(statSync(join(gameDir, '..', file)).size).trim()} kB unencoded)`;
    } catch { /* not a file of the site */ }
    console.log(`  ${name.padEnd(28)} ${kb(row.bytes)} kB ${raw}`);
    total += row.bytes;
  }
  const code = result.rows.filter((r) => /\.(js|wasm)$/.test(r.url)).reduce((s, r) => s + r.bytes, 0);
  const data = result.rows.filter((r) => /\.data$/.test(r.url)).reduce((s, r) => s + r.bytes, 0);
  const { kinds, files } = dataBreakdown(gameDir);
  console.log(`  ${'total'.padEnd(28)} ${kb(total)} kB  (target <= 3000 kB) ${total <= 3e6 ? 'ok' : 'OVER TARGET'}`);
  console.log('  breakdown:');
  console.log(`    code (memory-game.js + .wasm)  ${kb(code)} kB`);
  console.log(`    data package (one gzip stream) ${kb(data)} kB, ${files} files; each kind gzip'd alone:`);
  for (const k of ['fonts', 'pictures', 'sounds', 'other']) {
    const v = kinds[k] || { files: 0, raw: 0, gzip: 0 };
    console.log(`      ${k.padEnd(9)} ${String(v.files).padStart(3)} files ${kb(v.gzip)} kB (${kb(v.raw).trim()} kB raw)`);
  }
  console.log(`    page (index.html) and the rest ${kb(total - code - data)} kB`);
  const n = result.requests.length;
  console.log(`  requests on load: ${n} (target <= 8) ${n <= 8 ? 'ok' : 'OVER TARGET'}: ` +
    result.requests.map((u) => u.replace(/^http:\/\/127\.0\.0\.1:\d+\/game\//, '') || 'index.html').join(', '));
  console.log(`figure: transfer ${(total / 1e6).toFixed(2)} MB gzip, ${n} requests on load`);
  const problems = pageProblems(result.problems);
  if (problems.length) {
    console.log(`  console problems on the game's page: ${problems.join('; ')}`);
  }
}

// ---- 2. page load to first frame ----

async function firstFrame(browser, url) {
  const { context, page, problems } = await openPage(browser, url);
  await page.goto(url);
  const ms = await waitForFirstFrame(page, problems);
  // When the last file the frame waited for had arrived: the rest is compiling and starting.
  const lastByte = await page.evaluate((ms) => Math.max(0, ...performance.getEntriesByType('resource')
    .map((e) => e.responseEnd).filter((end) => end <= ms)), ms);
  await context.close();
  lastBytes.get(url).push(lastByte);
  return ms;
}
const lastBytes = new Map();

async function loadRounds(browser, gameUrl, bareUrl) {
  lastBytes.set(gameUrl, []);
  lastBytes.set(bareUrl, []);
  await firstFrame(browser, gameUrl);  // warm-up: the server, the disk cache, the browser's start
  await firstFrame(browser, bareUrl);
  lastBytes.get(gameUrl).length = lastBytes.get(bareUrl).length = 0;
  const game = [], bare = [], ratios = [];
  for (let round = 0; round < rounds; ++round) {
    let g, b;
    if (round % 2 === 0) {
      g = await firstFrame(browser, gameUrl);
      b = await firstFrame(browser, bareUrl);
    } else {
      b = await firstFrame(browser, bareUrl);
      g = await firstFrame(browser, gameUrl);
    }
    game.push(g);
    bare.push(b);
    ratios.push(g / b);
  }
  const r = summary(ratios), g = summary(game), b = summary(bare);
  console.log('\n== Page load to first frame drawn (fresh browser context each load, 1280 x 720) ==');
  for (const [name, dir] of [['game\'s page', 'game'], ['bare SDL page', 'bare-menu']]) {
    const files = readdirSync(join(site, dir)).filter((f) => f.endsWith('.gz'));
    const bytes = files.reduce((sum, f) => sum + statSync(join(site, dir, f)).size, 0);
    console.log(`  ${name} loads ${kb(bytes).trim()} kB gzip (${files.map((f) => f.replace(/\.gz$/, '')).join(', ')})`);
  }
  console.log(`  game's page:    ${range(g)} ms (its files all in at ${range(summary(lastBytes.get(gameUrl)))} ms)`);
  console.log(`  bare SDL page:  ${range(b)} ms (its files all in at ${range(summary(lastBytes.get(bareUrl)))} ms)`);
  console.log(`ratio: page load to first frame, game / bare SDL page: median ${fmt(r.median, 2)} ` +
    `(range ${fmt(r.low, 2)}-${fmt(r.high, 2)} over ${rounds} alternating rounds; ${fmt(g.median)} ms / ` +
    `${fmt(b.median)} ms) (target <= 1.30) ${r.median <= 1.3 ? 'ok' : 'OVER TARGET'}`);
}

// ---- 3. a frame of the 20-card level in play ----

async function dump(page) {
  return JSON.parse(await page.evaluate(() => UTF8ToString(Module._memory_game_dump())));
}

async function waitForScene(page, test, what, timeout = 30000) {
  const start = Date.now();
  for (;;) {
    const scene = await dump(page);
    if (test(scene)) return scene;
    if (Date.now() - start > timeout) throw new Error(`timed out waiting for ${what}`);
    await new Promise((done) => setTimeout(done, 50));
  }
}

const centre = (o) => ({ x: o.rect[0] + o.rect[2] / 2, y: o.rect[1] + o.rect[3] / 2 });
const find = (scene, path) => scene.objects.find((o) => o.path === path);

/** The game's page on the 20-card level: dealt, one card face up, the focus on a card. */
async function openLevel(browser, url) {
  const opened = await openPage(browser, url);
  const { page, problems } = opened;
  await page.goto(url);
  await waitForFirstFrame(page, problems);
  let scene = await dump(page);
  const hard = find(scene, 'main_canvas/hard');
  await page.mouse.click(centre(hard).x, centre(hard).y);
  scene = await waitForScene(page, (s) => s.scene === '20_cards', 'the 20-card level');
  const dealt = scene.time + 2;
  scene = await waitForScene(page, (s) => s.time > dealt, 'the deal');
  const first = find(scene, 'main_cards/card_0/card_ui');
  await page.mouse.click(centre(first).x, centre(first).y);
  scene = await waitForScene(page, (s) => find(s, 'main_cards/card_0/card_ui').card.side === 'Front', 'a card face up');
  const turned = scene.time + 1;
  scene = await waitForScene(page, (s) => s.time > turned, 'the card at rest');
  // The arrow keys walk the focus ring onto the board: onto a card, then one step on.
  const onCard = (s) => /^main_cards\/card_\d+\/card_ui$/.test(s.focus || '');
  const step = async (before) => {
    await page.keyboard.press('ArrowRight');
    return waitForScene(page, (s) => s.focus !== before.focus, 'the focus to move', 5000);
  };
  for (let i = 0; i < 30 && !onCard(scene); ++i) {
    scene = await step(scene);
  }
  const from = scene.focus;
  scene = await step(scene);
  if (!onCard(scene) || scene.focus === from) {
    throw new Error(`the arrow keys did not walk the focus over the cards (it is on ${scene.focus})`);
  }
  const ring = [from, scene.focus];
  return { ...opened, scene, ring };
}

/** The bare page's quads, from the game's scene: the same pictures at the same places. */
function quadsOf(scene, ring, frontPictures) {
  const white = '255 255 255 255';
  const line = (picture, o, tint = white) => `${picture} ${o.rect.join(' ')} ${tint}`;
  const lines = [line('game_backround.png', find(scene, 'background'))];
  const cards = scene.objects.filter((o) => o.card);
  // In the game's layer order (a sprite's order, then the board's order), as it batches them.
  const layers = [[], [], []];
  for (const c of cards) {
    const part = (name) => find(scene, `${c.path.replace(/\/card_ui$/, '')}/card_ui/card_fade/${name}`);
    if (c.card.side === 'Front') {
      layers[0].push(line('Resources/card/front_bg.png', part('front_side/front_bg')));
      const picture = frontPictures[Number(c.card.tag) % frontPictures.length] || frontPictures[0];
      layers[1].push(line(`Resources/cards_front/${picture}`, part('front_side/front')));
      layers[2].push(line('Resources/card/front_edge.png', part('front_side/front_edge')));
    } else {
      layers[0].push(line('Resources/card/back.png', part('back')));
      layers[1].push(line('foot_print.png', part('stamp')));
    }
  }
  lines.push(...layers.flat());
  lines.push(line('score.png', find(scene, 'score_bg')));
  lines.push(line('Resources/ui/back_button.png', find(scene, 'back_btn')));
  const score = find(scene, 'hud/ScoreTxt');
  lines.push(line(`text:${score.text}:49`, score, '234 216 72 255'));
  // The focus ring's two places, around the two cards the arrow keys move it between.
  for (const path of ring) {
    const [x, y, w, h] = find(scene, path).rect;
    lines.push(`ring ${x - 11} ${y - 11} ${w + 22} ${h + 22} ${white}`);
  }
  return `${lines.join('\n')}\n`;
}

// The two key events each frame of both pages gets: the game's focus ring moves between two
// cards, so that it draws every frame; the bare page drains them and moves its ring by itself.
function sendArrowKeys() {
  window.__right = !window.__right;
  const key = window.__right ? 'ArrowLeft' : 'ArrowRight';
  const keyCode = window.__right ? 37 : 39;
  for (const type of ['keydown', 'keyup']) {
    window.dispatchEvent(new KeyboardEvent(type, { key, code: key, keyCode, which: keyCode, bubbles: true }));
  }
}

/**
 * Times a sample of frames on a page as the browser drives them, one an animation frame: the
 * main loop's iteration between Module.preMainLoop and Module.postMainLoop, CPU time on the
 * page's thread (the WebGL commands are queued there and drawn in the GPU process, SwiftShader
 * here). The keys for the next frame are sent after the timing. The browser's clock is coarse
 * (0.1 ms, jittered), so the figure is the mean over many frames, not a median of frames.
 * Frames run back to back instead fill WebGL's command buffer and then wait on the GPU process,
 * which is why they are not used. The audio callbacks that ran meanwhile (between the frames,
 * on the same thread) are summed apart. Returns milliseconds a frame of the main loop, of the
 * audio callbacks, audio callbacks a second and draw calls a frame.
 */
async function sampleFrames(page) {
  await page.bringToFront();
  return page.evaluate((count, sendKeys) => new Promise((done) => {
    const send = new Function(`return (${sendKeys})`)();
    let settle = 10, frames = 0, total = 0, draws = 0, start = 0, before = 0;
    let audioFrom = 0, callsFrom = 0, clockFrom = 0;
    Module.preMainLoop = () => {
      before = window.__drawCalls;
      start = performance.now();
    };
    Module.postMainLoop = () => {
      const spent = performance.now() - start;
      if (settle > 0) {
        --settle;  // the page back in front: its first frames redraw whatever changed
        audioFrom = window.__audioMs;
        callsFrom = window.__audioCalls;
        clockFrom = performance.now();
      } else {
        total += spent;
        draws += window.__drawCalls - before;
        ++frames;
      }
      send();
      if (frames >= count) {
        Module.preMainLoop = Module.postMainLoop = undefined;
        const seconds = (performance.now() - clockFrom) / 1000;
        done({
          ms: total / frames,
          audio: (window.__audioMs - audioFrom) / frames,
          callsASecond: (window.__audioCalls - callsFrom) / seconds,
          draws: draws / frames,
        });
      }
    };
  }), framesASample, sendArrowKeys.toString());
}

/** The texture sizes of a page's draw calls over one animation frame, the keys sent before it. */
async function drawList(page) {
  await page.bringToFront();
  return page.evaluate((sendKeys) => new Promise((done) => {
    const send = new Function(`return (${sendKeys})`)();
    requestAnimationFrame(() => {
      send();
      window.__drawList = [];
      requestAnimationFrame(() => {
        const list = window.__drawList;
        window.__drawList = null;
        done(list);
      });
    });
  }), sendArrowKeys.toString());
}

/**
 * WEB_BENCH_PROFILE=N: one more sample of the game's frames under Chromium's sampling profiler,
 * and the N functions with the most time of their own on the page's thread (names need a build
 * linked with --profiling-funcs: LDFLAGS=--profiling-funcs for a fresh BUILD_WEB_DIR).
 */
async function profileSample(page, top) {
  const cdp = await page.createCDPSession();
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 50 });
  await cdp.send('Profiler.start');
  const sample = await sampleFrames(page);
  const { profile } = await cdp.send('Profiler.stop');
  const self = new Map();
  const within = new Map();  // time with the function anywhere on the stack
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const parent = new Map();
  for (const n of profile.nodes) {
    for (const c of n.children || []) parent.set(c, n.id);
  }
  const deltas = profile.timeDeltas;
  let total = 0;
  profile.samples.forEach((id, i) => {
    const node = byId.get(id);
    const name = node.callFrame.functionName || '(anonymous)';
    if (name === '(idle)' || name === '(program)' || name === '(garbage collector)') return;
    const dt = (deltas[i + 1] ?? 0) / 1000;
    self.set(name, (self.get(name) || 0) + dt);
    total += dt;
    const seen = new Set();
    for (let at = id; at !== undefined; at = parent.get(at)) {
      const fn = byId.get(at).callFrame.functionName || '(anonymous)';
      if (!seen.has(fn)) {
        seen.add(fn);
        within.set(fn, (within.get(fn) || 0) + dt);
      }
    }
  });
  console.log(`  profile of ${framesASample} game frames (${fmt(sample.ms, 3)} ms a frame of the loop; ` +
    `busy ${fmt(total / framesASample, 3)} ms a frame on the thread, audio included), self time a frame:`);
  for (const [name, ms] of [...self].sort((a, b) => b[1] - a[1]).slice(0, top)) {
    console.log(`    ${fmt(ms / framesASample * 1000, 1).padStart(7)} us  ${name}`);
  }
  console.log('  time a frame with the function on the stack:');
  for (const [name, ms] of [...within].sort((a, b) => b[1] - a[1]).slice(0, top)) {
    console.log(`    ${fmt(ms / framesASample * 1000, 1).padStart(7)} us  ${name}`);
  }
  await cdp.detach();
}

async function frameRounds(browser, gameUrl, bareUrl, frontPictures) {
  const game = await openLevel(browser, gameUrl);
  const quads = quadsOf(game.scene, game.ring, frontPictures);
  const bare = await openPage(browser, bareUrl, { quads });
  await bare.page.goto(bareUrl);
  await waitForFirstFrame(bare.page, bare.problems);
  // The browser starts a page's sound at a user's gesture, as it started the game's at its click.
  await bare.page.mouse.click(2, 2);

  await sampleFrames(game.page);  // warm-up: the ring's places, the compiled code
  await sampleFrames(bare.page);
  // What each draws a frame, to check that both draw the same.
  const gameList = await drawList(game.page);
  const bareList = await drawList(bare.page);
  console.log('\n== A frame of the 20-card level in play (dealt, one card face up, the focus ring moving; 1280 x 720) ==');
  console.log(`  game draws: ${gameList.length} draw calls (texture size/vertices): ${gameList.join(' ')}`);
  console.log(`  bare draws: ${bareList.length} draw calls (texture size/vertices): ${bareList.join(' ')}` +
    (gameList.join() === bareList.join() ? ' (the same)' : ' (DIFFERENT: the comparison is off)'));

  const loop = { game: [], bare: [], ratios: [] };
  const audio = { game: [], bare: [], calls: { game: [], bare: [] } };
  const whole = { game: [], bare: [], ratios: [] };
  const draws = new Set();
  for (let round = 0; round < rounds; ++round) {
    const order = round % 2 === 0 ? [game, bare] : [bare, game];
    const got = new Map();
    for (const contender of order) {
      const sample = await sampleFrames(contender.page);
      got.set(contender, sample);
      draws.add(`${contender === game ? 'game' : 'bare'} ${sample.draws}`);
    }
    const gm = got.get(game), bm = got.get(bare);
    loop.game.push(gm.ms);
    loop.bare.push(bm.ms);
    loop.ratios.push(gm.ms / bm.ms);
    audio.game.push(gm.audio);
    audio.bare.push(bm.audio);
    audio.calls.game.push(gm.callsASecond);
    audio.calls.bare.push(bm.callsASecond);
    whole.game.push(gm.ms + gm.audio);
    whole.bare.push(bm.ms + bm.audio);
    whole.ratios.push((gm.ms + gm.audio) / (bm.ms + bm.audio));
  }
  const s = (list) => summary(list);
  console.log(`  main loop a frame: game ${range(s(loop.game), 3)} ms, bare ${range(s(loop.bare), 3)} ms ` +
    `(${framesASample} frames a sample; draw calls a frame: ${[...draws].join(', ')})`);
  console.log(`  audio callback a frame: game ${range(s(audio.game), 3)} ms, bare ${range(s(audio.bare), 3)} ms ` +
    `(callbacks a second: game ${range(s(audio.calls.game))}, bare ${range(s(audio.calls.bare))})`);
  const silent = [...audio.calls.game, ...audio.calls.bare].some((c) => c === 0);
  if (silent) {
    console.log('  NOTE: a page ran no audio callback in a round: its device did not start (the comparison is off)');
  }
  console.log(`  main loop + audio callback a frame: game ${range(s(whole.game), 3)} ms, bare ${range(s(whole.bare), 3)} ms`);
  const lr = s(loop.ratios), wr = s(whole.ratios);
  console.log(`  main loop alone, game / bare: median ${fmt(lr.median, 2)} (range ${fmt(lr.low, 2)}-${fmt(lr.high, 2)})`);
  console.log(`ratio: 20-card level frame / bare SDL page of the same quads, the audio callback counted on both sides: ` +
    `median ${fmt(wr.median, 2)} (range ${fmt(wr.low, 2)}-${fmt(wr.high, 2)} over ${rounds} alternating rounds; ` +
    `${fmt(s(whole.game).median, 3)} ms / ${fmt(s(whole.bare).median, 3)} ms) (target <= 1.30) ` +
    `${wr.median <= 1.3 ? 'ok' : 'OVER TARGET'}`);
  if (process.env.WEB_BENCH_PROFILE) {
    await profileSample(game.page, Number(process.env.WEB_BENCH_PROFILE) || 25);
  }
  const problems = pageProblems([...game.problems, ...bare.problems]);
  if (problems.length) {
    console.log(`  console problems: ${problems.join('; ')}`);
  }
  await game.context.close();
  await bare.context.close();
}

// ---- the run ----

const server = await startServer(site);
const chromium = await startBrowser();
try {
  const gameUrl = `${server.url}game/`;
  const gameDir = join(site, 'game');
  console.log(`Site ${site}; ${rounds} alternating rounds; headless Chromium, WebGL through SwiftShader; ` +
    `${cpus().length} cores, load average ${loadavg().map((l) => l.toFixed(1)).join(' ')} (a loaded machine spreads the figures)`);
  printTransfer(await transfer(chromium.browser, gameUrl), gameDir);
  await loadRounds(chromium.browser, gameUrl, `${server.url}bare-menu/`);
  const fronts = readdirSync(join(site, '..', 'stage-board', 'Resources', 'cards_front')).sort();
  await frameRounds(chromium.browser, gameUrl, `${server.url}bare-board/?board`, fronts);
} finally {
  await chromium.close();
  server.stop();
}
