// cut_to_beat, listen with cuts and find_audio through the official MCP SDK client → orvik-mcp →
// the running application: three ffmpeg-made movies on V1 over a 120 bpm sox click on A1 are
// re-timed so that every cut lands on a beat on a whole frame; the beats agree with `aubio beat`,
// one undo puts the timeline back, and the cuts of the exported movie found by ffmpeg's scdet are
// where the answer says. listen then judges the V1 cuts of a tone with a pause against
// silencedetect. The application runs under a German locale, so every number crossing the bridge
// must ignore it.
// Usage: node beat.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, clipsAdded } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node beat.mjs /path/to/orvik-mcp /path/to/orvik');
const sandbox = makeSandbox(app, 'orvik-beat-sdk-', { ownHome: true, locale: 'de_DE.UTF-8', media: true });
const { folder, pidFile, env, media } = sandbox;

function run(argv) {
  const result = spawnSync(argv[0], argv.slice(1), { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 });
  assert.equal(result.status, 0, `${argv.join(' ')}: ${result.stderr}`);
  return result.stdout + result.stderr;
}
// Three movies of 4 s whose pictures differ wholly, so that every cut between them is a scene
// change; no sound of their own, so only the click is heard.
const sources = [['one.mp4', 'testsrc2'], ['two.mp4', 'smptebars'], ['three.mp4', 'rgbtestsrc']];
for (const [name, source] of sources)
  run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i', `${source}=size=320x240:rate=24:duration=4`,
    '-c:v', 'libx264', '-pix_fmt', 'yuv420p', join(media, name)]);
// A stand-in for speech: tone, a pause from 1 to 2 s, tone again.
const talk = join(media, 'talk.mp4');
run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc2=size=320x240:rate=24:duration=4', '-f', 'lavfi', '-i',
  "aevalsrc=exprs='if(between(t,1,2),0,0.5*sin(2*PI*440*t))':s=48000:d=4", '-c:v', 'libx264', '-pix_fmt', 'yuv420p',
  '-c:a', 'aac', '-shortest', talk]);
const click = join(media, 'click-one.wav');
const clicks = join(media, 'clicks.wav');
run(['sox', '-n', '-r', '44100', '-c', '1', click, 'synth', '0.01', 'sine', '1000', 'pad', '0', '0.49']);
run(['sox', ...Array(40).fill(click), clicks]);

const { call: raw, ok: call, refused, patient, run: runChecks } = clientSession(helper, sandbox, 'orvik-beat-test');
const timeline = () => call('get_timeline');
const track = async (name) => (await timeline()).tracks.find((t) => t.track === name)?.clips ?? [];
// Without the playhead and the selection, which the edits move to show what they did.
const shape = (t) => { const { playhead, selected, ...rest } = t; return rest; };
const near = (a, b, within) => Math.abs(a - b) <= within;

await runChecks(async () => {
  await call('open_folder', { path: media });
  await call('new_project', { name: 'Beat' });
  const items = [
    { file: 'one.mp4', source_out: 1.3 }, { file: 'two.mp4', source_out: 1.7 }, { file: 'three.mp4', source_out: 2.2 },
    { file: 'clicks.wav', track: 'A1', start: 0, source_out: 6 }];
  await clipsAdded(raw, { clips: items });
  const [one, two, three] = await track('V1');
  const [music] = await track('A1');
  assert.deepEqual([one.end, two.end, three.end, music.end], [1.3, 3, 5.2, 6]);

  // Refusals, each before anything is analysed or changed.
  assert.equal(await refused('cut_to_beat', { music_clip_id: one.id }), `${one.id} is not a clip with sound.`);
  assert.equal(await refused('cut_to_beat', { music_clip_id: music.id, clip_ids: [] }),
    'clip_ids must follow each other on V1, with no other V1 clip between them.');
  assert.equal(await refused('cut_to_beat', { music_clip_id: music.id, clip_ids: [one.id, three.id] }),
    'clip_ids must follow each other on V1, with no other V1 clip between them.');
  assert.equal(await refused('cut_to_beat', { music_clip_id: music.id, clip_ids: [one.id, music.id] }),
    'cut_to_beat re-times V1 clips; some of clip_ids are not on V1.');
  assert.equal(await refused('cut_to_beat', { music_clip_id: music.id, on: 'bars' }),
    'on must be one of: beats, downbeats.');

  // This build names no library host and the run sets none: find_audio and add_clips say why
  // there is nothing (library.mjs runs them against a host).
  const notSetUp = 'The audio library is not set up in this build of Orvik.';
  assert.equal(await refused('find_audio', { query: 'calm piano', kind: 'music', max_results: 50 }),
    `Orvik's music library could not be loaded: ${notSetUp}`);
  assert.equal(await refused('find_audio', { kind: 'song' }), 'kind must be one of: any, music, sound_effect.');
  assert.equal(await refused('add_clips', { clips: [{ library_id: 'm-042' }] }),
    `There is no m-042 in Orvik's audio libraries. Orvik's music library could not be loaded: ${notSetUp} ` +
    `Orvik's sound-effect library could not be loaded: ${notSetUp}`);

  // The music's beats as listen hears them, and aubio's phase of the same click.
  const heard = await call('listen', { clip_id: music.id, beats: true });
  assert.ok(Array.isArray(heard.beats) && heard.beats.length >= 10, JSON.stringify(heard));
  const aubio = run(['aubio', 'beat', clicks]).trim().split(/\s+/).map(Number).filter((t) => t > 2);
  assert.ok(aubio.length >= 5, 'aubio found too few beats');
  const phase = (t) => ((t % 0.5) + 0.5) % 0.5;
  const off = (a, b) => { const d = Math.abs(a - b); return Math.min(d, 0.5 - d); };

  const before = await timeline();
  // Listed in reverse, with a repeat: the run is still the three clips in V1 order.
  const cut = await call('cut_to_beat', { music_clip_id: music.id, clip_ids: [three.id, one.id, two.id, one.id] });
  assert.ok(near(cut.tempo_bpm, 120, 1), JSON.stringify(cut));
  assert.equal(cut.on, 'beats');
  assert.deepEqual(cut.clips.map((c) => c.id), [one.id, two.id, three.id]);
  assert.equal(cut.note, undefined, JSON.stringify(cut));
  assert.equal(cut.clips[0].start, 0);
  for (const [i, row] of cut.clips.entries()) {
    // Each clip begins where the one before now ends and ends on a frame that is a beat.
    if (i > 0) assert.equal(row.start, cut.clips[i - 1].end);
    assert.ok(row.beats >= 1, JSON.stringify(row));
    assert.ok(near(row.end * 24, Math.round(row.end * 24), 0.024 * 0.5), `${row.end} is not on a frame`);
    assert.ok(heard.beats.some((b) => near(b, row.end, 1 / 48 + 0.005)), `${row.end} is not one of ${heard.beats}`);
    assert.ok(off(phase(row.end), phase(aubio[aubio.length - 1])) <= 0.03, `${row.end} is off aubio's beat`);
    // Every clip ends on the beat nearest to where it would have ended (half a beat at most).
    const wouldEnd = row.start + [1.3, 1.7, 2.2][i];
    assert.ok(Math.abs(row.end - wouldEnd) <= 0.25 + 1 / 48, `${row.end} against ${wouldEnd}`);
  }
  const after = await track('V1');
  assert.deepEqual(after.map((c) => [c.start, c.end]), cut.clips.map((c) => [c.start, c.end]));
  assert.equal((await track('A1'))[0].end, 6, 'the music itself did not move');

  // One undo step puts the timeline back as it was.
  assert.equal((await call('undo', {})).undone_steps, 1);
  assert.deepEqual(shape(await timeline()), shape(before));

  // Again, now from the beat cache, with two beats per clip: every clip spans two beats.
  const fixed = await call('cut_to_beat', { music_clip_id: music.id, beats_per_clip: 2 });
  assert.deepEqual(fixed.clips.map((c) => c.beats), [2, 2, 2], JSON.stringify(fixed));
  for (const row of fixed.clips) assert.ok(near(row.end - row.start, 1, 1 / 24 + 0.001), JSON.stringify(row));
  await call('undo', {});
  const again = await call('cut_to_beat', { music_clip_id: music.id });
  assert.deepEqual(again.clips, cut.clips);

  // The exported movie's scene changes are the answer's cuts, to within a frame.
  // Asked again while the video engine is still being found, as an agent does.
  const job = await patient.ok('export_video', { name: 'Beat' });
  let done;
  for (let look = 0; look < 20 && !done; look++) {
    const state = await call('get_job', { job_id: job.job_id, wait_seconds: 30 });
    if (state.status !== 'running' && state.status !== 'queued') done = state;
  }
  assert.equal(done?.status, 'done', JSON.stringify(done));
  const scdet = run(['ffmpeg', '-nostdin', '-i', done.path, '-vf', 'scdet=threshold=10', '-f', 'null', '-']);
  const changes = [...scdet.matchAll(/lavfi\.scd\.time: ([0-9.]+)/g)].map((m) => Number(m[1]));
  assert.ok(changes.length >= 2, scdet.slice(-2000));
  for (const row of again.clips.slice(0, -1))
    assert.ok(changes.some((t) => near(t, row.end, 1 / 24 + 0.001)), `no scene change at ${row.end}: ${changes}`);
  for (const t of changes.filter((t) => t < again.clips[again.clips.length - 1].end - 0.05))
    assert.ok(again.clips.some((row) => near(t, row.end, 1 / 24 + 0.001)), `scene change at ${t} is no cut`);

  // listen with cuts on a timeline of main-track cuts: a cut in the pause, one on the tone with
  // a better source point inside the pause silencedetect finds, and a side without sound.
  await call('new_project', { name: 'Beat', version: 'cuts' });
  await clipsAdded(raw, { clips: [
    { file: 'talk.mp4', source_out: 1.5 }, { file: 'talk.mp4', source_in: 2.2 }, { file: 'one.mp4', source_out: 1 }] });
  const [a, b, c] = await track('V1');
  let heardCuts;
  for (let tries = 0; tries < 20; ++tries) {
    heardCuts = await call('listen', { cuts: true });
    if (!JSON.stringify(heardCuts).includes('still reading')) break;
    await new Promise((resolve) => setTimeout(resolve, 500));
  }
  assert.equal(heardCuts.checked, 4, JSON.stringify(heardCuts));
  assert.deepEqual(heardCuts.cuts.map((cut) => cut.at), [0, 1.5, 3.3, 4.3]);
  assert.equal(heardCuts.silence_db, 'measured over each media file (at least -45)');
  assert.equal(heardCuts.transcript,
    'none: judged by sound alone; call transcribe on the V1 clips to see which word a cut lands on');
  const [, seam, toSilent, last] = heardCuts.cuts;
  assert.deepEqual([seam.out.clip, seam.out.status], [a.id, 'in_pause'], JSON.stringify(seam));
  assert.deepEqual([seam.in.clip, seam.in.status], [b.id, 'on_speech'], JSON.stringify(seam));
  const detect = run(['ffmpeg', '-nostats', '-i', talk, '-af', 'silencedetect=n=-45dB:d=0.5', '-f', 'null', '-']);
  const pause = [Number(detect.match(/silence_start: ([0-9.]+)/)[1]), Number(detect.match(/silence_end: ([0-9.]+)/)[1])];
  assert.ok(seam.in.suggested_source_in >= pause[0] - 0.05 && seam.in.suggested_source_in <= pause[1] + 0.05,
    `${seam.in.suggested_source_in} is not in the pause ${pause}`);
  assert.ok(near(seam.in.suggested_at * 24, Math.round(seam.in.suggested_at * 24), 0.0125), JSON.stringify(seam));
  assert.ok(near(seam.in.suggested_at, 1.5 + seam.in.suggested_source_in - 2.2, 0.002), JSON.stringify(seam));
  assert.deepEqual([toSilent.in.clip, toSilent.in.status, toSilent.in.note],
    [c.id, 'unheard', 'no sound: this clip has no audio']);
  assert.equal(last.in, undefined);
  assert.equal(heardCuts.on_speech, heardCuts.cuts.flatMap((cut) => [cut.out, cut.in]).filter((side) => side?.status === 'on_speech').length);
  assert.equal(await refused('listen', { cuts: true, from: 5 }), 'No V1 cut between from and to.');

  console.log(`cut_to_beat through orvik-mcp: cuts at ${again.clips.map((c) => c.end)}, scdet at ${changes}; all checks passed`);
});
