// Sound effects that an agent asks add_clips to synthesize, through the official MCP SDK client →
// orvik-mcp → the running application: the files are judged by ffprobe, and an export of the
// timeline by ffmpeg's astats over 5 ms windows, whose loudest window around each hit_at must lie
// on it. A second identical call finds the files in place; a file at an effect's name, even one cut
// short, is used as it is and never written over.
// Usage: node soundeffects.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, clipsAdded, ffmpeg, run } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node soundeffects.mjs /path/to/orvik-mcp /path/to/orvik');

const sandbox = makeSandbox(app, 'orvik-sfx-sdk-', { ownHome: true, locale: 'de_DE.UTF-8', media: true });
const { media } = sandbox;
ffmpeg('-f', 'lavfi', '-i', 'color=c=black:s=160x120:r=24:d=6.5', '-f', 'lavfi', '-i', 'anullsrc=r=48000:cl=stereo',
  '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest', join(media, 'black.mp4'));

const { call, ok, refused, patient, finished, run: runChecks } = clientSession(helper, sandbox, 'orvik-sfx-test');
const folder = join(media, 'Orvik', 'Sound Effects');

function probe(file) {
  const facts = JSON.parse(run('ffprobe', ['-v', 'error', '-show_streams', '-show_format', '-of', 'json', file],
    { encoding: 'utf8' }));
  return { stream: facts.streams.find((s) => s.codec_type === 'audio'), format: facts.format };
}
// `rated`: the file is long and dense enough for the encoder to spend its whole rate on it (a
// click that is mostly silence takes far less).
function judgeFile(file, rated) {
  const { stream, format } = probe(file);
  assert.equal(stream.codec_name, 'aac', file);
  assert.equal(stream.channels, 2, file);
  assert.equal(Number(stream.sample_rate), 48000, file);
  const rate = Number(stream.bit_rate ?? format.bit_rate);
  console.log(`${basename(file)}: ${rate} bit/s, ${Number(format.duration).toFixed(3)} s`);
  if (rated) assert.ok(Math.abs(rate - 160000) <= 24000, `${file}: ${rate} bit/s`);
}
// The start of every 5 ms window of the file's sound and the window's RMS level in dB.
function windowLevels(file) {
  const out = run('ffmpeg', ['-v', 'error', '-nostdin', '-i', file, '-vn', '-af',
    'aresample=48000,asetnsamples=n=240:p=0,astats=metadata=1:reset=1,' +
    'ametadata=mode=print:key=lavfi.astats.Overall.RMS_level:file=-', '-f', 'null', '-'], { encoding: 'utf8' });
  const windows = [];
  let time;
  for (const line of out.split('\n')) {
    const at = line.match(/pts_time:([\d.]+)/);
    if (at) time = Number(at[1]);
    const level = line.match(/RMS_level=(-?[\d.]+|-inf)/);
    if (level && time !== undefined) windows.push({ time, level: level[1] === '-inf' ? -Infinity : Number(level[1]) });
  }
  assert.ok(windows.length > 100, out.slice(0, 2000));
  return windows;
}
// The centre of the loudest window within 0.3 s of `around`.
function loudestNear(windows, around) {
  let best;
  for (const w of windows)
    if (Math.abs(w.time + 0.0025 - around) <= 0.3 && (!best || w.level > best.level)) best = w;
  return best.time + 0.0025;
}

const effects = [
  { sound_effect: { preset: 'hit' }, hit_at: 1.25 },
  { sound_effect: { preset: 'pop', pitch: 1.5 }, hit_at: 3.1, track: 'new_audio' },
  { sound_effect: { preset: 'click', variation: 7, volume_db: -3 }, hit_at: 5.0 },
];

await runChecks(async () => {
  await ok('open_folder', { path: media });
  await ok('new_project', { name: 'Effects' });

  // Refusals leave the timeline and the folder as they were.
  // In the effect's own words; a number its reader refuses in the reader's, under its own key.
  assert.equal(await refused('add_clips', { clips: [{ file: 'black.mp4' }, { sound_effect: { preset: 'hit', pitch: 9 } }] }),
    'clips[1].sound_effect: pitch must be between 0.25 and 4.');
  assert.equal(await refused('add_clips', { clips: [{ sound_effect: 'whoosh' }] }),
    'clips[0].sound_effect must be an object with a preset.');
  assert.equal(await refused('add_clips', { clips: [{ sound_effect: { preset: 'hit', duration: 'short' } }] }),
    'duration must be a number.');
  assert.equal((await ok('get_timeline')).tracks.length, 1);
  assert.ok(!existsSync(folder), 'a refused call made no sound-effect folder');

  const added = await clipsAdded(call, { clips: [{ file: 'black.mp4' }, ...effects] });
  assert.equal(added.added.length, 4, JSON.stringify(added));
  const made = added.added.slice(1);
  for (const [i, entry] of made.entries()) {
    assert.equal(entry.sound_effect, effects[i].sound_effect.preset, JSON.stringify(entry));
    assert.equal(entry.hit_at, effects[i].hit_at, JSON.stringify(entry));
    assert.match(entry.track, /^A\d$/);
    assert.match(entry.file, new RegExp(`${effects[i].sound_effect.preset}-[0-9a-f]{8}\\.m4a$`));
  }
  assert.notEqual(made[1].track, made[0].track, 'new_audio opened a lane of its own');
  const files = readdirSync(folder).sort();
  const madeFiles = [...files];
  assert.equal(files.length, 3, files.join(', '));
  for (const file of madeFiles) judgeFile(join(folder, file), file.startsWith('hit-'));

  // The export: each effect's loudest moment on its hit_at.
  // Asked again while the video engine is still being found, as an agent does.
  const job = await patient.ok('export_video', { project: 'p1', preset: 'quick_review', name: 'Hits' });
  const done = await finished(job.job_id);
  const windows = windowLevels(done.path);
  for (const effect of effects) {
    const loudest = loudestNear(windows, effect.hit_at);
    console.log(`${effect.sound_effect.preset}: loudest at ${loudest.toFixed(4)} s, hit_at ${effect.hit_at} s`);
    assert.ok(Math.abs(loudest - effect.hit_at) <= 0.010,
      `${effect.sound_effect.preset}: loudest at ${loudest.toFixed(4)} s, asked for ${effect.hit_at} s`);
  }

  // The gain of volume_db (−8 dB unless given, at most +6.02 dB), and the lanes an effect may go on.
  const gains = (await ok('get_timeline')).tracks.filter((t) => t.kind === 'audio').flatMap((t) => t.clips);
  assert.deepEqual(gains.map((c) => Math.round(c.volume_db * 100) / 100).sort(), [-3, -8, -8]);
  const loud = await clipsAdded(call, { clips: [{ sound_effect: { preset: 'tick', volume_db: 20 }, hit_at: 0, track: 'new_audio' }] });
  assert.equal(loud.added[0].hit_at, 0, JSON.stringify(loud));
  // Of an effect's request only its gain is compared with the clip: the gain it could not have is
  // the one adjustment, and an effect's gain within the limits none.
  assert.deepEqual(loud.added[0].adjustments.map(({ parameter, requested, reason }) => [parameter, requested, reason]),
    [['sound_effect', { volume_db: 20 }, 'gain_limits']]);
  assert.deepEqual(made[2].adjustments, [], JSON.stringify(made[2]));
  const tick = (await ok('get_timeline')).tracks.find((t) => t.track === loud.added[0].track).clips[0];
  assert.ok(Math.abs(tick.volume_db - 20 * Math.log10(2)) < 0.01, JSON.stringify(tick));
  assert.equal(tick.start, 0, 'a hit on second 0 cuts the head of the file, not the timeline');
  assert.match(await refused('add_clips', { clips: [{ sound_effect: { preset: 'tick' }, track: 'V2' }] }),
    /^clips\[0\]: tick-[0-9a-f]{8}\.m4a is audio, so it goes on an audio track \(A1, A2…\)\.$/);
  files.push(basename(loud.added[0].file));
  files.sort();

  // The same call again finds every file in place and writes none.
  const before = new Map(files.map((f) => [f, statSync(join(folder, f)).mtimeMs]));
  const again = await clipsAdded(call, { clips: effects });
  assert.deepEqual(again.added.map((a) => basename(a.file)), made.map((a) => basename(a.file)));
  for (const f of files) assert.equal(statSync(join(folder, f)).mtimeMs, before.get(f), `${f} was written again`);

  // A file at an effect's name is used as it is, whatever it holds: one a person trimmed is placed
  // again as trimmed, and one cut so short that it no longer reads is refused; neither is written
  // over.
  const cut = join(folder, basename(made[0].file));
  const bytes = readFileSync(cut);
  const trimmedCopy = join(media, 'trimmed.m4a');
  ffmpeg('-i', cut, '-t', '0.1', '-c', 'copy', '-f', 'ipod', trimmedCopy);
  const trimmed = readFileSync(trimmedCopy);
  rmSync(trimmedCopy);
  for (const [what, held, answer] of [
    ['trimmed', trimmed, null],
    ['cut to half its bytes', bytes.subarray(0, Math.floor(bytes.length / 2)),
      `clips[0]: Orvik could not read back the sound effect file ${basename(cut)}.`],
  ]) {
    writeFileSync(cut, held);
    const heldTime = statSync(cut).mtimeMs;
    await new Promise((resolve) => setTimeout(resolve, 20));
    if (answer === null) {
      const kept = await clipsAdded(call, { clips: [effects[0]] });
      assert.equal(basename(kept.added[0].file), basename(made[0].file), what);
    } else {
      assert.equal(await refused('add_clips', { clips: [effects[0]] }), answer, what);
    }
    assert.equal(statSync(cut).mtimeMs, heldTime, `${what}: the file at the name was written again`);
    assert.ok(readFileSync(cut).equals(held), `${what}: the file at the name changed`);
  }
  assert.deepEqual(readdirSync(folder).sort(), files, 'no temporary file stays behind');
});
console.log('sound effects: all checks passed');
