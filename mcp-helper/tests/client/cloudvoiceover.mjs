// A cloud voice-over as an agent meets it, through the official MCP SDK client → orvik-mcp → the
// running application → the cloud service's stand-in (its voice jobs speak their prompts with
// espeak-ng and report their character timing). In ask mode three lines with a cloud voice and
// subtitles end their first job "needs_confirmation" with a token and nothing paid; the resume
// with generate_missing and that token pays, get_job follows it to done, and three clips lie on a
// new audio lane with their cues, gone again after one undo. The detail names the service's jobs
// and the submission keys, which jq finds in the recovery record. Then the application is killed
// (SIGKILL) and restarted at each point of the insertion: the record is brought to the state of
// that point with jq, since a kill cannot be timed between two writes of one main-thread step.
// Two resumes of one record, also through a symbolic link, give one job; Orvik quits within 3 s
// while a voice-over's poll waits at the service, and cancels nothing there; after the relaunch
// the day counts that batch's billed charge alone, the batches never sent given back.
// With --shots (under scripts/with-window-manager) the application's windows are on an X server:
// the timeline with the voice-over lane and its subtitles is kept as a PNG below
// TAVLEN_SHOTS/voiceover (else in the sandbox); a second project's voice-over is slowed by the
// stand-in and the cloud task panel shows its row, kept too; the user then closes that project's
// window between two batches, and the voice-over still lands in the project, which the AI keeps.
// Usage: node cloudvoiceover.mjs /path/to/orvik-mcp /path/to/orvik [--shots]
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, statSync, symlinkSync } from 'node:fs';
import { basename, dirname, join } from 'node:path';
import { startStandInFor, storeKeyFile } from './pellamstandin.mjs';
import { makeSandbox, running } from './sandbox.mjs';
import { clientSession, clipsAdded, ffmpeg, run, text } from './session.mjs';

const [helper, app, flag] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node cloudvoiceover.mjs /path/to/orvik-mcp /path/to/orvik [--shots]');
const shots = flag === '--shots';
if (shots) assert.ok(process.env.DISPLAY, 'run --shots under scripts/with-window-manager');

const judges = ['espeak-ng', 'ffmpeg', 'ffprobe', 'jq'].concat(shots ? ['xdotool', 'wmctrl', 'import', 'convert', 'tesseract'] : []);
const missing = judges.filter((tool) => spawnSync('sh', ['-c', `command -v ${tool}`]).status !== 0);
if (missing.length) {
  if (process.env.CI === 'true') assert.fail(`missing judges: ${missing.join(', ')}`);
  console.log(`skipped: missing ${missing.join(', ')}`);
  process.exit(77);
}

const key = 'pk_test_cloud_voiceover_0123456789';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const sandbox = makeSandbox(app, 'orvik-cloud-voiceover-sdk-', { ownHome: true, media: true, logsApp: true });
const { media, env } = sandbox;
if (shots) {
  env.QT_QPA_PLATFORM = 'xcb';
  env.DISPLAY = process.env.DISPLAY;
  if (process.env.XAUTHORITY) env.XAUTHORITY = process.env.XAUTHORITY;
}
ffmpeg('-f', 'lavfi', '-i', 'color=c=0x203040:s=1280x720:r=24:d=12', '-c:v', 'libx264', '-preset', 'ultrafast',
  '-pix_fmt', 'yuv420p', join(media, 'backdrop.mp4'));
storeKeyFile(env, key);
const { standIn, control, received } = await startStandInFor(sandbox, key);
// Its preset voices report their character timing, from which the subtitles are timed.
control({ poll_after_seconds: 0.05, voice_alignment: true });
const voiceJobs = () => received('?method=POST&path=/api/orvik/v1/jobs');

const lines = ['Open the window slowly', 'The garden looks green today', 'We will walk to the river'];
const args = { lines: lines.map((t) => ({ text: t })), voice: 'Rachel', subtitles: true };

// ---- judges ----
// jq on a file: its answer read as JSON.
const jq = (filter, file, ...options) => JSON.parse(run('jq', ['-c', ...options, filter, file], { encoding: 'utf8' }));
// jq rewrites the record in place, as a kill at that point would have left it.
function rewriteRecord(file, filter) {
  const changed = run('jq', ['-S', filter, file], { encoding: 'utf8' });
  const temporary = `${file}.jq`;
  run('sh', ['-c', 'cat > "$1" && mv "$1" "$2"', 'sh', temporary, file], { input: changed });
}
const sha = (file) => createHash('sha256').update(readFileSync(file)).digest('hex');
const probe = (file) => JSON.parse(run('ffprobe', ['-v', 'error', '-show_streams', '-show_format', '-of', 'json', file],
  { encoding: 'utf8' }));
const onDisk = (file) => (file.startsWith('/') ? file : join(media, file));
const round3 = (x) => Math.round(x * 1000) / 1000;

// The processes now running, for the kill and the check that no child outlived the application.
function children(parent) {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try { stat = readFileSync(`/proc/${entry}/stat`, 'utf8'); } catch { continue; }
    const rest = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    if (Number(rest[1]) === parent && rest[0] !== 'Z') found.push(Number(entry));
  }
  return found;
}
const alive = running;
const appPid = () => Number(readFileSync(sandbox.pidFile, 'utf8').trim());
async function killApplication() {
  const pid = appPid();
  const kids = children(pid);
  process.kill(pid, 'SIGKILL');
  for (let i = 0; i < 100 && (alive(pid) || kids.some(alive)); i++) await sleep(20);
  assert.ok(!alive(pid), 'the application outlived SIGKILL');
  assert.deepEqual(kids.filter(alive), [], 'a child process outlived the killed application');
}

// Every session but the last keeps the sandbox: its application is killed, not stopped.
const kept = { ...sandbox, folder: undefined };
// The day's spend before the voice-over a quit interrupts, and its jobs at the service then.
let spentBeforeSlow;
let leftJobs = [];

// The calls one session makes, on its client.
function calls(session) {
  const { ok, call } = session;
  // The job once it has ended (any end).
  const ended = async (jobID) => {
    for (let look = 0; look < 60; look++) {
      const job = await ok('get_job', { job_id: jobID, wait_seconds: 10 });
      if (job.status !== 'running' && job.status !== 'queued') return job;
    }
    assert.fail(`${jobID} did not end`);
  };
  const resume = (file, more = {}) => ok('add_voiceover', { resume: file, ...more });
  const voiceLane = async () => (await ok('get_timeline')).tracks.filter((t) => t.kind === 'audio' && t.clips.length);
  const cues = async () => (await ok('get_subtitles')).original.lines ?? [];
  return { ok, call, ended, resume, voiceLane, cues };
}

// The ask-mode road of one voice-over in the session's project: asked, paid with the token; the
// started resume's answer and the record's path.
async function askedAndPaid(session, projectArgs = {}) {
  const { ok, ended, resume } = calls(session);
  const spent = (await ok('get_settings', { section: 'pellam' })).sections.pellam.spent_today;
  const submittedBefore = voiceJobs().length;
  const first = await ok('add_voiceover', { ...args, ...projectArgs });
  assert.equal(first.status, 'started', JSON.stringify(first));
  assert.match(first.job_id, /^voiceover-\d+$/);
  assert.equal(first.provider, 'Pellam');
  assert.match(first.recovery_file, /Voiceovers\/Voiceover-[0-9A-F-]{36}\.recovery\/voiceover-recovery\.json$/,
    first.recovery_file);
  const asked = await ended(first.job_id);
  assert.equal(asked.status, 'needs_confirmation', JSON.stringify(asked));
  assert.match(asked.confirm_token, /^[a-z2-9]{6}$/, JSON.stringify(asked));
  assert.match(asked.question, /3 lines/, asked.question);
  assert.match(asked.question, /credits/, asked.question);
  assert.match(asked.next_step, /confirm_token/, asked.next_step);
  // Nothing paid, reserved or sent before the user agreed.
  assert.equal(voiceJobs().length, submittedBefore, 'a question submits nothing');
  assert.equal((await ok('get_settings', { section: 'pellam' })).sections.pellam.spent_today, spent,
    'a question reserves nothing');
  const file = onDisk(first.recovery_file);
  assert.deepEqual(jq('[.batches[] | .submitted]', file), [false, false, false], 'one batch a line, none submitted');
  const started = await resume(first.recovery_file, { generate_missing: true, confirm_token: asked.confirm_token,
    ...projectArgs });
  assert.equal(started.status, 'started', JSON.stringify(started));
  assert.notEqual(started.job_id, first.job_id);
  return { started, file, recoveryFile: first.recovery_file };
}

// The three clips of the record on the timeline, in line order, with their cues.
async function judgeInserted(session, file) {
  const { voiceLane, cues } = calls(session);
  const lanes = await voiceLane();
  assert.equal(lanes.length, 1, JSON.stringify(lanes));
  const clips = lanes[0].clips;
  assert.equal(clips.length, 3, JSON.stringify(clips));
  // The clips are the record's landing ids (short ids are their lower-case prefixes).
  const landing = jq('.landingIDs', file).map((id) => id.toLowerCase());
  assert.equal(landing.length, 3);
  clips.forEach((c, i) => assert.ok(landing[i].startsWith(c.id), `clip ${c.id} is not landing id ${landing[i]}`));
  for (let i = 1; i < 3; i++)
    assert.ok(Math.abs(clips[i].start - (clips[i - 1].end + 0.3)) <= 0.0011, JSON.stringify(clips));
  const said = await cues();
  assert.ok(said.length >= 3, JSON.stringify(said));
  assert.equal(said.map((c) => c.text).join(' '), lines.join(' '), 'the cues say the lines');
  for (const cue of said)
    assert.ok(clips.some((c) => cue.start >= c.start - 0.001 && cue.end <= c.end + 0.001), `cue outside its clip: ${JSON.stringify(cue)}`);
  return clips;
}

try {
  // ---- 1. the agent's road ----
  let recoveryFile;
  let file;
  let projectPath;
  let voiceFiles;
  {
    const session = clientSession(helper, kept, 'orvik-cloud-voiceover-road');
    await session.run(async () => {
      const { ok, ended, cues, voiceLane } = calls(session);
      await ok('open_folder', { path: media });
      const made = await ok('new_project', { name: 'Narration' });
      projectPath = made.created ?? made.path;
      assert.ok(projectPath && existsSync(projectPath), JSON.stringify(made));
      await clipsAdded(session.call, { clips: [{ file: 'backdrop.mp4' }] });
      assert.equal((await ok('get_settings', { section: 'ai' })).sections.ai.ai_access_mode, 'ask_for_approval');

      const road = await askedAndPaid(session);
      ({ recoveryFile, file } = road);
      const done = await ended(road.started.job_id);
      assert.equal(done.status, 'done', JSON.stringify(done));
      // The layered detail: the service's job of every batch, the batch counts and the keys.
      assert.equal(done.batch_count, 3, JSON.stringify(done));
      assert.equal(done.batch_index, 3, JSON.stringify(done));
      assert.equal(done.pellam_job_ids.length, 3, JSON.stringify(done));
      assert.equal(new Set(done.pellam_job_ids).size, 3);
      assert.deepEqual(done.submission_keys, jq('[.plan.batches[].request.idempotencyKey]', file), JSON.stringify(done));
      assert.deepEqual(done.pellam_job_ids, jq('[.batches[].serverID]', file));
      assert.equal(voiceJobs().length, 3, 'one submission a batch');
      // What the record says now: every line's output, the landing ids and the insertion.
      assert.deepEqual(jq('.outputs | keys | map(tonumber) | sort', file), [0, 1, 2]);
      assert.equal(jq('.landingIDs | length', file), 3);
      assert.equal(jq('.applied != null', file), true);
      assert.equal(statSync(file).mode & 0o777, 0o600, 'the record is the user\'s alone');

      const clips = await judgeInserted(session, file);
      voiceFiles = jq('[.outputs[] | .url]', file).map((u) => decodeURIComponent(u.replace(/^file:\/\//, '')));
      for (const voice of voiceFiles) {
        const stream = probe(voice).streams[0];
        assert.deepEqual([stream.codec_name, stream.channels], ['aac', 1], voice);
      }
      console.log(`road: ${clips.map((c) => `${c.id} ${c.start}-${c.end}`).join(', ')}`);
      if (shots) await timelineShot(session);

      // The round's undo takes the three clips and their cues away in one step.
      assert.equal((await ok('undo', {})).undone_steps, 1);
      assert.deepEqual(await voiceLane(), []);
      assert.deepEqual(await cues(), []);
      for (const voice of voiceFiles) assert.ok(existsSync(voice), `undo kept ${voice}`);
      await ok('save_project', {});

      // ---- 2. killed between the landing ids' save and the insertion ----
      await killApplication();
    });
  }
  // The record as that kill leaves it: landing ids saved, no insertion recorded.
  rewriteRecord(file, 'del(.applied)');
  const landing = jq('.landingIDs', file);
  {
    const session = clientSession(helper, kept, 'orvik-cloud-voiceover-insert-once');
    await session.run(async () => {
      const { ok, ended, resume } = calls(session);
      await ok('open_folder', { path: media });
      await ok('open_project', { path: projectPath });
      const job = await ended((await resume(recoveryFile)).job_id);
      assert.equal(job.status, 'done', JSON.stringify(job));
      await judgeInserted(session, file);
      assert.deepEqual(jq('.landingIDs', file), landing, 'the same ids again');
      assert.equal(jq('.applied != null', file), true);
      assert.equal(voiceJobs().length, 3, 'nothing was generated again');
      // Resumed once more: already inserted, nothing added.
      const again = await ended((await resume(recoveryFile)).job_id);
      assert.equal(again.status, 'done');
      assert.equal(again.message, 'This voiceover was already inserted; no audio or subtitles were added again.');
      assert.equal((await judgeInserted(session, file)).length, 3);
      await ok('save_project', {});
      // ---- 3. killed after the insertion, before `applied` was saved ----
      await killApplication();
    });
  }
  rewriteRecord(file, 'del(.applied)');
  {
    const session = clientSession(helper, kept, 'orvik-cloud-voiceover-found');
    await session.run(async () => {
      const { ok, ended, resume, voiceLane } = calls(session);
      await ok('open_folder', { path: media });
      await ok('open_project', { path: projectPath });
      const job = await ended((await resume(recoveryFile)).job_id);
      assert.equal(job.status, 'done', JSON.stringify(job));
      assert.equal(job.message, 'The saved insertion is already on the timeline; nothing was added again.');
      await judgeInserted(session, file);

      // ---- 4. one clip deleted: the resume refuses ----
      const clips = (await voiceLane())[0].clips;
      await ok('delete_items', { ids: [clips[1].id] });
      await ok('save_project', {});
      await killApplication();
    });
  }
  rewriteRecord(file, 'del(.applied)');
  {
    const session = clientSession(helper, kept, 'orvik-cloud-voiceover-refused');
    await session.run(async () => {
      const { ok, ended, resume, voiceLane } = calls(session);
      await ok('open_folder', { path: media });
      await ok('open_project', { path: projectPath });
      const before = JSON.stringify(await voiceLane());
      const sums = voiceFiles.map(sha);
      const job = await ended((await resume(recoveryFile)).job_id);
      assert.equal(job.status, 'failed', JSON.stringify(job));
      assert.equal(job.message, 'Some clips from this voiceover are already present. No audio or subtitles were '
        + 'duplicated; keep the existing insertion and inspect the timeline.');
      assert.equal(JSON.stringify(await voiceLane()), before, 'the timeline is as it was');
      assert.deepEqual(voiceFiles.map(sha), sums, 'the voice files are as they were');
      assert.deepEqual(jq('.landingIDs', file), landing);
      assert.equal(jq('.applied', file), null);

      // ---- 5. resumes of one record: one job, also through a symbolic link ----
      // A new voice-over of its own: its three batches keep it at work for several seconds (the
      // service is polled every 2 s at the least).
      const { started, recoveryFile: second } = await askedAndPaid(session);
      const twice = await resume(second);
      assert.deepEqual([twice.status, twice.job_id], ['started', started.job_id], JSON.stringify(twice));
      const link = join(media, 'linked.recovery');
      symlinkSync(dirname(onDisk(second)), link);
      const linked = await resume(join(link, basename(second)));
      assert.deepEqual([linked.status, linked.job_id], ['started', started.job_id], JSON.stringify(linked));
      assert.equal(linked.recovery_file, twice.recovery_file, 'the link leads to the same record');
      const done = await ended(started.job_id);
      assert.equal(done.status, 'done', JSON.stringify(done));
      if (shots) await panelAndClose(session);

      // ---- 6. Orvik quits while a voice-over waits for the service ----
      // Its run stops with the application, which ends within 3 s with a poll held at the
      // service, cancels nothing there and leaves no child behind.
      control({ running_polls: 100 });
      spentBeforeSlow = (await ok('get_settings', { section: 'pellam' })).sections.pellam.spent_today;
      const slow = (await askedAndPaid(session)).started;
      for (let look = 0; look < 100; look++) {
        leftJobs = (await ok('get_job', { job_id: slow.job_id })).pellam_job_ids ?? [];
        if (leftJobs.length >= 1) break;
        await sleep(100);
      }
      assert.equal(leftJobs.length, 1, `one batch at the service (${JSON.stringify(leftJobs)})`);
      const cancels = () => received('?method=POST').filter((r) => r.path.endsWith('/cancel'));
      const cancelsBefore = cancels().length;
      const polls = () => received('?method=GET').filter((r) => /\/jobs\/[^/]+$/.test(r.path)).length;
      const pollsBefore = polls();
      control({ rules: [{ path: 'jobs/*', method: 'GET', delay_ms: 20000 }] });
      for (let look = 0; look < 100 && polls() === pollsBefore; look++) await sleep(50);
      assert.ok(polls() > pollsBefore, 'a poll reached the service');
      const pid = appPid();
      const kids = children(pid);
      process.kill(pid, 'SIGTERM');
      const asked = Date.now();
      while ((alive(pid) || kids.some(alive)) && Date.now() - asked < 10000) await sleep(50);
      const took = Date.now() - asked;
      assert.ok(!alive(pid), 'Orvik did not quit within 10 s while a voice-over ran');
      assert.ok(took <= 3000, `the quit took ${took} ms with a poll in flight`);
      assert.deepEqual(kids.filter(alive), [], 'a child process outlived Orvik');
      assert.equal(cancels().length, cancelsBefore, 'the quit cancelled nothing at the service');
      console.log(`quit with a voice-over at work: ${took} ms`);
      control({ rules: [] });
      control({ running_polls: null });
    });
  }
  {
    // ---- 7. The next launch settles what the quit left ----
    // The batch at the service ends there, billed 0.5 credits; the batches never sent hold
    // nothing any more: the day counts the billed charge alone.
    control({ job_set: { id: leftJobs[0], status: 'done',
      billing_script: [{ status: 'charged', credits_charged: 0.5 }] } });
    const session = clientSession(helper, kept, 'orvik-cloud-voiceover-after-quit');
    await session.run(async () => {
      let spent;
      for (let look = 0; look < 100; look++) {
        spent = (await session.ok('get_settings', { section: 'pellam' })).sections.pellam.spent_today;
        if (Math.abs(spent - (spentBeforeSlow + 0.5)) < 1e-6) break;
        await sleep(50);
      }
      assert.ok(Math.abs(spent - (spentBeforeSlow + 0.5)) < 1e-6,
        `the day counts the left batch's billed charge alone (${spentBeforeSlow} before, ${spent} after)`);
    });
  }
} finally {
  standIn.kill('SIGTERM');
  if (existsSync(sandbox.folder)) rmSync(sandbox.folder, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
}
console.log('cloud voice-over: the agent\'s road passed');

// ---- under an X server ----
// The windows of Orvik on the screen, the newest last.
function windowsOf() {
  return spawnSync('xdotool', ['search', '--onlyvisible', '--class', 'orvik'], { encoding: 'utf8' })
    .stdout.split('\n').filter(Boolean);
}
function shotFolder() {
  const folder = process.env.TAVLEN_SHOTS ? join(process.env.TAVLEN_SHOTS, 'voiceover') : join(sandbox.folder, 'shots');
  mkdirSync(folder, { recursive: true });
  return folder;
}
async function frontWindow(index = -1) {
  let window;
  for (let i = 0; i < 100 && !window; i++) {
    window = windowsOf().at(index);
    if (!window) await sleep(200);
  }
  assert.ok(window, 'no window of Orvik is on the screen');
  spawnSync('xdotool', ['windowactivate', '--sync', window], { timeout: 5000 });
  spawnSync('wmctrl', ['-i', '-r', window, '-b', 'add,maximized_vert,maximized_horz']);
  return window;
}

// The timeline with the voice-over lane, the playhead inside the first line so that its cue
// shows on the picture.
async function timelineShot(session) {
  const { ok, voiceLane } = calls(session);
  const window = await frontWindow();
  await ok('seek', { time: (await voiceLane())[0].clips[0].start + 0.8 });
  // Zoomed in (Ctrl and the wheel over the lanes) so that the clips show their names.
  const geometry = run('xdotool', ['getwindowgeometry', '--shell', window], { encoding: 'utf8' });
  const value = (key) => Number(geometry.match(new RegExp(`${key}=(\\d+)`))[1]);
  run('xdotool', ['mousemove', String(value('X') + 140), String(value('Y') + Math.round(value('HEIGHT') * 0.8))]);
  run('xdotool', ['keydown', 'ctrl', 'click', '--repeat', '8', '--delay', '60', '4', 'keyup', 'ctrl']);
  // The pointer rests off the lanes (over them the preview follows it) where it shows no help.
  run('xdotool', ['mousemove', String(value('X') + value('WIDTH') - 120), String(value('Y') + Math.round(value('HEIGHT') * 0.4))]);
  // The thumbnails and the waveform are drawn in the background.
  await sleep(4000);
  const file = join(shotFolder(), 'voiceover-timeline.png');
  run('import', ['-window', 'root', file]);
  assert.ok(statSync(file).size > 10000, 'a screenshot with something on it');
  console.log(`screenshot: ${file}`);
}

// The toolbar's row of a maximized window (below openbox's title and the menu bar), its right
// half, where the cloud task button sits, as a picture and its place on the screen.
function toolbarStrip(name) {
  const whole = join(sandbox.folder, `${name}-screen.png`);
  const strip = join(sandbox.folder, `${name}.png`);
  run('import', ['-window', 'root', whole]);
  const [width] = run('identify', ['-format', '%w %h', whole], { encoding: 'utf8' }).split(' ').map(Number);
  const box = { x: Math.round(width / 2), y: 34 };
  run('convert', [whole, '-crop', `${width - box.x}x44+${box.x}+${box.y}`, '+repage', strip]);
  return { strip, box };
}

// A second project in a window of its own, its voice-over slowed by the stand-in: the task's row
// in the cloud task panel. Then the user closes that window between two batches: a project the AI
// works on stays open without a window, so the voice-over still lands in it.
async function panelAndClose(session) {
  const { ok, ended } = calls(session);
  const other = await ok('new_project', { name: 'Narration', version: 'closing' });
  await clipsAdded(session.call, { project: other.project, clips: [{ file: 'backdrop.mp4' }] });
  const window = await frontWindow();
  await sleep(1500);
  const before = toolbarStrip('toolbar-before');
  control({ running_polls: 6 });
  const { started } = await askedAndPaid(session, { project: other.project });
  for (let look = 0; look < 100; look++) {
    const job = await ok('get_job', { job_id: started.job_id });
    // Past the service's queue: the row shows the task at work.
    if ((job.pellam_job_ids ?? []).length >= 1 && job.phase && job.phase !== 'queued') break;
    await sleep(100);
  }
  await sleep(1500);
  // The cloud task button is what changed on the toolbar since the task started.
  const after = toolbarStrip('toolbar-after');
  const changed = run('convert', [before.strip, after.strip, '-compose', 'difference', '-composite', '-colorspace', 'Gray',
    '-threshold', '10%', '-format', '%@', 'info:'], { encoding: 'utf8' }).trim();
  const [, w, h, cx, cy] = changed.match(/^(\d+)x(\d+)\+(\d+)\+(\d+)$/).map(Number);
  assert.ok(w > 4 && w < 200 && h < 60, `the toolbar changed at ${changed}`);
  run('xdotool', ['mousemove', String(after.box.x + cx + w / 2), String(after.box.y + cy + h / 2)]);
  await sleep(200);
  run('xdotool', ['click', '1']);
  await sleep(1500);
  const panel = join(shotFolder(), 'voiceover-task-panel.png');
  run('import', ['-window', 'root', panel]);
  console.log(`screenshot: ${panel}`);
  // Tesseract reads the task's row where a person sees it.
  const large = join(sandbox.folder, 'panel-large.png');
  // The panel hangs below the toolbar's right end.
  const [width, height] = run('identify', ['-format', '%w %h', panel], { encoding: 'utf8' }).split(' ').map(Number);
  const crop = `${Math.round(width * 0.31)}x${Math.round(height * 0.34)}+${Math.round(width * 0.69)}+${Math.round(height * 0.067)}`;
  run('convert', [panel, '-crop', crop, '+repage', '-colorspace', 'Gray', '-resize', '300%', large]);
  const read = run('tesseract', [large, '-', '--psm', '11'], { encoding: 'utf8' });
  for (const word of ['Voiceover', 'Pellam', 'Narration']) assert.ok(read.includes(word), `the panel shows no ${word}: ${read}`);

  spawnSync('xdotool', ['key', 'Escape']);
  await sleep(300);
  spawnSync('wmctrl', ['-i', '-c', window]);
  await sleep(800);
  assert.ok(!windowsOf().includes(window), 'the window closed');
  control({ running_polls: null });
  const done = await ended(started.job_id);
  assert.equal(done.status, 'done', JSON.stringify(done));
  const lanes = (await ok('get_timeline', { project: other.project })).tracks.filter((t) => t.kind === 'audio' && t.clips.length);
  assert.deepEqual(lanes.map((t) => t.clips.length), [3], JSON.stringify(lanes));
}
