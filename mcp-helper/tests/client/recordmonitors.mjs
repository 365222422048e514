// record_screen on a screen of two RandR monitors, as an agent sees it through the official MCP
// SDK client → orvik-mcp → the running application. The 1824×768 X screen is split with
// `xrandr --setmonitor` into "left" and "right", 912×768 each, a green xterm on the right one.
// get_status lists the two as `xrandr --listmonitors` does; display=1 and display=2 each record
// their own monitor: ffprobe gives 912×768, and only the second picture is the xterm's green.
// Usage (under scripts/with-window-manager with ORVIK_SCREEN=1824x768x24):
//   node recordmonitors.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { isAbsolute, join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, run } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node recordmonitors.mjs /path/to/orvik-mcp /path/to/orvik');
assert.ok(process.env.DISPLAY, 'run under scripts/with-window-manager');
for (const tool of ['xterm', 'xrandr', 'xdpyinfo', 'ffprobe', 'ffmpeg']) {
  if (spawnSync('sh', ['-c', `command -v ${tool}`]).status !== 0) {
    console.error(`${tool} is missing (scripts/install-deps installs it)`);
    process.exit(process.env.CI === 'true' ? 1 : 77);
  }
}
const lines = (command, args) => String(run(command, args, { encoding: 'utf8' })).split('\n');
const screenSize = lines('xdpyinfo', []).map((l) => l.match(/dimensions:\s+(\d+x\d+) pixels/)).find(Boolean)?.[1];
assert.equal(screenSize, '1824x768', 'run with ORVIK_SCREEN=1824x768x24');

// The left monitor takes the screen's own output, so the two are all the monitors there are.
run('xrandr', ['--setmonitor', 'left', '912/240x768/180+0+0', 'screen']);
run('xrandr', ['--setmonitor', 'right', '912/240x768/180+912+0', 'none']);

// " 0: +*left 912/240x768/180+0+0  screen", the star on the primary one; without a primary
// monitor the one at the origin is the main display.
function monitors() {
  const found = lines('xrandr', ['--listmonitors']).map((line) => line.match(/^\s*\d+:\s+\+?(\*?)(\S+)\s+(\d+)\/\d+x(\d+)\/\d+\+(\d+)\+(\d+)/))
    .filter(Boolean).map((m) => ({ name: m[2], size: `${m[3]}×${m[4]}`, pixels: `${m[3]}×${m[4]}`, main: m[1] === '*', x: Number(m[5]), y: Number(m[6]) }));
  if (!found.some((m) => m.main)) { const origin = found.find((m) => m.x === 0 && m.y === 0); if (origin) origin.main = true; }
  return found;
}
const screens = monitors();
assert.deepEqual(screens.map((m) => m.name).sort(), ['left', 'right'], 'xrandr kept no monitors: is the server resetting?');

const sandbox = makeSandbox(app, 'orvik-recordmonitors-sdk-', { logsApp: true, ownHome: true, media: true });
const { folder, env, media } = sandbox;
env.QT_QPA_PLATFORM = 'xcb';
env.DISPLAY = process.env.DISPLAY;
if (process.env.XAUTHORITY) env.XAUTHORITY = process.env.XAUTHORITY;

// Most of the right monitor is a green xterm.
const xterm = spawn('xterm', ['-geometry', '120x48+960+20', '-bg', '#00ff00', '-fg', '#00ff00', '-e', 'sleep', '600'],
  { stdio: 'ignore' });
process.on('exit', () => { try { xterm.kill('SIGKILL'); } catch {} });

const onDisk = (shown) => (isAbsolute(shown) ? shown : shown.startsWith('~/') ? join(folder, shown.slice(2)) : join(media, shown));
function probe(file) {
  const info = JSON.parse(run('ffprobe', ['-v', 'error', '-show_streams', '-of', 'json', file], { encoding: 'utf8' }));
  const video = info.streams.find((s) => s.codec_type === 'video');
  assert.ok(video, `${file} has no video stream`);
  return video;
}
// The mean colour of the picture 1 s in, by ffmpeg's area scaling to one pixel.
function meanColour(file) {
  const rgb = spawnSync('ffmpeg', ['-v', 'error', '-ss', '1', '-i', file, '-frames:v', '1', '-vf', 'scale=1:1:flags=area',
    '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'], { maxBuffer: 1024 });
  assert.equal(rgb.status, 0, String(rgb.stderr));
  assert.equal(rgb.stdout.length, 3);
  return { red: rgb.stdout[0], green: rgb.stdout[1], blue: rgb.stdout[2] };
}

const { ok: call, refused, finished, run: runChecks } = clientSession(helper, sandbox, 'orvik-recordmonitors-test');

try {
  await runChecks(async () => {
    await call('open_folder', { path: media });
    await call('new_project', { name: 'Monitors' });

    const listed = (await call('get_status', { screen: true })).screen_recording;
    assert.deepEqual(listed.displays.map(({ name, size, pixels, main }) => ({ name, size, pixels, main })),
      [...screens].sort((a, b) => (a.main !== b.main ? (a.main ? -1 : 1) : a.x - b.x))
        .map(({ name, size, pixels, main }) => ({ name, size, pixels, main })), JSON.stringify(listed.displays));
    assert.deepEqual(listed.displays.map((d) => d.display), [1, 2]);
    const numbered = Object.fromEntries(listed.displays.map((d) => [d.name, d.display]));

    const colours = {};
    for (const name of ['right', 'left']) {
      const started = await call('record_screen', { action: 'start', source: 'display', display: numbered[name], countdown: 0,
        duration: 2, add_to_timeline: false });
      assert.equal(started.status, 'running', JSON.stringify(started));
      assert.equal(started.source, `display ${numbered[name]} (${name})`, JSON.stringify(started));
      const done = await finished(started.job_id);
      assert.equal(done.status, 'done', JSON.stringify(done));
      const movie = onDisk(done.file);
      const video = probe(movie);
      assert.deepEqual([video.width, video.height], [912, 768], `display ${numbered[name]} (${name}) recorded ${video.width}×${video.height}`);
      colours[name] = meanColour(movie);
    }
    // The xterm fills most of the right monitor and none of the left one.
    assert.ok(colours.right.green > colours.right.red + 100, `the right monitor's picture is not the xterm: ${JSON.stringify(colours)}`);
    assert.ok(colours.left.green < colours.left.red + 40, `the left monitor's picture shows the xterm: ${JSON.stringify(colours)}`);

    assert.equal(await refused('record_screen', { action: 'start', source: 'display', display: 3, countdown: 0 }),
      'There is no display 3; this computer has 2 (get_status screen=true lists them).');
    console.log(`record_screen on monitors: ${JSON.stringify(colours)}`);
  });
} finally {
  xterm.kill('SIGTERM');
}
console.log('record_screen on monitors: ok');
