// The desktop's studio run headless by its scripted mode from the same pictures and colours as a
// browser test gives the page, so that the two exports can be compared byte for byte. The
// desktop build is the one ./test.sh made before the web build (MEMORY_DESKTOP_BUILD).

import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const build = process.env.MEMORY_DESKTOP_BUILD || '';
export const desktopGame = build && join(build, 'apps', 'memory-game');
export const reskinTool = build && join(build, 'apps', 'reskin-tool');
export const haveDesktop = Boolean(build) && existsSync(desktopGame) && existsSync(reskinTool);

function runScript(scene, lines, dataPath) {
  const folder = mkdtempSync(join(tmpdir(), 'memory-desktop-studio-'));
  const script = join(folder, 'script.txt');
  writeFileSync(script, lines.join('\n') + '\n');
  const output = execFileSync(desktopGame, ['--headless', '--scene', scene, '--script', script,
    '--prefs', join(folder, 'prefs.sqlite3'), '--data-path', dataPath],
  { encoding: 'utf8', env: { ...process.env, SDL_AUDIODRIVER: 'dummy' }, maxBuffer: 64 << 20 });
  return { folder, dumps: output.split('\n').filter((l) => l.startsWith('{')).map((l) => JSON.parse(l)) };
}

const find = (scene, path) => scene.objects.find((o) => o.path === path);

/**
 * Runs the desktop form `scene` through `steps`, each { kind: 'file' | 'folder' | 'colour',
 * id, value }, then `finish` (script lines: the export, the icon's save); returns the run's
 * folder. Each input is scrolled into view first, as a designer would.
 */
export function runDesktopForm(scene, steps, finish, dataPath) {
  const view = 'reskin_canvas/form_view';
  const panel = `${view}/generatedPanel`;
  const target = (step) => `${panel}/${step.id}/${step.kind === 'file' ? 'OpenFile'
    : step.kind === 'folder' ? 'CooseFolder' : 'HexInput'}`;
  // Where each input lies at the top of the form, and how far one unit of scrolling moves it.
  const probe = runScript(scene, ['frames 3', 'dump', `scroll ${view} 100`, 'dump', 'quit'], dataPath);
  const [top, moved] = probe.dumps;
  const viewRect = find(top, view)?.rect;
  const lines = ['frames 3'];
  let pixelsPerUnit = 1;
  if (viewRect) {
    const first = find(top, target(steps[0])).rect[1];
    const shift = first - find(moved, target(steps[0])).rect[1];
    pixelsPerUnit = shift !== 0 ? shift / Math.max(find(moved, view).scroll.offset, 1) : 1;
  }
  for (const step of steps) {
    const path = target(step);
    if (viewRect) {
      const [, y, , h] = find(top, path).rect;
      const offset = (y + h / 2 - (viewRect[1] + viewRect[3] / 2)) / pixelsPerUnit;
      lines.push(`scroll ${view} -1000000`, `scroll ${view} ${Math.max(0, Math.round(offset))}`);
    }
    if (step.kind === 'colour') {
      lines.push(`type ${path} ${step.value}`, 'key enter');
    } else {
      lines.push(`dialog "${step.value}"`, `click ${path}`);
    }
  }
  lines.push(...finish, 'dump', 'quit');
  return runScript(scene, lines, dataPath);
}

/** `reskin-tool check PACKAGE`: its status and what it printed. */
export function checkPackage(packagePath) {
  try {
    const out = execFileSync(reskinTool, ['check', packagePath], { encoding: 'utf8', stdio: 'pipe' });
    return { status: 0, out };
  } catch (error) {
    return { status: error.status, out: `${error.stdout}${error.stderr}` };
  }
}
