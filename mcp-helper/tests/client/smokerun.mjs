// A scripted smoke run of the real application (scripts/smoke-run on this X server) checked from
// outside: while the run waits after its drag, the official MCP SDK client reads get_timeline
// through orvik-mcp and must agree with the run's own state record; xwininfo confirms that the
// window numbers of the screenshot requests are real windows; jq validates the report, whose hit,
// undo and menu lines must say what the window shows. The real pointer's click (xdotool) passes
// through the driven window, and show dismiss closes the recorder's set-up sheet that show record
// opened. Run under scripts/with-window-manager.
// Usage: node smokerun.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { spawn, spawnSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { removeOnExit } from './sandbox.mjs';
import { clientSession, ffmpeg, run } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node smokerun.mjs /path/to/orvik-mcp /path/to/orvik');
assert.ok(process.env.DISPLAY, 'run under scripts/with-window-manager');
const smokeRun = resolve(dirname(fileURLToPath(import.meta.url)), '../../../scripts/smoke-run');

const folder = mkdtempSync(join(tmpdir(), 'orvik-smoke-run-'));
removeOnExit(folder);
const home = join(folder, 'home');
mkdirSync(join(home, 'run'), { recursive: true, mode: 0o700 });
const at = (name) => join(folder, name);
ffmpeg('-f', 'lavfi', '-i', 'testsrc2=s=320x180:r=25:d=4', '-f', 'lavfi', '-i', 'sine=d=4', '-pix_fmt', 'yuv420p',
  '-c:a', 'aac', '-shortest', at('one.mp4'));
ffmpeg('-f', 'lavfi', '-i', 'testsrc2=s=320x180:r=25:d=3', '-pix_fmt', 'yuv420p', at('two.mp4'));
const clip = (id, file, duration, start) => ({ id, sourceURL: `file://${encodeURI(at(file))}`, sourceStart: 0, sourceDuration: duration, timelineStart: start });
writeFileSync(at('demo.orvik'), JSON.stringify({ formatVersion: 34, timeline: { mainClips: [
  clip('22222222-2222-4222-8222-222222222222', 'one.mp4', 4, 0), clip('44444444-4444-4444-8444-444444444444', 'two.mp4', 3, 4)] } }));

// Points from the window frame's top-left corner: the second clip sits on the main row at 24
// pixels per second; the drag moves it 100 points to the right.
const onTwo = [267, 634];
const steps = [
  { action: 'open', path: at('demo.orvik') },
  { action: 'window', width: 1280, height: 800 },
  { action: 'settle', timeout: 20 },
  { action: 'hit', at: onTwo },
  { action: 'click', at: onTwo },
  { action: 'state', label: 'clicked' },
  { action: 'drag', from: onTwo, to: [onTwo[0] + 100, onTwo[1]] },
  { action: 'state', label: 'dragged' },
  { action: 'snapshot', name: 'dragged' },
  { action: 'wait', seconds: 15 },
  { action: 'state', label: 'afterPointer' },
  { action: 'zoom', at: [300, 634], factor: 2 },
  { action: 'click', at: [180, 634] },
  { action: 'copy' },
  { action: 'paste', at: [700, 634] },
  ...['text', 'shape', 'blur', 'filter', 'transition'].map((kind) => ({ action: 'add', kind })),
  { action: 'state', label: 'added' },
  { action: 'menu', path: ['Edit'] },
  { action: 'undo' },
  { action: 'menu', path: ['Edit'] },
  { action: 'snapshot', name: 'main' },
  { action: 'show', panel: 'export' },
  { action: 'wait', seconds: 1 },
  { action: 'snapshot', name: 'export', target: 'sheet' },
  { action: 'wait', seconds: 4 },
  { action: 'show', panel: 'dismiss' },
  { action: 'show', panel: 'settings' },
  { action: 'wait', seconds: 1 },
  { action: 'snapshot', name: 'settings', target: 'other' },
  { action: 'wait', seconds: 4 },
  { action: 'show', panel: 'record' },
  { action: 'wait', seconds: 1.5 },
  { action: 'snapshot', name: 'recordSetup', target: 'sheet' },
  { action: 'focus' },
  { action: 'show', panel: 'dismiss' },
  { action: 'wait', seconds: 1 },
  { action: 'focus' },
  { action: 'perf' },
];
writeFileSync(at('run.json'), JSON.stringify(steps));

const buildDir = dirname(dirname(app));
const smoke = spawn(smokeRun, [at('run.json')], {
  env: { ...process.env, SMOKE_RUN_HOME: home, ORVIK_BUILD_DIR: buildDir }, stdio: ['ignore', 'ignore', 'pipe'] });
let smokeErrors = '';
smoke.stderr.on('data', (chunk) => { smokeErrors += chunk; });
const ended = new Promise((done) => smoke.on('exit', (code) => done(code)));
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
async function appears(file, seconds = 90) {
  for (let i = 0; i < seconds * 10; ++i) {
    if (existsSync(file)) return;
    await sleep(100);
  }
  assert.fail(`${file} never came:\n${smokeErrors.slice(-4000)}`);
}
// The window a request names is a real, mapped X window of that size.
function windowFacts(request) {
  const id = readFileSync(at(request), 'utf8');
  assert.match(id, /^[0-9]+$/);
  const info = run('xwininfo', ['-id', id], { encoding: 'utf8' });
  assert.match(info, /Map State: IsViewable/);
  return { id, width: Number(/Width: (\d+)/.exec(info)[1]), height: Number(/Height: (\d+)/.exec(info)[1]) };
}

let timeline;
let windows = {};
try {
  await appears(at('dragged.png'));
  windows.main = windowFacts('dragged.request');
  // A real click on the first clip while the run waits: the window lets it through, so the
  // selection the drag left stays.
  const info = run('xwininfo', ['-id', windows.main.id], { encoding: 'utf8' });
  const number = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
  const frame = [number('Absolute upper-left X') - number('Relative upper-left X'),
    number('Absolute upper-left Y') - number('Relative upper-left Y')];
  run('xdotool', ['mousemove', String(frame[0] + 190), String(frame[1] + onTwo[1]), 'click', '1']);
  const env = { PATH: process.env.PATH ?? '/usr/bin:/bin', HOME: home, XDG_RUNTIME_DIR: join(home, 'run'),
    TAVLEN_MCP_APP: join(folder, 'no-application-here') };
  const { ok, run: runChecks } = clientSession(helper, { env }, 'orvik-smoke-run-test');
  await runChecks(async () => { timeline = await ok('get_timeline'); });
  await appears(at('export.png'));
  windows.sheet = windowFacts('export.request');
  await appears(at('settings.png'));
  windows.other = windowFacts('settings.request');
  // The sheet goes right after its picture: its picture, taken by its id, is the proof it was up.
  await appears(at('recordSetup.png'));
  windows.setup = { id: readFileSync(at('recordSetup.request'), 'utf8') };
  assert.match(windows.setup.id, /^[0-9]+$/);
} finally {
  const code = await ended;
  if (code !== 0) console.error(smokeErrors.slice(-6000));
  assert.equal(code, 0, 'the smoke run failed');
}

try {
  // jq judges the report: one object with every member, no error.
  run('jq', ['-e', '(.log | type == "array") and (.perf | type == "object") and (.state | type == "object") and '
    + '(.cpuMs | type == "object") and (.wallMs | type == "object") and (.audioEngine.enabled == true) and '
    + '(.optimizedMedia | has("mode")) and (.stalls | type == "array") and (has("error") | not)', at('run.out.json')]);
  const report = JSON.parse(readFileSync(at('run.out.json'), 'utf8'));
  const log = report.log;
  assert.equal(log[0], `窗口号 ${windows.main.id}`);
  // The window step sizes the frame, title bar included, as its line reports it.
  assert.match(log.find((line) => line.startsWith('窗口 ')), /^窗口 1280×800，主屏可用 \d+×\d+$/);
  const hit = log.find((line) => line.startsWith('(267.0, 634.0) → '));
  assert.match(hit, /TimelineCanvasArea ← .*VideoEditTimelineView/, hit);

  // The drag moved the clip by 100 points at 24 points per second, and the bridge agrees.
  const dragged = report.state.dragged.clips.find((c) => c.id === '44444444');
  assert.deepEqual(report.state.clicked.selection.clips, ['44444444']);
  assert.ok(Math.abs(dragged.start - (4 + 100 / 24)) < 0.05, JSON.stringify(dragged));
  assert.deepEqual(report.state.afterPointer.selection, report.state.dragged.selection,
    'the real pointer reached the window');
  const main = timeline.tracks.find((t) => t.track === 'V1').clips;
  assert.deepEqual(main.map((c) => Math.round(c.start * 1000) / 1000),
    report.state.dragged.clips.filter((c) => c.track === 'main').map((c) => c.start));

  // The zoom doubled the scale; copy, paste and each kind of item landed.
  assert.match(log.find((line) => line.startsWith('缩放（横向 ×2.0，10 拍）')), /pps=24\.0 .* → .*pps=48\.0 /);
  assert.ok(log.includes('拷贝：true，选中 1 个'));
  assert.match(log.find((line) => line.startsWith('粘贴在 (700.0, 634.0)：')), / → true，选中 1 个$/);
  for (const line of ['加了文字，选中 1 条', '加了长方形', '加了盖一块（模糊）', '加了滤镜 Teal & Orange', '第一段后面设了叠化'])
    assert.ok(log.includes(line), line);
  const added = report.state.added;
  assert.equal(added.texts.length, 1);
  assert.equal(added.filters.length, 1);
  assert.equal(added.clips.find((c) => c.id === '22222222').transition, 'crossFade');

  // The Edit menu before and after the undo: the undo took the cross fade, and Redo woke up.
  const menus = log.filter((line) => line.startsWith('菜单 Edit：'));
  assert.deepEqual(menus, ['菜单 Edit：["Undo Edit Timeline", "Redo（灰）", "—", "Cut", "Copy", "Paste", "Delete"]',
    '菜单 Edit：["Undo Edit Timeline", "Redo Edit Timeline", "—", "Cut", "Copy", "Paste", "Delete"]']);
  assert.ok(log.includes('窗口的撤销管理器就是工程在用的：true'));
  // show record put the recorder's set-up sheet over the editor; show dismiss took it away.
  const focus = log.filter((line) => line.startsWith('keyWindow='));
  assert.equal(focus.length, 2, JSON.stringify(focus));
  assert.ok(focus[0].includes(` #${windows.setup.id}"`), focus[0]);
  assert.ok(!focus[1].includes(` #${windows.setup.id}"`), focus[1]);
  assert.notEqual(windows.setup.id, windows.main.id);
  assert.ok(log.includes(`undo: 有人接了（窗口 #${windows.main.id}，撤的是「Edit Timeline」，之后还能撤：true）`));

  // The pictures are the windows the requests named, at their sizes; sheet and other windows
  // are windows of their own.
  for (const [name, facts] of [['dragged', windows.main], ['main', windows.main], ['export', windows.sheet], ['settings', windows.other]]) {
    const size = run('identify', ['-format', '%w %h', at(`${name}.png`)], { encoding: 'utf8' });
    assert.equal(size, `${facts.width} ${facts.height}`, name);
  }
  assert.notEqual(windows.sheet.id, windows.main.id);
  assert.notEqual(windows.other.id, windows.main.id);
  assert.ok(!existsSync(join(home, 'run', 'com.tavlen.Tavlen', 'mcp.sock')), 'the bridge socket outlived the run');
} finally {
  rmSync(folder, { recursive: true, force: true });
}
