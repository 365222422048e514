// record_screen with a microphone, through the official MCP SDK client → orvik-mcp → the running
// application on an X server with a window manager and a private PulseAudio server. The
// microphone is PulseAudio's sine source at 44.1 kHz, which hands over two seconds at a time.
// SIGKILL while it records, at moments early and late in its blocks; the relaunch offers the
// recording, keeping it settles both files, and by ffprobe each file keeps what reached the disk
// in whole fragments, a fragment a second, less what the encoders held back: the picture and the
// microphone end within a second and a half of the kill and of each other. Then the source is unloaded 5 s into a 15 s recording: the recording
// ends there with its sound, `incomplete` is the capture's own sentence that the microphone, named
// as get_status lists it, went away, and `message` says how long it recorded.
// Usage (under scripts/with-window-manager): node recordmic.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { isAbsolute, join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { clientSession } from './session.mjs';
import { startPrivatePulse } from './privatepulse.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node recordmic.mjs /path/to/orvik-mcp /path/to/orvik');
assert.ok(process.env.DISPLAY, 'run under scripts/with-window-manager');
for (const tool of ['xterm', 'ffprobe', 'ffmpeg', 'pulseaudio', 'pactl']) {
  if (spawnSync('sh', ['-c', `command -v ${tool}`]).status !== 0) {
    console.error(`${tool} is missing (scripts/install-deps installs it)`);
    process.exit(process.env.CI === 'true' ? 1 : 77);
  }
}
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const children = [];
process.on('exit', () => { for (const child of children) try { child.kill('SIGKILL'); } catch {} });

// A clock in the xterm keeps the picture changing.
children.push(spawn('xterm', ['-geometry', '80x24+40+40', '-e', 'sh', '-c', 'while :; do date +%T.%N; sleep 0.05; done'],
  { stdio: 'ignore' }));

const sandbox = makeSandbox(app, 'orvik-recordmic-sdk-', { logsApp: true, ownHome: true, media: true });
const { folder, env, media, pidFile } = sandbox;
env.QT_QPA_PLATFORM = 'xcb';
env.DISPLAY = process.env.DISPLAY;
if (process.env.XAUTHORITY) env.XAUTHORITY = process.env.XAUTHORITY;
const { pactl } = await startPrivatePulse(env);
// The microphone: its module's number, to unload it later.
const loadMicrophone = () => {
  const loaded = pactl('load-module', 'module-sine-source', 'source_name=flapmic', 'rate=44100', 'frequency=1000');
  assert.equal(loaded.status, 0, loaded.stderr);
  return loaded.stdout.trim();
};
let module = loadMicrophone();

const onDisk = (shown) => (isAbsolute(shown) ? shown : shown.startsWith('~/') ? join(folder, shown.slice(2)) : join(media, shown));
// The end of a stream's last packet, as ffprobe reads the file.
function keptSeconds(file, stream) {
  const probed = spawnSync('ffprobe', ['-v', 'error', '-select_streams', stream, '-show_entries', 'packet=pts_time,duration_time',
    '-of', 'csv=p=0', file], { encoding: 'utf8' });
  assert.equal(probed.status, 0, probed.stderr);
  let end = 0;
  for (const line of probed.stdout.split('\n')) {
    const [at, length] = line.split(',').map(Number);
    if (Number.isFinite(at)) end = Math.max(end, at + (Number.isFinite(length) ? length : 0));
  }
  return end;
}

const { ok: call, call: raw, finished, run: runChecks } = clientSession(helper, sandbox, 'orvik-recordmic-test');
await runChecks(async () => {
  await call('open_folder', { path: media });
  await call('new_project', { name: 'Microphone' });
  const status = await call('get_status', { screen: true });
  const listed = JSON.stringify(status.screen_recording);
  // The name the set-up shows for it, as PulseAudio describes it.
  const description = pactl('list', 'sources').stdout.split('\n\n').find((block) => block.includes('Name: flapmic'))
    ?.match(/Description: (.*)/)?.[1];
  assert.ok(description, 'pactl does not list the sine source');
  assert.ok(listed.includes(description), `get_status does not list "${description}": ${listed}`);
  const start = (duration) => call('record_screen', { action: 'start', countdown: 0, source: 'window', window: 'xterm',
    microphone: description, ...(duration ? { duration } : {}) });

  // Killed at moments early and late in the source's two-second blocks.
  // A kill loses the fragment being built (a second at most) and what the encoders still held.
  const lost = 1.5;
  for (const killAt of [4.3, 5.5, 6.7, 8.4]) {
    const job = await start();
    assert.equal(job.status, 'running', JSON.stringify(job));
    let recorded = 0;
    for (let i = 0; i < 200 && recorded < killAt; i++) {
      recorded = (await call('get_job', { job_id: job.job_id })).recorded_seconds ?? 0;
      if (recorded < killAt) await sleep(50);
    }
    const pid = Number(readFileSync(pidFile, 'utf8').trim());
    process.kill(pid, 'SIGKILL');
    for (let i = 0; i < 100; i++) {
      try { process.kill(pid, 0); } catch { break; }
      await sleep(50);
    }
    for (let tries = 0; tries < 60; tries++) {
      if (!(await raw('get_status', {})).isError) break;
      assert.ok(tries < 59, 'the application did not come back after SIGKILL');
      await sleep(500);
    }
    await call('open_folder', { path: media });
    const leftover = (await call('get_status', {})).screen_recording.leftover;
    assert.ok(leftover, `killed at ${killAt} s: no leftover`);
    const kept = await call('record_screen', { action: 'resolve', decision: 'keep' });
    assert.equal(kept.decision, 'keep', JSON.stringify(kept));
    assert.ok(kept.microphone_file, `killed at ${killAt} s, the microphone was not kept: ${JSON.stringify(kept)}`);
    const picture = keptSeconds(onDisk(kept.file), 'v:0');
    const microphone = keptSeconds(onDisk(kept.microphone_file), 'a:0');
    console.log(`killed at ${killAt} s: picture ${picture.toFixed(3)} s, microphone ${microphone.toFixed(3)} s`);
    assert.ok(picture >= killAt - lost, `killed at ${killAt} s, the picture lasts ${picture} s`);
    // Each file is cut on its own. Before, the microphone ended 1.4 to 2.4 s before the kill, its
    // source's first hand-over left out.
    assert.ok(Math.abs(microphone - picture) <= lost,
      `killed at ${killAt} s: the microphone lasts ${microphone} s, the picture ${picture} s`);
    await call('new_project', { name: `After ${killAt}` });
  }

  // The microphone goes away 5 s into a 15 s recording.
  const job = await start(15);
  assert.equal(job.status, 'running', JSON.stringify(job));
  for (let i = 0; i < 200 && ((await call('get_job', { job_id: job.job_id })).recorded_seconds ?? 0) < 5; i++) await sleep(50);
  const unloaded = pactl('unload-module', module);
  assert.equal(unloaded.status, 0, unloaded.stderr);
  const done = await finished(job.job_id);
  const said = JSON.stringify(done);
  assert.ok(done.duration >= 4.5 && done.duration <= 6.5, said);
  const incomplete = done.incomplete ?? '';
  assert.equal(incomplete, `The microphone “${description}” went away.`, said);
  assert.ok(!incomplete.includes('flapmic') && !/Entity|killed/.test(incomplete), `the server's words: ${said}`);
  // Sentences end with a full stop, and each starts after one.
  for (const sentence of incomplete.split(/(?<=\.) /)) assert.match(sentence, /^[A-Z].*\.$/, said);
  assert.match(done.message, /^Recorded \d+\.\d s and added it to the timeline\.$/, said);
  assert.ok(done.microphone_file, said);
  const microphone = keptSeconds(onDisk(done.microphone_file), 'a:0');
  assert.ok(microphone >= done.duration - 0.5, `the microphone's sound up to its end is kept: ${microphone} s of ${done.duration} s`);
  console.log(`went away: ${done.message} ${incomplete}`);
  module = loadMicrophone();
});
process.exit(0);
