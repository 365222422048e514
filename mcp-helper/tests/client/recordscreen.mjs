// record_screen as an agent uses it, through the official MCP SDK client → orvik-mcp → the running
// application on an X server with a window manager, an xterm open beside it. get_status lists the
// displays as `xrandr --listmonitors` and the xterm as `wmctrl -l -G` see them; a timed recording
// of the xterm ends by itself, lands on the timeline as one undo step and is a movie of that
// length by ffprobe; a second start names the running job, a drag start tells the user what to
// do, stops end both. A recording cut short by SIGKILL is found at the next launch: discarding
// it asks first and then puts its files in the Trash (trash-list), keeping one settles its file
// under its final name.
// Usage (under scripts/with-window-manager): node recordscreen.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { isAbsolute, join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, payload, run, text } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node recordscreen.mjs /path/to/orvik-mcp /path/to/orvik');
assert.ok(process.env.DISPLAY, 'run under scripts/with-window-manager');
for (const tool of ['xterm', 'wmctrl', 'xrandr', 'ffprobe', 'trash-list']) {
  if (spawnSync('sh', ['-c', `command -v ${tool}`]).status !== 0) {
    console.error(`${tool} is missing (scripts/install-deps installs it)`);
    process.exit(process.env.CI === 'true' ? 1 : 77);
  }
}

const sandbox = makeSandbox(app, 'orvik-recordscreen-sdk-', { logsApp: true, ownHome: true, media: true });
const { folder, env, media, pidFile } = sandbox;
env.QT_QPA_PLATFORM = 'xcb';
env.DISPLAY = process.env.DISPLAY;
if (process.env.XAUTHORITY) env.XAUTHORITY = process.env.XAUTHORITY;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const lines = (command, args, options = {}) => String(run(command, args, { encoding: 'utf8', ...options })).split('\n');

// A clock in the xterm keeps its picture changing while it is recorded.
const xterm = spawn('xterm', ['-geometry', '80x24+40+40', '-e', 'sh', '-c', 'while :; do date +%T.%N; sleep 0.1; done'],
  { stdio: 'ignore' });
process.on('exit', () => { try { xterm.kill('SIGKILL'); } catch {} });

// wmctrl -l -G: id, desktop, x, y, width, height, host, title.
function xtermWindow() {
  for (const line of lines('wmctrl', ['-l', '-G', '-x'])) {
    const f = line.trim().split(/\s+/);
    if (f.length >= 8 && /^xterm\./i.test(f[6])) return { id: String(Number.parseInt(f[0], 16)), width: Number(f[4]), height: Number(f[5]) };
  }
  return undefined;
}
// xrandr --listmonitors: " 0: +*screen 1680/444x1050/277+0+0  screen", the star on the primary
// one; without a primary monitor the first is the main display.
function monitors() {
  const found = lines('xrandr', ['--listmonitors']).map((line) => line.match(/^\s*\d+:\s+\+?(\*?)\S+\s+(\d+)\/\d+x(\d+)\/\d+[+-]\d+[+-]\d+\s+(\S+)/))
    .filter(Boolean).map((m) => ({ name: m[4], size: `${m[2]}×${m[3]}`, pixels: `${m[2]}×${m[3]}`, main: m[1] === '*' }));
  if (found.length && !found.some((m) => m.main)) found[0].main = true;
  return found;
}
// A path as the answers show it, on disk.
const onDisk = (shown) => (isAbsolute(shown) ? shown : shown.startsWith('~/') ? join(folder, shown.slice(2)) : join(media, shown));
function probe(file) {
  const info = JSON.parse(run('ffprobe', ['-v', 'error', '-show_format', '-show_streams', '-of', 'json', file], { encoding: 'utf8' }));
  const video = info.streams.find((s) => s.codec_type === 'video');
  assert.ok(video, `${file} has no video stream: ${JSON.stringify(info.streams)}`);
  return { video, duration: Number(info.format.duration) };
}

const { ok: call, call: raw, refused, finished, run: runChecks } = clientSession(helper, sandbox, 'orvik-recordscreen-test');
const record = (args) => call('record_screen', { countdown: 0, ...args });
const recorder = async (screen = false) => (await call('get_status', screen ? { screen: true } : {})).screen_recording;
const clipIDs = async () => (await call('get_timeline')).tracks.flatMap((t) => t.clips.map((c) => c.id));

let projectFile;
// Kills the application while it records (the sandbox notes its process id) and waits until the
// helper has started it again for the next call, which opens the folder again (the project
// opens only once the recording is settled); the recorder's status then.
async function killedWhileRecording() {
  const job = await record({ action: 'start', source: 'window', window: 'xterm' });
  assert.equal(job.status, 'running', JSON.stringify(job));
  for (let i = 0; i < 100 && ((await call('get_job', { job_id: job.job_id })).recorded_seconds ?? 0) < 3; i++) await sleep(100);
  const pid = Number(readFileSync(pidFile, 'utf8').trim());
  process.kill(pid, 'SIGKILL');
  for (let i = 0; i < 100; i++) {
    try { process.kill(pid, 0); } catch { break; }
    await sleep(50);
  }
  for (let tries = 0; tries < 60; tries++) {
    const result = await raw('get_status', {});
    if (!result.isError) break;
    assert.ok(tries < 59, 'the application did not come back after SIGKILL');
    await sleep(500);
  }
  await call('open_folder', { path: media });
  return { file: job.file, status: await recorder() };
}

try {
  await runChecks(async () => {
    await call('open_folder', { path: media });
    projectFile = (await call('new_project', { name: 'Recordings' })).created;
    let window;
    for (let i = 0; i < 100 && !window; i++) { window = xtermWindow(); if (!window) await sleep(100); }
    assert.ok(window, 'the xterm did not appear in wmctrl -l');

    // The sources record_screen can name.
    const listed = await recorder(true);
    assert.equal(listed.state, 'idle');
    assert.equal(listed.permission, 'granted');
    const screens = monitors();
    assert.ok(screens.length > 0);
    assert.deepEqual(listed.displays.map(({ name, size, pixels, main }) => ({ name, size, pixels, main })).sort((a, b) => a.name.localeCompare(b.name)),
      screens.sort((a, b) => a.name.localeCompare(b.name)));
    assert.deepEqual(listed.displays.map((d) => d.display), screens.map((_, i) => i + 1));
    assert.ok(Array.isArray(listed.windows), JSON.stringify(listed.windows));
    const entry = listed.windows.find((w) => w.window === window.id);
    assert.ok(entry, `xterm ${window.id} not among ${JSON.stringify(listed.windows)}`);
    assert.equal(entry.app, 'XTerm');
    assert.equal(entry.size, `${window.width}×${window.height}`);

    // A timed recording of the xterm ends by itself and lands as one undo step.
    const before = await clipIDs();
    const started = await record({ action: 'start', source: 'window', window: 'xterm', duration: 3 });
    assert.equal(started.status, 'running', JSON.stringify(started));
    assert.match(started.job_id, /^screen_recording-\d+$/);
    assert.equal(started.kind, 'screen_recording');
    assert.ok(started.file?.endsWith('.mov'), JSON.stringify(started));
    assert.match(started.next_step, /^It is recording now\. Do what should be recorded, then call record_screen action=stop/);
    const running = await recorder();
    assert.equal(running.state, 'recording');
    assert.equal(running.job_id, started.job_id);
    assert.equal(typeof running.recorded_seconds, 'number', JSON.stringify(running));
    const live = await call('get_job', { job_id: started.job_id });
    assert.deepEqual([live.state, live.stops_after_seconds, live.source], ['recording', 3, started.source], JSON.stringify(live));
    const done = await finished(started.job_id);
    assert.equal(done.file, started.file);
    assert.equal(done.added_to_timeline, true);
    assert.match(done.message, /^Recorded \d+\.\d s and added it to the timeline\.$/);
    assert.ok(Array.isArray(done.clip_ids) && done.clip_ids.length >= 1, JSON.stringify(done));
    assert.match(done.next_step, /^It is on the timeline \(clip_ids: the video at the end of V1; one undo step\)\. /);
    assert.equal((await recorder()).job_id, undefined);
    const movie = onDisk(done.file);
    assert.ok(existsSync(movie), `${movie} is not on disk`);
    const { video, duration } = probe(movie);
    assert.ok(Math.abs(duration - 3) <= 0.5, `the recording lasts ${duration} s`);
    assert.ok(Math.abs(done.duration - duration) <= 0.5, `answered ${done.duration} s, ffprobe ${duration} s`);
    assert.ok(Math.abs(video.width - window.width) <= 1 && Math.abs(video.height - window.height) <= 1,
      `${video.width}×${video.height} for a window of ${window.width}×${window.height}`);
    const added = await clipIDs();
    for (const id of done.clip_ids) assert.ok(added.includes(id), `${id} not on the timeline ${added}`);
    await call('undo');
    assert.deepEqual(await clipIDs(), before);

    // Two clients, each with its own project, start a timed recording at the same moment: one is
    // refused, and the other still ends at its length (before, the refused start left the first
    // recording running for good).
    const other = clientSession(helper, { ...sandbox, folder: undefined, pidFile: undefined }, 'orvik-recordscreen-other');
    await other.run(async () => {
      await other.ok('open_folder', { path: media });
      await other.ok('new_project', { name: 'Other recordings' });
      const timed = { action: 'start', source: 'window', window: 'xterm', duration: 3, countdown: 0, add_to_timeline: false };
      const answers = await Promise.all([raw('record_screen', timed), other.call('record_screen', timed)]);
      const refusedAnswers = answers.filter((a) => a.isError);
      assert.equal(refusedAnswers.length, 1, answers.map(text).join('\n'));
      assert.match(text(refusedAnswers[0]), /^(A screen recording is already running \(job screen_recording-\d+\)|Orvik became busy with another screen recording)/);
      const winner = answers.findIndex((a) => !a.isError);
      const job = payload(answers[winner]);
      assert.equal(job.status, 'running', JSON.stringify(job));
      const ended = await (winner === 0 ? finished : other.finished)(job.job_id);
      assert.equal(ended.added_to_timeline, false);
      const kept = probe(onDisk(ended.file));
      assert.ok(Math.abs(kept.duration - 3) <= 1 / 30 + 1e-3, `the recording lasts ${kept.duration} s, not 3 s`);
      assert.equal((await recorder()).state, 'idle');
    });

    // A second start while one runs names it; a stop ends it with the file only.
    const open = await record({ action: 'start', source: 'window', window: 'xterm', add_to_timeline: false });
    assert.equal(open.status, 'running', JSON.stringify(open));
    assert.equal(await refused('record_screen', { action: 'start', source: 'display', countdown: 0 }),
      `A screen recording is already running (job ${open.job_id}); stop it with record_screen action=stop first.`);
    await sleep(1000);
    const stopped = await record({ action: 'stop' });
    assert.equal(stopped.job_id, open.job_id);
    const kept = stopped.status === 'running' ? await finished(open.job_id) : stopped;
    assert.equal(kept.status, 'done', JSON.stringify(kept));
    assert.equal(kept.added_to_timeline, false);
    assert.equal(kept.next_step, 'Only the file was kept; add_clips it when you need it.');
    probe(onDisk(kept.file));
    assert.deepEqual(await clipIDs(), before);
    // With the recorder idle, a stop tells the last job's end again.
    const told = await record({ action: 'stop' });
    assert.deepEqual([told.job_id, told.status, told.file], [open.job_id, 'done', kept.file]);

    // A drag start waits for the user; a stop ends it before anything was recorded.
    const drag = await record({ action: 'start', source: 'drag' });
    assert.equal(drag.status, 'running', JSON.stringify(drag));
    assert.equal(drag.next_step, 'Tell the user: Ask the user to drag the area to record on the screen and press Record (Escape cancels). Then wait with get_job.');
    assert.equal((await recorder()).state, 'choosing_source');
    const dropped = await record({ action: 'stop' });
    assert.equal(dropped.job_id, drag.job_id);
    assert.equal(dropped.status, 'cancelled', JSON.stringify(dropped));
    assert.equal(dropped.message, 'Stopped before recording began; nothing was recorded.');
    assert.equal((await recorder()).state, 'idle');

    // Killed while recording: discarded after the user agrees, the leftovers in the Trash.
    const killed = await killedWhileRecording();
    const leftover = killed.status.leftover;
    assert.ok(leftover, JSON.stringify(killed.status));
    assert.equal(leftover.kind, 'unfinished_recording');
    assert.deepEqual(leftover.decisions, ['add', 'keep', 'discard']);
    assert.equal(leftover.saved, false);
    // The relaunched application has no folder opened, so it shows the full path.
    assert.equal(onDisk(leftover.file), onDisk(killed.file));
    assert.equal(leftover.next_step, 'Ask the user, then record_screen action=resolve decision=one of decisions.');
    const asked = await call('record_screen', { action: 'resolve', decision: 'discard' });
    assert.equal(asked.status, 'needs_confirmation', JSON.stringify(asked));
    assert.match(asked.confirm_token, /^[a-z2-9]{6}$/);
    assert.ok((await recorder()).leftover, 'a discard without consent settled the recording');
    const trashed = await call('record_screen', { action: 'resolve', decision: 'discard', confirm_token: asked.confirm_token });
    assert.equal(trashed.decision, 'discard', JSON.stringify(trashed));
    assert.ok(trashed.in_trash.length >= 1, JSON.stringify(trashed));
    assert.equal(trashed.note, 'The leftover files are in the Trash; the user can put them back. File changes are not undone by undo.');
    const trashEnv = { ...process.env, HOME: folder, XDG_DATA_HOME: env.XDG_DATA_HOME };
    const inTrash = lines('trash-list', [], { env: trashEnv }).filter(Boolean);
    assert.equal(inTrash.length, trashed.in_trash.length, inTrash.join('\n'));
    for (const place of trashed.in_trash) {
      assert.ok(existsSync(place), `${place} is not in the Trash`);
      const name = place.split('/').at(-1);
      assert.ok(inTrash.some((line) => line.endsWith(`/${name}`)), `trash-list does not list ${name}: ${inTrash.join('\n')}`);
    }
    assert.equal((await recorder()).leftover, undefined);
    assert.ok(!existsSync(onDisk(killed.file)), 'a discarded recording reached its final name');
    await call('open_project', { path: projectFile });

    // Killed again: kept, the file under its final name.
    const again = await killedWhileRecording();
    assert.equal(onDisk(again.status.leftover?.file ?? ''), onDisk(again.file), JSON.stringify(again.status));
    const keep = await call('record_screen', { action: 'resolve', decision: 'keep' });
    assert.equal(keep.decision, 'keep', JSON.stringify(keep));
    assert.equal(onDisk(keep.file), onDisk(again.file));
    assert.equal(keep.next_step, 'Only the file was kept (not on the timeline); add_clips it when you need it.');
    const survived = probe(onDisk(keep.file));
    assert.ok(survived.duration >= 1, `the kept recording lasts ${survived.duration} s`);
    assert.equal((await recorder()).leftover, undefined);
    await call('open_project', { path: projectFile });

    // Killed once more: the restart closed the session's project. The recording found at launch
    // goes on the main window's project, whatever the session had; its project opens meanwhile in
    // a window of its own, and naming that one is refused.
    const third = await killedWhileRecording();
    assert.ok(third.status.leftover, JSON.stringify(third.status));
    assert.match(await refused('get_timeline', {}),
      /^Not done: Orvik was restarted after your last call, .* To go on, call open_project with path /);
    const reopened = await call('open_project', { path: projectFile });
    assert.equal((await call('get_timeline', { project: reopened.project })).tracks.flatMap((t) => t.clips).length, 0);
    assert.match(await refused('record_screen', { action: 'resolve', decision: 'add', project: reopened.project }),
      /^Not added: a recording found at launch goes on the project in the main window, p1 .*\. Call record_screen action=resolve decision=add without project \(or with project="p1"\), or use keep and then add_clips the file to this project\.$/);
    const landed = await call('record_screen', { action: 'resolve', decision: 'add' });
    assert.equal(landed.decision, 'add', JSON.stringify(landed));
    assert.equal(landed.project, 'p1', JSON.stringify(landed));
    assert.ok(landed.clip_ids.length >= 1, JSON.stringify(landed));
    assert.equal(landed.next_step, 'It is on the timeline (one undo step); check it with look.');
    const inMain = async () => (await call('get_timeline', { project: 'p1' })).tracks.flatMap((t) => t.clips.map((c) => c.id));
    for (const id of landed.clip_ids) assert.ok((await inMain()).includes(id), `${id} not on the timeline ${await inMain()}`);
    assert.equal((await recorder()).leftover, undefined);
    await call('undo', { project: 'p1' });
    assert.deepEqual(await inMain(), []);
    console.log(`record_screen: ${duration.toFixed(2)} s of ${video.width}×${video.height}, ${trashed.in_trash.length} file(s) trashed, ${survived.duration.toFixed(2)} s kept`);
  });
} finally {
  // Its end hangs up the clock inside it.
  xterm.kill('SIGTERM');
}
console.log('record_screen: ok');
