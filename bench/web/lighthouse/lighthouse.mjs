// Lighthouse's mobile audit of the game's page (its default profile: a phone's screen, simulated
// slow 4G and a four times slower CPU), run against the site served by web/serve.py: the four
// scores, the time to interactive and the bytes. Then, in headless Chromium with no throttling,
// the bytes that came before the first frame was drawn and those of a second visit. A benchmark
// that prints figures, never a timed test.
// Usage (bench/web/lighthouse.sh installs and runs it): node lighthouse.mjs SITE [RUNS]

import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import * as chromeLauncher from 'chrome-launcher';
import lighthouse from 'lighthouse';

const here = new URL('.', import.meta.url).pathname;
const site = process.argv[2];
const runs = Number(process.argv[3] || 3);
if (!site || !(runs >= 1)) {
  console.error('usage: node lighthouse.mjs SITE [RUNS]');
  process.exit(2);
}

function serve(dir) {
  return new Promise((resolve, reject) => {
    const server = spawn('python3', [`${here}/../../../web/serve.py`, '--port', '0', '--quiet', '--dir', dir],
      { stdio: ['ignore', 'pipe', 'inherit'] });
    server.on('exit', (code) => reject(new Error(`the server ended early (status ${code})`)));
    createInterface({ input: server.stdout }).on('line', (line) => {
      const found = line.match(/(http:\/\/127\.0\.0\.1:\d+\/)/);
      if (found) {
        resolve({ url: found[1], stop: () => server.kill() });
      }
    });
  });
}

const chromeFlags = ['--headless', '--disable-gpu', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
  '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'];
if (process.getuid && process.getuid() === 0) {
  chromeFlags.push('--no-sandbox');
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

const server = await serve(site);
const chrome = await chromeLauncher.launch({ chromePath: process.env.CHROMIUM || '/usr/bin/chromium', chromeFlags });
const results = [];
try {
  for (let run = 0; run < runs; run += 1) {
    const { lhr } = await lighthouse(server.url, { port: chrome.port, output: 'json', logLevel: 'error' });
    const score = (name) => lhr.categories[name].score;
    const failed = Object.values(lhr.audits)
      .filter((a) => a.score !== null && a.score < 1 && a.scoreDisplayMode !== 'informative' &&
        a.scoreDisplayMode !== 'manual' && a.scoreDisplayMode !== 'notApplicable')
      .map((a) => a.id);
    results.push({
      performance: score('performance'),
      accessibility: score('accessibility'),
      bestPractices: score('best-practices'),
      seo: score('seo'),
      interactive: lhr.audits.interactive.numericValue,
      blocking: lhr.audits['total-blocking-time'].numericValue,
      longTasks: (lhr.audits['long-tasks']?.details?.items || [])
        .map((t) => `${Math.round(t.duration)} ms at ${Math.round(t.startTime)} (${t.url.split('/').pop() || 'page'})`),
      bytes: lhr.audits['total-byte-weight'].numericValue,
      // What the performance score is made of: each metric's value and its own score.
      metrics: ['first-contentful-paint', 'speed-index', 'largest-contentful-paint', 'total-blocking-time',
        'cumulative-layout-shift'].map((id) => `${id} ${Math.round(lhr.audits[id].numericValue * 1000) / 1000} ` +
        `(${lhr.audits[id].score})`),
      failed,
    });
    const r = results.at(-1);
    console.log(`run ${run + 1}: performance ${r.performance}, accessibility ${r.accessibility}, ` +
      `best practices ${r.bestPractices}, SEO ${r.seo}; interactive ${(r.interactive / 1000).toFixed(1)} s; ` +
      `total blocking ${Math.round(r.blocking)} ms; ${(r.bytes / 1e6).toFixed(2)} MB; ` +
      `below 1: ${r.failed.join(', ') || 'none'}`);
    console.log(`  metrics: ${r.metrics.join('; ')}`);
    if (process.env.LIGHTHOUSE_LONG_TASKS) {
      console.log(`  long tasks: ${r.longTasks.join('; ')}`);
    }
  }
} finally {
  await chrome.kill();
}

// The bytes before the first frame and on a second visit, as the browser counts them.
const { startBrowser } = await import(new URL('../../../web/tests/harness.mjs', import.meta.url).href);
const chromium = await startBrowser();
const browser = chromium.browser;
let firstFrameBytes = 0;
let firstVisitBytes = 0;
let secondVisitBytes = 0;
try {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 412, height: 823, deviceScaleFactor: 1.75, isMobile: true, hasTouch: true });
  const client = await page.createCDPSession();
  await client.send('Network.enable');
  await client.send('Network.setCacheDisabled', { cacheDisabled: false });
  let counted = 0;
  let frameSeen = false;
  client.on('Network.loadingFinished', (e) => {
    counted += e.encodedDataLength;
  });
  await page.evaluateOnNewDocument(() => {
    new MutationObserver(() => {
      if (document.documentElement.getAttribute('data-memory-game') === 'running' && !window.__firstFrame) {
        window.__firstFrame = true;
        window.__firstFrameAt = performance.now();
      }
    }).observe(document, { attributes: true, subtree: true, attributeFilter: ['data-memory-game'] });
  });
  await page.goto(server.url, { waitUntil: 'load' });
  await page.waitForFunction(() => window.__firstFrame === true, { timeout: 60000, polling: 'mutation' });
  frameSeen = true;
  // The page's own timings say which files had come when the first frame was drawn (the
  // browser's count would also take files asked for after it that came while it was read).
  firstFrameBytes = await page.evaluate(() => [...performance.getEntriesByType('navigation'),
    ...performance.getEntriesByType('resource')]
    .filter((e) => e.responseEnd > 0 && e.responseEnd <= window.__firstFrameAt)
    .reduce((sum, e) => sum + e.transferSize, 0));
  // Everything the first visit fetches (the worker's copy of the game included) has come.
  // (A page without a worker has nothing more to fetch.)
  await page.waitForFunction(async () => {
    const registration = await navigator.serviceWorker.getRegistration();
    return Boolean(registration?.active);
  }, { timeout: 10000, polling: 250 }).catch(() => {});
  await new Promise((done) => setTimeout(done, 1000));
  firstVisitBytes = counted;
  counted = 0;
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.__firstFrame === true, { timeout: 60000 });
  await new Promise((done) => setTimeout(done, 1000));
  secondVisitBytes = counted;
  if (!frameSeen) {
    throw new Error('no first frame');
  }
} finally {
  await chromium.close();
  server.stop();
}

const m = (key) => median(results.map((r) => r[key]));
console.log(`Lighthouse ${results.length} runs, median: performance ${m('performance')}, ` +
  `accessibility ${m('accessibility')}, best practices ${m('bestPractices')}, SEO ${m('seo')}; ` +
  `interactive ${(m('interactive') / 1000).toFixed(1)} s; total bytes ${(m('bytes') / 1e6).toFixed(2)} MB`);
console.log(`bytes before the first frame ${(firstFrameBytes / 1e6).toFixed(3)} MB; first visit in all ` +
  `${(firstVisitBytes / 1e6).toFixed(3)} MB; a second visit ${(secondVisitBytes / 1e3).toFixed(1)} kB`);
