// sync_voiceover on a narration read at pace, through the official MCP SDK client → orvik-mcp →
// the running application: four sentences that espeak-ng's klatt voice speaks, each cut to its
// speech and joined by pauses of 81 ms and 111 ms and a breath of 370 ms, read in a small room
// (ffmpeg's aecho, a 40 ms echo that fills part of each pause) and delivered as an AAC file. The
// recogniser puts the first word after the 81 ms pause into the echo. The old edit is one
// picture and one cue per sentence, written as the script writes it. Judged: every cue ends where
// silencedetect hears its sentence's pause begin and the next cue starts where that pause ends,
// within 45 ms.
// Usage: node syncshortpauses.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, clipsAdded, ffmpeg, run } from './session.mjs';
import { seconds, speech } from './narrationproject.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node syncshortpauses.mjs /path/to/orvik-mcp /path/to/orvik');
for (const tool of ['espeak-ng', 'ffmpeg', 'ffprobe']) {
  if (spawnSync('sh', ['-c', `command -v ${tool}`]).status !== 0) {
    if (process.env.CI === 'true') assert.fail(`${tool} is missing`);
    console.log(`skipped: ${tool} is missing`);
    process.exit(77);
  }
}

const sandbox = makeSandbox(app, 'orvik-sync-short-pauses-sdk-', { ownHome: true, media: true, logsApp: true });
const { media } = sandbox;
const script = ['Today we will talk about the weather.', 'It is going to rain tomorrow.', 'Please take your coat.',
  'The city has a new park.'];
const pauses = [0.081, 0.111, 0.37];
const lead = 0.4;

// The narration: each sentence cut to its own speech, then its pause; the room over all of it.
const parts = script.map((sentence, i) => {
  const wav = join(media, `sentence-${i}.wav`);
  run('espeak-ng', ['-v', 'en-us+klatt', '-s', '175', '-w', wav, sentence]);
  const [spoken] = speech(wav, seconds(wav));
  return { wav, spoken };
});
const chain = parts.map((p, i) => `[${i + 1}]aresample=16000,atrim=start=${p.spoken.start}:end=${p.spoken.end},` +
  `asetpts=N/SR/TB,apad=pad_dur=${pauses[i] ?? 0.6}[s${i}]`).join(';');
const narration = join(media, 'narration.m4a');
ffmpeg('-f', 'lavfi', '-i', `anullsrc=r=16000:cl=mono:d=${lead}`, ...parts.flatMap((p) => ['-i', p.wav]),
  '-filter_complex', `${chain};[0]${parts.map((_, i) => `[s${i}]`).join('')}concat=n=${parts.length + 1}:v=0:a=1,` +
  'aecho=0.8:0.9:40:0.3[out]', '-map', '[out]', '-ac', '1', '-ar', '16000', '-c:a', 'aac', '-b:a', '96k', narration);
// Where the pauses are, as silencedetect hears the narration: the silence that begins in each.
const silences = (() => {
  const result = spawnSync('ffmpeg', ['-nostdin', '-nostats', '-i', narration, '-af', 'silencedetect=n=-40dB:d=0.02',
    '-f', 'null', '-'], { encoding: 'utf8' });
  assert.equal(result.status, 0, result.stderr);
  const starts = [...result.stderr.matchAll(/silence_start: (-?[0-9.]+)/g)].map((m) => Math.max(0, Number(m[1])));
  const ends = [...result.stderr.matchAll(/silence_end: ([0-9.]+)/g)].map((m) => Number(m[1]));
  return starts.map((start, i) => ({ start, end: ends[i] }));
})();
let at = lead;
const heardPauses = pauses.map((pause, i) => {
  at += parts[i].spoken.end - parts[i].spoken.start;
  const join = at;
  at += pause;
  const heard = silences.find((s) => s.start >= join - 0.02 && s.start < join + pause && s.end >= join + pause - 0.01);
  assert.ok(heard, `silencedetect hears no pause at ${join}: ${JSON.stringify(silences)}`);
  return heard;
});

ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=320x240:rate=24:duration=20', '-c:v', 'libx264', '-pix_fmt', 'yuv420p',
  join(media, 'picture.mp4'));
const srtTime = (t) => `00:00:${String(Math.floor(t)).padStart(2, '0')},000`;
writeFileSync(join(media, 'script.srt'),
  script.map((text, i) => `${i + 1}\n${srtTime(1 + 5 * i)} --> ${srtTime(4 + 5 * i)}\n${text}\n`).join('\n'));

const { call, ok, finished, run: runChecks } = clientSession(helper, sandbox, 'orvik-sync-short-pauses-test');

await runChecks(async () => {
  await ok('open_folder', { path: media });
  await ok('new_project', { name: 'At pace' });
  await clipsAdded(call, { clips: [
    { file: 'picture.mp4', track: 'V1', start: 0 }, { file: 'script.srt' }, { file: 'narration.m4a', track: 'A1', start: 22 }] });
  const clips = (await ok('get_timeline')).tracks.flatMap((t) => t.clips);
  const id = (name) => clips.find((c) => (c.file ?? '').endsWith(name)).id;
  const cues = (await ok('get_subtitles')).original.lines;
  assert.deepEqual(cues.map((c) => c.text), script);

  const job = await ok('sync_voiceover', {
    language: 'en',
    start: 0,
    paragraphs: [{ from: 0, to: 20, voiceover_id: id('narration.m4a'), clips: [{ clip_id: id('picture.mp4'), fit: 'trim' }],
      subtitles: cues.map((c) => c.id) }],
  });
  assert.equal(job.status, 'started', JSON.stringify(job));
  const done = await finished(job.job_id);
  assert.equal(done.applied, true, JSON.stringify(done));
  const spanStart = done.paragraphs[0].start;

  const synced = (await ok('get_subtitles')).original.lines;
  const cueOf = (i) => synced.find((c) => c.id === cues[i].id);
  let worst = 0;
  for (const [i, pause] of heardPauses.entries()) {
    const ends = cueOf(i).end - spanStart;
    const next = cueOf(i + 1).start - spanStart;
    worst = Math.max(worst, Math.abs(ends - pause.start), Math.abs(next - pause.end));
    const ms = Math.round(pauses[i] * 1000);
    assert.ok(Math.abs(ends - pause.start) <= 0.045,
      `cue ${i} ends at ${ends}, the ${ms} ms pause after it is heard at ${pause.start}-${pause.end}`);
    assert.ok(Math.abs(next - pause.end) <= 0.045,
      `cue ${i + 1} starts at ${next}, the ${ms} ms pause before it is heard at ${pause.start}-${pause.end}`);
  }
  console.log(`cue edges: at most ${worst.toFixed(3)} s from the pauses silencedetect hears`);
});
console.log('sync_voiceover on a narration with short pauses: all checks passed');
