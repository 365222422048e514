// What the client tests that drive the application's windows share: a command that must succeed,
// the words Tesseract reads on a window's picture (enlarged three times, boxes in the window's own
// pixels), clicks on them through xdotool, and the way to Settings > Editing & Voices.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { run as runJudge } from './session.mjs';

// A command that must succeed, its output as text.
export function run(command, args) {
  return runJudge(command, args, { encoding: 'utf8' });
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
export const seen = (list, text) => list.find((w) => w.text === text);
export const shown = (list) => list.map((w) => w.text).join(' ');
export const visible = (name) => spawnSync('xdotool', ['search', '--onlyvisible', '--name', name], { encoding: 'utf8' })
  .stdout.split('\n').filter(Boolean);

export async function click(window, word) {
  run('xdotool', ['mousemove', '--window', window, String(Math.round(word.x)), String(Math.round(word.y))]);
  await sleep(150);
  run('xdotool', ['click', '1']);
}

// The pictures are kept below TAVLEN_SHOTS/<name> when set, else in the sandbox.
export function screenReader(folder, name) {
  const shots = process.env.TAVLEN_SHOTS ? join(process.env.TAVLEN_SHOTS, name) : join(folder, 'shots');
  mkdirSync(shots, { recursive: true });
  return function words(window, picture) {
    const file = join(shots, `${picture}.png`);
    const large = join(folder, `${picture}-large.png`);
    run('import', ['-window', window, file]);
    run('convert', [file, '-resize', '300%', large]);
    const tsv = run('tesseract', [large, '-', '--psm', '11', 'tsv']);
    return tsv.split('\n').slice(1).map((line) => line.split('\t')).filter((f) => f.length === 12 && f[11].trim())
      .map((f) => ({ text: f[11].trim(), x: (Number(f[6]) + Number(f[8]) / 2) / 3, y: (Number(f[7]) + Number(f[9]) / 2) / 3 }));
  };
}

// Opens Settings from the main window (Ctrl+comma) and its Editing & Voices page; the Settings
// window's id.
export async function openEditingAndVoices(words) {
  let main;
  for (let i = 0; i < 100 && !main; i++) {
    main = spawnSync('xdotool', ['search', '--onlyvisible', '--class', 'orvik'], { encoding: 'utf8' })
      .stdout.split('\n').filter(Boolean).at(-1);
    if (!main) await sleep(200);
  }
  assert.ok(main, 'no window of Orvik is on the screen');
  let settings;
  // --sync waits for the window manager to say the window is active, which a busy openbox may
  // never say: bounded, and the loop tries again.
  for (let i = 0; i < 50 && !settings; i++) {
    spawnSync('xdotool', ['windowactivate', '--sync', main], { timeout: 5000 });
    spawnSync('xdotool', ['key', '--clearmodifiers', 'ctrl+comma']);
    await sleep(400);
    settings = visible('^Settings$').at(-1);
  }
  assert.ok(settings, 'Ctrl+comma opened no Settings window');
  await sleep(500);
  const sidebar = words(settings, 'settings-general');
  const editing = seen(sidebar, 'Editing');
  assert.ok(editing, `no Editing & Voices row: ${shown(sidebar)}`);
  await click(settings, editing);
  return settings;
}
