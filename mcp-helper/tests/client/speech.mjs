// transcribe and cut_speech through orvik-mcp and the running application, with the official
// MCP SDK client, on speech spoken by espeak-ng: timed sentences from a transcription job, the
// stored transcript read again without a job, and pauses and filler words cut out of a talking
// clip, judged by ffmpeg's silencedetect on the sound that is left and by transcribing it again.
// Usage: node speech.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, text } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node speech.mjs /path/to/orvik-mcp /path/to/orvik');
const sandbox = makeSandbox(app, 'orvik-speech-sdk-');
const { folder, pidFile, env } = sandbox;

function run(argv) {
  const result = spawnSync(argv[0], argv.slice(1), { encoding: 'utf8' });
  assert.equal(result.status, 0, `${argv.join(' ')}: ${result.stderr}`);
  return result.stdout + result.stderr;
}

const media = join(folder, 'media');
mkdirSync(media);
// Spoken lines with a pause of `gap` seconds of silence after each, at 16 kHz mono.
function speak(name, lines) {
  const parts = [];
  lines.forEach(([words, gap], i) => {
    const part = join(media, `${name}-${i}.wav`);
    run(['espeak-ng', '-v', 'en-us', '-s', '150', '-w', part, words]);
    const padded = join(media, `${name}-${i}p.wav`);
    run(['sox', part, '-r', '16000', '-c', '1', padded, 'pad', '0', String(gap)]);
    parts.push(padded);
  });
  const out = join(media, `${name}.wav`);
  run(['sox', ...parts, out]);
  return out;
}
// A movie of the speech: a test picture with the spoken sound.
function movie(name, wav) {
  const out = join(media, `${name}.mp4`);
  const seconds = run(['soxi', '-D', wav]).trim();
  run(['ffmpeg', '-v', 'error', '-f', 'lavfi', '-i', `testsrc2=size=320x240:rate=24:duration=${seconds}`, '-i', wav,
    '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', out]);
  return out;
}
const talkWav = speak('talk', [['Hello world. This is a short test of the speech tools.', 0.8],
  ['The weather is nice today and we go for a walk.', 0.6]]);
movie('talk', talkWav);
// Long pauses and filler words spoken between the sentences.
const fillWav = speak('fill', [['Hello world.', 1.6], ['um', 0.5], ['This is a short test of the speech tools.', 1.4],
  ['uh', 0.5], ['The weather is nice today.', 0.5]]);
movie('fill', fillWav);

const { client, ok: call, refused, patient, run: runChecks } = clientSession(helper, sandbox, 'orvik-speech-test');
async function finished(jobID) {
  for (let tries = 0; tries < 20; ++tries) {
    const job = await call('get_job', { job_id: jobID, wait_seconds: 30 });
    if (job.status !== 'running') return job;
  }
  assert.fail(`${jobID} never ended`);
}
// transcribe until it answers sentences: a job first, then the stored transcript.
async function transcribed(args) {
  const first = await call('transcribe', args);
  if (!first.job_id) return { answer: first, job: undefined };
  assert.equal(first.status, 'running', JSON.stringify(first));
  assert.ok(first.next_step.startsWith('Transcribing on this computer. Call get_job'), first.next_step);
  const job = await finished(first.job_id);
  assert.equal(job.status, 'done', JSON.stringify(job));
  const answer = await call('transcribe', args);
  assert.equal(answer.job_id, undefined, `the second call read the stored transcript: ${JSON.stringify(answer)}`);
  return { answer, job };
}
const spoken = (answer) => answer.clips.flatMap((c) => c.sentences.map((s) => s.text)).join(' ').toLowerCase();

await runChecks(async () => {
  // Outside the opened folder the question comes first, even for a file that is not there.
  const outside = await call('transcribe', { file: join(folder, 'elsewhere', 'none.wav') });
  assert.equal(outside.status, 'needs_confirmation', JSON.stringify(outside));

  await call('open_folder', { path: media });
  assert.equal(await refused('transcribe', { file: 'none.wav' }), 'none.wav does not exist.');
  assert.equal(await refused('transcribe', { file: 'talk.wav', source_in: 1, source_out: 1.4 }),
    'source_in / source_out leave less than half a second of talk.wav.');

  // A file, with no project open: times are seconds of the file, no id and no track.
  // PocketSphinx is not sure enough of espeak-ng's voice to tell its language: the language is named.
  const file = await transcribed({ file: 'talk.wav', words: true, language: 'en' });
  assert.equal(file.job.language, 'en-US', JSON.stringify(file.job));
  assert.equal(file.answer.language, 'en-US');
  assert.equal(file.answer.clips.length, 1, JSON.stringify(file.answer));
  const [fileClip] = file.answer.clips;
  assert.equal(fileClip.id, undefined);
  assert.equal(fileClip.name, 'talk');
  assert.ok(fileClip.sentences.length >= 2, JSON.stringify(fileClip));
  for (const s of fileClip.sentences) {
    assert.ok(s.start < s.end, JSON.stringify(s));
    for (const [word, a, b] of s.words) assert.ok(typeof word === 'string' && s.start <= a && a <= b && b <= s.end);
  }
  assert.match(spoken(file.answer), /hello|world|weather|walk/, spoken(file.answer));

  await call('new_project', { name: 'Speech' });
  assert.equal(await refused('transcribe', {}),
    'No clip with sound on the video tracks. Pass clip_ids (for example a voice-over on A1) or file.');

  // The clip on V1: its own job, then its sentences in timeline time.
  const added = await call('add_clips', { clips: [{ file: 'talk.mp4', start: 2 }] });
  const clipID = added.added[0].id;
  const clip = await transcribed({ language: 'EN-us' });
  assert.equal(clip.answer.clips[0].id, clipID, JSON.stringify(clip.answer));
  assert.equal(clip.answer.clips[0].track, 'V1');
  assert.ok(clip.answer.clips[0].sentences[0].start >= 2, JSON.stringify(clip.answer));
  // Again, with the language named and a small part: read at once.
  // The job remembered the language: "auto" now finds it without asking the recogniser.
  const again = await call('transcribe', { language: 'AUTO', from: 4 });
  assert.equal(again.job_id, undefined, JSON.stringify(again));
  assert.ok(again.clips.every((c) => c.sentences.every((s) => s.end > 4)), JSON.stringify(again));
  assert.equal(await refused('transcribe', { max_chars: 2.5 }), 'max_chars must be a whole number.');

  // cut_speech: argument refusals first, nothing changed by any of them.
  await call('new_project', { name: 'Speech', version: 'cut' });
  const talk = (await call('add_clips', { clips: [{ file: 'fill.mp4' }] })).added[0].id;
  const untouched = await call('get_timeline');
  assert.equal(await refused('cut_speech', { clip_id: talk }),
    'Say what to cut: remove, keep, remove_pauses, remove_fillers or remove_repeats.');
  assert.equal(await refused('cut_speech', { clip_id: talk, remove: [{ start: 1, end: 2 }], keep: [] }),
    'Give remove or keep, not both.');
  assert.equal(await refused('cut_speech', { clip_id: talk, keep: [{ start: 5, end: 5 }] }), 'keep[0]: end must be after start.');
  assert.equal(await refused('cut_speech', { clip_id: talk, remove_fillers: true }),
    'Filler words and repeats come from the transcript: call transcribe on this clip first, then try again.');
  const nothing = await call('cut_speech', { clip_id: talk, remove: [] });
  assert.deepEqual(nothing.removed, []);
  assert.equal(nothing.note, 'Nothing to cut: no range, pause, filler or repeat matched.');
  assert.deepEqual(await call('get_timeline'), untouched);

  const heard = await transcribed({ language: 'en', words: true });
  const words = heard.answer.clips[0].sentences.flatMap((s) => s.words.map((w) => w[0].toLowerCase()));
  const before = untouched.duration;
  const cut = await call('cut_speech', { clip_id: talk, remove_pauses: 0.5, pause_left: 0.3, remove_fillers: true, language: 'en' });
  const reasons = cut.removed.map((r) => r.why).join(' | ');
  assert.ok(cut.removed.length >= 2 && /pause/.test(reasons), JSON.stringify(cut));
  const heardFillers = words.filter((w) => ['um', 'uh'].includes(w.replace(/[^a-z]/g, '')));
  if (heardFillers.length) assert.match(reasons, /filler: /, `${JSON.stringify(words)} ${reasons}`);

  // What the answer says was removed is what the timeline shows now.
  const after = await call('get_timeline');
  const v1 = after.tracks.find((t) => t.track === 'V1').clips;
  assert.ok(Math.abs(before - cut.removed_seconds - after.duration) <= 0.002,
    `${before} - ${cut.removed_seconds} != ${after.duration}`);
  assert.equal(cut.timeline_duration, after.duration);
  assert.deepEqual(cut.pieces.map((p) => [p.id, p.start, p.end]), v1.map((c) => [c.id, c.start, c.end]));
  for (const r of cut.removed) assert.ok(r.end > r.start && r.start >= 0 && r.end <= before + 0.001, JSON.stringify(r));

  // The exported sound: no pause longer than the one left (with a margin for the fades of
  // espeak's own silence), and the words are still there when transcribed again.
  // Asked again while the video engine is still being found, as an agent does.
  const job = await patient.ok('export_video', { name: 'Tight' });
  const exported = await finished(job.job_id);
  assert.equal(exported.status, 'done', JSON.stringify(exported));
  const detect = run(['ffmpeg', '-nostats', '-i', exported.path, '-af', 'silencedetect=n=-45dB:d=0.7', '-f', 'null', '-']);
  const silences = [...detect.matchAll(/silence_duration: ([0-9.]+)/g)].map((m) => Number(m[1]));
  assert.deepEqual(silences, [], `long silences left: ${silences} ${detect.match(/silence_start: [0-9.]+/g)} ${JSON.stringify(cut)} ${JSON.stringify(untouched)}`);
  const original = run(['ffmpeg', '-nostats', '-i', fillWav, '-af', 'silencedetect=n=-45dB:d=0.7', '-f', 'null', '-']);
  assert.ok([...original.matchAll(/silence_duration/g)].length >= 2, 'the fixture has long pauses');
  const redone = await transcribed({ file: exported.path, language: 'en' });
  const left = spoken(redone.answer);
  for (const word of ['hello', 'test', 'weather'])
    if (words.some((w) => w.includes(word))) assert.ok(left.includes(word), `${word} was cut: ${left}`);
  for (const filler of heardFillers) assert.ok(!left.split(/[^a-z]+/).includes(filler.replace(/[^a-z]/g, '')), `${filler} left: ${left}`);

  // One undo step brings the whole clip back.
  await call('undo', {});
  assert.equal((await call('get_timeline')).duration, before);

  // A range whose ends fall on speech: each moved end lands in a pause that silencedetect finds
  // in the clip's own sound (to within a frame).
  const pausesOf = (wav) => {
    const out = run(['ffmpeg', '-nostats', '-i', wav, '-af', 'silencedetect=n=-45dB:d=0.1', '-f', 'null', '-']);
    const starts = [...out.matchAll(/silence_start: ([0-9.]+)/g)].map((m) => Number(m[1]));
    const ends = [...out.matchAll(/silence_end: ([0-9.]+)/g)].map((m) => Number(m[1]));
    return starts.map((a, i) => [a, ends[i] ?? Infinity]);
  };
  const quiet = pausesOf(fillWav);
  const speechAt = (t) => !quiet.some(([a, b]) => a - 0.05 <= t && t <= b + 0.05);
  const asked = quiet.length >= 3 ? [(quiet[0][1] + quiet[1][0]) / 2, (quiet[1][1] + quiet[2][0]) / 2] : [0.5, 1];
  const ranged = await call('cut_speech', { clip_id: talk, remove: [{ start: asked[0], end: asked[1] }], language: 'en' });
  const intoPauses = (ranged.moved ?? []).filter((m) => m.why.startsWith('on speech: moved into the pause'));
  assert.ok(intoPauses.length >= 1, JSON.stringify(ranged));
  for (const move of intoPauses) assert.ok(!speechAt(move.cut_at), `${move.cut_at} is on speech: ${JSON.stringify(quiet)}`);
  // An end with no pause near it (espeak runs the words of a sentence together) is named in the notes.
  for (const move of (ranged.moved ?? []).filter((m) => m.why.startsWith('on speech, no pause')))
    assert.ok(ranged.notes.some((n) => n.includes(move.cut_at.toFixed(2))), JSON.stringify(ranged));
  await call('undo', {});

  console.log(`speech tools through orvik-mcp: heard ${words.join(' ')}; removed ${reasons}; all checks passed`);
});
