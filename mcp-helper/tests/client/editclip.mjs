// An agent changes clips through the official MCP SDK client → orvik-mcp → the running
// application: edit_clip trims, speeds up, lowers, places and crops clips of ffmpeg-made movies
// with sound, handles keyframes, refuses a speed out of range with details it can act on, and
// edit_clips changes several clips all or nothing. ffprobe judges an export's length and
// ffmpeg's ebur128 its loudness. The application runs under a German locale.
// Usage: node editclip.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, clipsAdded } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node editclip.mjs /path/to/orvik-mcp /path/to/orvik');

const sandbox = makeSandbox(app, 'orvik-editclip-sdk-', { ownHome: true, locale: 'de_DE.UTF-8', media: true });
const { folder, pidFile, env, media } = sandbox;

function run(command, args) {
  const result = spawnSync(command, args, { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 });
  assert.equal(result.status, 0, `${command} ${args.join(' ')}: ${result.stderr}`);
  return result;
}
const ffmpeg = (...args) => run('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', ...args]);
for (const [name, seconds, tone] of [['movie.mp4', 6, 440], ['second.mp4', 3, 660]]) {
  ffmpeg('-f', 'lavfi', '-i', `testsrc2=size=320x240:rate=24:duration=${seconds}`,
    '-f', 'lavfi', '-i', `sine=frequency=${tone}:duration=${seconds}`,
    '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest', join(media, name));
}
const duration = (file) =>
  Number(JSON.parse(run('ffprobe', ['-v', 'error', '-show_format', '-of', 'json', file]).stdout).format.duration);
function loudness(file) {
  const out = spawnSync('ffmpeg', ['-hide_banner', '-nostats', '-i', file, '-af', 'ebur128', '-f', 'null', '-'],
    { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 }).stderr;
  const match = out.slice(out.lastIndexOf('Summary:')).match(/I:\s+(-?[\d.]+) LUFS/);
  assert.ok(match, out.slice(-2000));
  return Number(match[1]);
}


const { call: raw, ok: call, refused, patient, run: runChecks } = clientSession(helper, sandbox, 'orvik-editclip-test');
const timeline = () => call('get_timeline');
const mainClips = async () => (await timeline()).tracks.find((t) => t.track === 'V1').clips;
const shape = (t) => { const { playhead, ...rest } = t; return rest; };
const near = (a, b, tolerance = 1e-9) => Math.abs(a - b) <= tolerance;
async function exported(name) {
  // Asked again while the video engine is still being found, as an agent does.
  const job = await patient.ok('export_video', { name });
  for (let look = 0; look < 20; look++) {
    const state = await call('get_job', { job_id: job.job_id, wait_seconds: 30 });
    if (state.status !== 'running' && state.status !== 'queued') {
      assert.equal(state.status, 'done', JSON.stringify(state));
      return state.path ?? job.path;
    }
  }
  assert.fail(`${job.job_id} did not end`);
}
// Every reported parameter appears requested and applied; nothing differs unless listed.
function reportSays(answer, applied) {
  for (const [key, value] of Object.entries(applied)) {
    if (typeof value === 'number') assert.ok(near(answer.applied[key], value, 1e-9), `${key}: ${JSON.stringify(answer)}`);
    else assert.deepEqual(answer.applied[key], value, `${key}: ${JSON.stringify(answer)}`);
    assert.ok(key in answer.requested, `${key} requested: ${JSON.stringify(answer)}`);
  }
  assert.deepEqual(answer.adjustments, [], JSON.stringify(answer.adjustments));
}

await runChecks(async () => {
  await call('open_folder', { path: media });
  await call('new_project', { name: 'Edits' });
  const added = await clipsAdded(raw, { clips: [{ file: 'movie.mp4' }, { file: 'second.mp4' }] });
  const [movie, second] = added.added.map((a) => a.id);
  // The ranges the refusals and reports quote are published before any edit.
  const limits = (await timeline()).edit_limits;
  assert.deepEqual(limits.speed, { minimum: 0.1, maximum: 8, policy: 'reject' });
  assert.deepEqual(Object.keys(limits).length, 13);

  // Trimming the source window: the start stays, the end follows.
  const trimmed = await call('edit_clip', { clip_id: movie, source_in: 1, source_out: 5 });
  assert.deepEqual([trimmed.start, trimmed.end, trimmed.source_in, trimmed.source_out, trimmed.track], [0, 4, 1, 5, 'V1']);
  reportSays(trimmed, { source_in: 1, source_out: 5 });
  assert.deepEqual(Object.keys(trimmed.limits).sort(), []);
  // A source_out a hair past the file's end lands on it, and the report says why it differs.
  const edge = await call('edit_clip', { clip_id: second, source_out: 3.04 });
  assert.equal(edge.adjustments.length, 1, JSON.stringify(edge));
  assert.deepEqual([edge.adjustments[0].parameter, edge.adjustments[0].reason], ['source_out', 'source_boundary_tolerance']);
  assert.ok(near(edge.applied.source_out, duration(join(media, 'second.mp4')), 0.05), JSON.stringify(edge.applied));

  // Speed 2 halves the clip's timeline length; the export's length agrees.
  const fast = await call('edit_clip', { clip_id: movie, speed: 2 });
  assert.deepEqual([fast.start, fast.end, fast.speed], [0, 2, 2]);
  reportSays(fast, { speed: 2 });
  assert.deepEqual(fast.limits.speed, { minimum: 0.1, maximum: 8, policy: 'reject' });
  const now = await timeline();
  const quick = await exported('Fast');
  assert.ok(near(duration(quick), now.duration, 1 / 24 + 0.05), `${duration(quick)} against ${now.duration}`);
  const before = loudness(quick);

  // -6 dB on both clips in one batch: the export is 6 LU quieter.
  const quieter = await call('edit_clips', { clips: [{ clip_id: movie, volume_db: -6 }, { clip_id: second, volume_db: -6 }] });
  assert.equal(quieter.count, 2);
  for (const clip of quieter.clips) {
    reportSays(clip, { volume_db: -6 });
    assert.equal(clip.applied.volume_db, -6, JSON.stringify(clip.applied));
  }
  const after = loudness(await exported('Quiet'));
  assert.ok(near(before - after, 6, 0.5), `${before} LUFS, then ${after} LUFS`);
  // A gain above the model's largest is limited, and the report says so, to a tenth of a decibel.
  const loud = await call('edit_clip', { clip_id: second, volume_db: 10 });
  assert.equal(loud.applied.volume_db, 6, JSON.stringify(loud.applied));
  assert.deepEqual(loud.adjustments.map((a) => [a.parameter, a.reason]), [['volume_db', 'gain_limit_or_existing_volume_curve']]);

  // Placement and crop: exactly what was asked is what the clip holds.
  const placed = await call('edit_clip', { clip_id: movie, x: 0.25, y: 0.75, scale: 0.5, crop: { left: 0.1, top: 0.2 } });
  reportSays(placed, { x: 0.25, y: 0.75, scale: 0.5 });
  assert.deepEqual(placed.applied.crop, { left: 0.1, right: 0, top: 0.2, bottom: 0 });
  assert.deepEqual(placed.requested.crop, { left: 0.1, top: 0.2 });
  // A region shows that part of the source whole; the answer describes the framing it made.
  const region = await call('edit_clip', { clip_id: movie, region: { x: 0, y: 0, width: 0.5, height: 0.5 } });
  assert.deepEqual(region.framing.requested_region, { x: 0, y: 0, width: 0.5, height: 0.5 }, JSON.stringify(region.framing));
  assert.deepEqual(region.framing.crop, { left: 0, right: 0.5, top: 0, bottom: 0.5 });
  assert.equal(region.applied, undefined);  // nothing it asked for is a reported parameter

  // Keyframes: kept on their source frames (the value at a new edge stays as a key), stretched
  // with the window, or cleared.
  const at = (await mainClips()).find((c) => c.id === second).start;
  const keyed = await call('set_keyframes', { clip_id: second, opacity: [{ time: at + 0.5, value: 0 }, { time: at + 1.5, value: 1 }, { time: at + 2.5, value: 0.5 }] });
  assert.deepEqual(keyed.adjustments, [], JSON.stringify(keyed));
  const kept = await call('edit_clip', { clip_id: second, source_out: 2 });
  assert.equal(kept.keyframes_note, '1 keyframe(s) sat outside the new source window (keyframes stay on their source frames) ' +
    'and now only hold their edge values; keyframes=stretch keeps the motion, or call set_keyframes again.');
  assert.deepEqual(kept.keyframes.opacity.map(([time, value, easing]) => [time - at, value, easing]), [[0.5, 0, 'easeInOut'], [1.5, 1, 'easeInOut'], [2, 0.75, 'linear']]);
  const stretched = await call('edit_clip', { clip_id: second, source_out: 1, keyframes: 'STRETCH' });
  assert.deepEqual(stretched.keyframes.opacity.map(([time, value]) => [time - at, value]), [[0.25, 0], [0.75, 1], [1, 0.75]]);
  assert.equal(stretched.keyframes_note, 'Keyframes re-timed to fill the new source window (keyframes=stretch).');
  const cleared = await call('edit_clip', { clip_id: second, keyframes: 'clear', source_out: 1.5 });
  assert.equal(cleared.keyframes, undefined);
  assert.equal(cleared.keyframes_note, 'Keyframes removed (keyframes=clear).');

  // A refused speed changes nothing and says what would be accepted.
  const unchanged = shape(await timeline());
  const refusal = JSON.parse(await refused('edit_clip', { clip_id: movie, speed: 9 }));
  assert.equal(refusal.error, 'speed must be 0.1 to 8.0; requested 9.0. Use 8.0. Nothing was applied.');
  assert.deepEqual([refusal.status, refusal.parameter, refusal.requested, refusal.allowed, refusal.retryable, refusal.suggested, refusal.changed],
    ['invalid_parameter', 'speed', 9, { minimum: 0.1, maximum: 8 }, false, 8, false]);
  assert.deepEqual(shape(await timeline()), unchanged);

  // A batch with one bad entry applies nothing; a good one is one undo step.
  const batchRefusal = JSON.parse(await refused('edit_clips', { clips: [{ clip_id: second, muted: true }, { clip_id: movie, speed: 0.01 }] }));
  assert.equal(batchRefusal.index, 1);
  assert.equal(batchRefusal.batch, 'clips');
  assert.match(batchRefusal.error, /^clips\[1\]: speed must be 0\.1 to 8\.0; requested 0\.01\. Use 0\.1\. Nothing was applied\. Nothing in this batch was applied\.$/);
  assert.deepEqual(shape(await timeline()), unchanged);
  const batch = await call('edit_clips', { clips: [{ clip_id: movie, start: 10, track: 'V2' }, { clip_id: second, hidden: true }] });
  assert.deepEqual(batch.clips.map((c) => c.track), ['V2', 'V1']);
  assert.equal(batch.clips[1].hidden, true);
  await call('undo');
  assert.deepEqual((await timeline()).tracks, unchanged.tracks);
  // Entries see the earlier entries' effect: a clip moved away first frees its place.
  const swapped = await call('edit_clips', { clips: [{ clip_id: movie, start: 20 }, { clip_id: second, start: 0.5 }] });
  assert.deepEqual(swapped.clips.map((c) => c.start), [20, 0.5]);
  await call('undo');
  // The other way round the first entry overlaps, and nothing of the batch is applied.
  const blocked = await refused('edit_clips', { clips: [{ clip_id: second, start: 0.5 }, { clip_id: movie, start: 20 }] });
  assert.match(blocked, /^clips\[0\]: That would overlap "movie" \([0-9a-f]{8}, 0\.00–2\.00 s\) on V1\. .*Nothing in this batch was applied\.$/);
  assert.deepEqual((await timeline()).tracks, unchanged.tracks);
  const same = await call('edit_clip', { clip_id: movie });
  assert.equal(same.unchanged, true);
  console.log('edit_clip and edit_clips through orvik-mcp: all checks passed');
});
