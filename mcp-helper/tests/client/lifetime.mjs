// What outlives the application: the real Orvik, started by orvik-mcp in a sandbox, is killed
// (SIGKILL) while its ffmpeg exports a timeline, and again while one burns subtitles in and one
// compresses through the encode queues. Each time that very ffmpeg must be gone within a second
// (no ffmpeg re-parented to pid 1 is left), the burn-in's work folder must have been the user's
// alone, nothing may be under a queue output's final name (ffmpeg writes a temporary beside it),
// and after the restart the caches hold no work folder and no temporary, nor does the folder of
// the queue's outputs. The application itself, started detached by the helper, outlives the
// helper.
// Usage: node lifetime.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { existsSync, lstatSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { basename, dirname, join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, ffmpeg } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node lifetime.mjs /path/to/orvik-mcp /path/to/orvik');

const sandbox = makeSandbox(app, 'orvik-lifetime-sdk-', { logsApp: true, media: true });
const { media } = sandbox;
const cache = join(sandbox.env.XDG_CACHE_HOME, 'Tavlen');

// Long enough that both encodes are still at work when they are looked for.
const movie = join(media, 'movie.mp4');
ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=1280x720:rate=30:duration=40', '-f', 'lavfi', '-i',
  'sine=frequency=330:duration=40', '-pix_fmt', 'yuv420p', '-c:v', 'libx264', '-preset', 'ultrafast', '-c:a', 'aac',
  '-shortest', movie);
const subtitles = join(media, 'movie.srt');
writeFileSync(subtitles, '1\n00:00:00,500 --> 00:00:30,000\nWords that are the user\'s alone\n');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The processes now running (zombies are dead already), read from /proc.
function processes() {
  const out = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try { stat = readFileSync(`/proc/${entry}/stat`, 'utf8'); } catch { continue; }
    const close = stat.lastIndexOf(')');
    const name = stat.slice(stat.indexOf('(') + 1, close);
    const [state, ppid] = stat.slice(close + 2).split(' ');
    if (state !== 'Z' && state !== 'X') out.push({ pid: Number(entry), name, ppid: Number(ppid) });
  }
  return out;
}
const alive = (pid) => processes().some((p) => p.pid === pid);
const orphanedFFmpegs = () => processes().filter((p) => p.ppid === 1 && p.name === 'ffmpeg').map((p) => p.pid).sort();
const appPid = () => Number(readFileSync(sandbox.pidFile, 'utf8').trim());

// The application's ffmpeg child, once it has one.
async function ffmpegOf(parent) {
  for (let i = 0; i < 3000; ++i) {
    const child = processes().find((p) => p.ppid === parent && p.name === 'ffmpeg');
    if (child) return child.pid;
    assert.ok(alive(parent), 'the application ended before it started ffmpeg');
    await sleep(20);
  }
  assert.fail('the application started no ffmpeg within a minute');
}

// The ffmpeg children seen, so that one that outlived a failed check is ended with the run.
const seen = [];

// SIGKILL of the application; its ffmpeg must follow within a second.
async function killDuringEncode(what) {
  const parent = appPid();
  const child = await ffmpegOf(parent);
  seen.push(child);
  const orphansBefore = orphanedFFmpegs();
  process.kill(parent, 'SIGKILL');
  const killedAt = Date.now();
  while (alive(child) && Date.now() - killedAt < 1000) await sleep(10);
  assert.ok(!alive(child), `${what}: ffmpeg ${child} outlived the killed application by a second`);
  assert.deepEqual(orphanedFFmpegs(), orphansBefore, `${what}: an ffmpeg was left under pid 1`);
  console.log(`${what}: ffmpeg ${child} ended ${Date.now() - killedAt} ms after the application's SIGKILL`);
}

function workFolders(root) {
  if (!existsSync(root)) return [];
  return readdirSync(root).filter((name) => name.startsWith('Tavlen-'));
}
// The temporaries an encode of the queue writes beside its output, there while it runs.
function queueTemporaries(output) {
  const folder = dirname(output);
  if (!existsSync(folder)) return [];
  return readdirSync(folder).filter((name) => /^\.encoding-[0-9a-fA-F]{8}-/.test(name) && name.endsWith(`-${basename(output)}`));
}
// While the queue's ffmpeg writes, the output's final name holds nothing, its temporary is there;
// after the kill nothing is under that name either.
async function killDuringQueueEncode(what, output) {
  await ffmpegOf(appPid());
  for (let i = 0; i < 500 && queueTemporaries(output).length === 0; ++i) await sleep(20);
  assert.equal(queueTemporaries(output).length, 1, `${what}: ffmpeg writes a temporary beside ${output}`);
  assert.ok(!existsSync(output), `${what}: ${output} exists while ffmpeg still writes it`);
  await killDuringEncode(what);
  assert.ok(!existsSync(output), `${what}: the kill left ${output} under its final name`);
}

function temporaries(folder) {
  if (!existsSync(folder)) return [];
  const found = [];
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) found.push(...temporaries(path));
    else if (/^tmp-.*\.mov$|\.partial-/.test(entry.name)) found.push(path);
  }
  return found;
}

// The sessions before the last keep the sandbox: their application is killed, not stopped.
const kept = { ...sandbox, folder: undefined };
let burnedOutput;
let compressedOutput;

try {
  // 1. An export, killed while ffmpeg encodes.
  {
    const { ok, patient, run } = clientSession(helper, kept, 'orvik-lifetime-export');
    await run(async () => {
      await ok('open_folder', { path: media });
      const { project } = await ok('new_project', {});
      await ok('add_clips', { project, clips: [{ file: 'movie.mp4' }] });
      const started = await patient.ok('export_video', { project, name: 'Killed' });
      assert.equal(started.status, 'running', JSON.stringify(started));
      await killDuringEncode('export');
    });
  }
  assert.ok(workFolders(join(cache, 'exports')).length > 0, 'the killed export left its work folder for the sweep');

  // 2. After the restart: the export's folder is swept; a burn-in in the queue is killed the same way.
  {
    const { ok, patient, run } = clientSession(helper, kept, 'orvik-lifetime-burn-in');
    await run(async () => {
      await ok('open_folder', { path: media });
      const burning = await patient.ok('burn_subtitles', { items: [{ video: movie, subtitles }] });
      assert.match(burning.job_id, /^burn_in-\d+$/);
      burnedOutput = burning.outputs[0].output;
      const parent = appPid();
      await ffmpegOf(parent);
      const burnIns = join(cache, 'burnin');
      const folders = workFolders(burnIns);
      assert.equal(folders.length, 1, `one work folder of the running burn-in: ${folders}`);
      const modeOf = (path) => lstatSync(path).mode & 0o777;
      assert.equal(modeOf(burnIns), 0o700);
      assert.equal(modeOf(join(burnIns, folders[0])), 0o700);
      assert.equal(modeOf(join(burnIns, folders[0], 'subtitle.ass')), 0o600, 'the cue text is the user\'s alone');
      assert.deepEqual(workFolders(join(cache, 'exports')), [], 'the restart swept the killed export\'s folder');
      await killDuringQueueEncode('burn-in', burnedOutput);
    });
  }

  // 2b. After the restart: the burn-in's temporary is swept; a compress is killed the same way.
  {
    const { ok, patient, run } = clientSession(helper, kept, 'orvik-lifetime-compress');
    await run(async () => {
      await ok('open_folder', { path: media });
      for (let i = 0; i < 500 && queueTemporaries(burnedOutput).length > 0; ++i) await sleep(20);
      assert.deepEqual(queueTemporaries(burnedOutput), [], 'the restart swept the killed burn-in\'s temporary');
      assert.ok(!existsSync(burnedOutput), 'the killed burn-in left nothing under its final name');
      const compressing = await patient.ok('compress_videos', { files: [movie], quality: 'small' });
      assert.match(compressing.job_id, /^compress-\d+$/, JSON.stringify(compressing));
      compressedOutput = compressing.outputs[0].output;
      await killDuringQueueEncode('compress', compressedOutput);
    });
  }

  // 3. After the second restart nothing of either run is left in the caches. The application
  // is the helper's detached child: it outlives the helper when the client goes.
  {
    const { ok, run } = clientSession(helper, { ...kept, pidFile: undefined }, 'orvik-lifetime-after');
    await run(async () => {
      await ok('get_status', {});
      let left = [];
      for (let i = 0; i < 500; ++i) {
        left = [...workFolders(join(cache, 'exports')), ...workFolders(join(cache, 'burnin')), ...temporaries(cache),
          ...(existsSync(join(cache, 'encodes')) ? readdirSync(join(cache, 'encodes')) : [])];
        if (left.length === 0) break;
        await sleep(20);
      }
      assert.deepEqual(left, [], 'the caches hold no work folder or temporary after the restart');
      for (let i = 0; i < 500 && queueTemporaries(compressedOutput).length > 0; ++i) await sleep(20);
      for (const output of [burnedOutput, compressedOutput]) {
        assert.deepEqual(queueTemporaries(output), [], `no temporary is left beside ${output} after the restart`);
        assert.ok(!existsSync(output), `nothing is under ${output}`);
      }
    });
    const helpers = () => processes().filter((p) => p.ppid === process.pid && p.name === 'orvik-mcp');
    for (let i = 0; i < 500 && helpers().length > 0; ++i) await sleep(20);
    assert.deepEqual(helpers(), [], 'the helper ended with its client');
    assert.ok(alive(appPid()), 'the application the helper started lives on without it');
  }
} finally {
  for (const pid of seen) if (alive(pid)) process.kill(pid, 'SIGKILL');
  // The last application quits as the user would have it quit.
  if (existsSync(sandbox.pidFile)) {
    const last = appPid();
    if (alive(last)) {
      process.kill(last, 'SIGTERM');
      for (let i = 0; i < 500 && alive(last); ++i) await sleep(20);
    }
  }
  rmSync(sandbox.folder, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
}
console.log('SIGKILL during an export, a burn-in and a compress: no ffmpeg left, nothing under the final names, ' +
  'nothing left in the caches or beside the outputs after the restart');
