// A reskin's web bundle loaded as its players will: the site served on 127.0.0.1 and opened in
// headless Chromium, the menu shown, the easy level dealt, and nothing on the console that the
// browser itself did not write. Prints one line; exits 0 when all of it holds, else 1.
// Usage: node smoke.mjs SITE_DIR [SCREENSHOT.png]

import { dump, gameProblems, openGame, startBrowser, startServer, waitForScene } from './harness.mjs';

const [site, screenshot] = process.argv.slice(2);
if (!site) {
  console.error('Usage: node smoke.mjs SITE_DIR [SCREENSHOT.png]');
  process.exit(2);
}

const server = await startServer(site);
const chromium = await startBrowser();
let failure = '';
try {
  const { page, problems } = await openGame(chromium.browser, server.url);
  const menu = await waitForScene(page, (s) => s.scene === 'start_scene', 'the menu');
  const easy = menu.objects.find((o) => o.path === 'main_canvas/easy');
  if (!easy) {
    throw new Error('the menu shows no easy button');
  }
  const ratio = await page.evaluate(() => window.devicePixelRatio);
  const [x, y, w, h] = easy.rect;
  await page.mouse.click((x + w / 2) / ratio, (y + h / 2) / ratio);
  await waitForScene(page, (s) => s.scene === '6_cards' &&
    s.objects.filter((o) => o.card).length === 6, 'the easy level dealt');
  if (screenshot) {
    await page.screenshot({ path: screenshot });
  }
  const left = gameProblems(problems);
  if (left.length > 0) {
    throw new Error(`the console says: ${left.join(' | ')}`);
  }
  await dump(page);
} catch (error) {
  failure = error.message.split('\n')[0];
} finally {
  await chromium.close();
  server.stop();
}
if (failure) {
  console.error(`web smoke: ${failure}`);
  process.exit(1);
}
console.error('web smoke: the menu showed and the easy level was dealt, with a clean console');
