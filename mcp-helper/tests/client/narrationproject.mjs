// The narrated project that the sync_voiceover test and its benchmark make: three paragraphs of
// three short sentences that espeak-ng speaks (an old narration at 140 words a minute, new ones at
// 180, the third paragraph's new one at 110 so that it grows), a testsrc2 picture per paragraph,
// and the judges' reading of every new narration (pocketsphinx_continuous words, silencedetect
// speech), whose sentences give the edges the cues must land on; the cues say what the script says.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { spawnSync } from 'node:child_process';
import { ffmpeg, run } from './session.mjs';

export const paragraphs = [
  ['Today we will talk about the weather.', 'It is going to rain tomorrow.', 'Please take your coat.'],
  ['The city has a new park.', 'Children play there every day.', 'Their parents sit on the grass.'],
  ['We thank you for listening.', 'Please come back next week.', 'See you all next time.'],
];
// The klatt variant is the espeak-ng voice that the US English model hears best, and these are
// sentences that the application and pocketsphinx_continuous hear alike at these rates.
const voice = 'en-us+klatt';
const lead = 0.4;
const pause = 0.5;
const step = 0.125;  // paragraph lengths in whole frames at 24 fps, exact in milliseconds
export const fits = ['speed', 'trim', 'freeze'];

export function seconds(file) {
  return Number(String(run('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', file],
    { encoding: 'utf8' })).trim());
}

// The sentences spoken at `rate` one after another, with silence before, between and after them,
// as 16 kHz mono WAV; padded to `total` seconds when given.
export function spokenParagraph(folder, name, sentences, rate, total) {
  const parts = sentences.map((sentence, i) => {
    const wav = join(folder, `${name}-${i}.wav`);
    run('espeak-ng', ['-v', voice, '-s', String(rate), '-w', wav, sentence]);
    return wav;
  });
  const inputs = parts.flatMap((p) => ['-i', p]);
  const chain = parts.map((_, i) => `[${i}]aresample=16000,apad=pad_dur=${pause}[s${i}]`).join(';');
  const joined = join(folder, `${name}.wav`);
  const tail = total ? `,apad=whole_dur=${total},atrim=0:${total}` : '';
  ffmpeg('-f', 'lavfi', '-i', `anullsrc=r=16000:cl=mono:d=${lead}`, ...inputs, '-filter_complex',
    `${chain.replace(/\[(\d+)\]/g, (_, i) => `[${Number(i) + 1}]`)};[0]${parts.map((_, i) => `[s${i}]`).join('')}` +
    `concat=n=${parts.length + 1}:v=0:a=1${tail}[out]`, '-map', '[out]', '-ac', '1', '-ar', '16000', joined);
  return joined;
}

// Where ffmpeg hears speech: the stretches between its silences.
export function speech(file, length) {
  const result = spawnSync('ffmpeg', ['-nostdin', '-nostats', '-i', file, '-af', 'silencedetect=n=-40dB:d=0.25', '-f', 'null', '-'],
    { encoding: 'utf8' });
  assert.equal(result.status, 0, result.stderr);
  const spoken = result.stderr;
  const starts = [...spoken.matchAll(/silence_start: (-?[0-9.]+)/g)].map((m) => Math.max(0, Number(m[1])));
  const ends = [...spoken.matchAll(/silence_end: ([0-9.]+)/g)].map((m) => Number(m[1]));
  const stretches = [];
  // Speech from the start unless a silence opens the file (a file with no silence is all speech).
  let from = starts.length === 0 || starts[0] > 0.001 ? 0 : undefined;
  for (let i = 0; i < starts.length; i++) {
    if (from !== undefined && starts[i] > from) stretches.push({ start: from, end: starts[i] });
    from = ends[i];
  }
  if (from !== undefined && from < length - 0.05) stretches.push({ start: from, end: length });
  return stretches;
}

// What pocketsphinx_continuous and silencedetect find in one narration file: its sentences with
// their words, word edges and speech edges (seconds of the file).
export function judgeNarration(folder, narration) {
  const raw = join(folder, `${narration.name}.raw`);
  ffmpeg('-i', narration.file, '-f', 's16le', '-ac', '1', '-ar', '16000', raw);
  const lines = String(run('pocketsphinx_continuous', ['-infile', raw, '-time', 'yes', '-logfn', '/dev/null'],
    { encoding: 'utf8' })).split('\n');
  const words = [];
  for (const line of lines) {
    const m = line.match(/^(\S+) ([0-9.]+) ([0-9.]+) [0-9.]+$/);
    if (!m || m[1].startsWith('<') || m[1].startsWith('[')) continue;
    words.push({ text: m[1].replace(/\(\d+\)$/, ''), start: Number(m[2]), end: Number(m[3]) });
  }
  const stretches = speech(narration.file, narration.duration);
  assert.equal(stretches.length, 3, `${narration.name}: ${JSON.stringify(stretches)}`);
  const sentences = stretches.map((s, j) => {
    const inside = words.filter((w) => (w.start + w.end) / 2 >= s.start - 0.1 && (w.start + w.end) / 2 <= s.end + 0.1);
    assert.ok(inside.length > 0, `${narration.name}: pocketsphinx_continuous heard nothing of sentence ${j}`);
    return { text: inside.map((w) => w.text).join(' '), wordStart: inside[0].start, wordEnd: inside.at(-1).end,
      speechStart: s.start, speechEnd: s.end };
  });
  return { words, sentences };
}

const srtTime = (t) => {
  const ms = Math.round(t * 1000);
  const pad = (n, w = 2) => String(n).padStart(w, '0');
  return `${pad(Math.floor(ms / 3600000))}:${pad(Math.floor(ms / 60000) % 60)}:${pad(Math.floor(ms / 1000) % 60)},${pad(ms % 1000, 3)}`;
};

// Makes the media in `folder`: old.m4a (three paragraphs), pic-N.mp4 (one picture per paragraph,
// as long as it), new-N.m4a (the new narrations) and cues.srt (one cue per old sentence, worded as
// the script writes it). Answers the paragraph bounds, the add_clips entries,
// the new narrations and what to read the item ids from.
export function buildNarrationProject(folder) {
  const old = paragraphs.map((sentences, p) => {
    const probe = spokenParagraph(folder, `probe-${p}`, sentences, 140);
    const length = Math.ceil((seconds(probe) + 0.2) / step) * step;
    return { file: spokenParagraph(folder, `old-${p}`, sentences, 140, length), length };
  });
  const bounds = [0];
  for (const o of old) bounds.push(bounds.at(-1) + o.length);
  const oldWav = join(folder, 'old.wav');
  ffmpeg(...old.flatMap((o) => ['-i', o.file]), '-filter_complex', `${old.map((_, i) => `[${i}]`).join('')}concat=n=3:v=0:a=1[out]`,
    '-map', '[out]', oldWav);
  ffmpeg('-i', oldWav, '-c:a', 'aac', '-b:a', '96k', join(folder, 'old.m4a'));
  const looks = ['null', 'negate', 'hue=h=120'];
  for (const [p, o] of old.entries())
    ffmpeg('-f', 'lavfi', '-i', `testsrc2=size=320x240:rate=24:duration=${o.length},${looks[p]}`,
      '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-an', join(folder, `pic-${p}.mp4`));

  const narrations = paragraphs.map((sentences, p) => {
    const name = `new-${p}`;
    const wav = spokenParagraph(folder, `${name}-speech`, sentences, p === 2 ? 110 : 180);
    const file = join(folder, `${name}.m4a`);
    ffmpeg('-i', wav, '-c:a', 'aac', '-b:a', '96k', file);
    return { name, file, duration: seconds(file) };
  });

  const oldSpeech = speech(oldWav, bounds[3]);
  assert.equal(oldSpeech.length, 9, JSON.stringify(oldSpeech));
  const heard = narrations.map((n) => judgeNarration(folder, n));
  let srt = '';
  oldSpeech.forEach((s, k) => {
    const p = Math.floor(k / 3);
    const start = Math.max(s.start, bounds[p]);
    const end = Math.min(s.end, bounds[p + 1]);
    srt += `${k + 1}\n${srtTime(start)} --> ${srtTime(end)}\n${paragraphs[p][k % 3]}\n\n`;
  });
  writeFileSync(join(folder, 'cues.srt'), srt);

  // Two calls to add_clips: the old edit, then the new narrations on an audio lane of their own
  // after its end.
  let later = bounds[3] + 1;
  const clips = [[
    ...old.map((_, p) => ({ file: `pic-${p}.mp4`, track: 'V1', start: bounds[p] })),
    ...old.map((_, p) => ({ file: 'old.m4a', track: 'A1', start: bounds[p], source_in: bounds[p], source_out: bounds[p + 1] })),
    { file: 'cues.srt' },
  ], narrations.map((n, p) => {
    const at = later;
    later += n.duration + 1;
    return { file: `${n.name}.m4a`, track: p === 0 ? 'new_audio' : 'A2', start: at };
  })];
  const idsFrom = (timeline) => {
    const all = timeline.tracks.flatMap((t) => t.clips);
    const named = (name) => all.filter((c) => (c.file ?? '').endsWith(name)).sort((a, b) => a.start - b.start);
    const pictures = old.map((_, p) => named(`pic-${p}.mp4`)[0]);
    pictures.forEach((c, p) => {
      assert.ok(c, `picture ${p} missing: ${JSON.stringify(timeline.tracks)}`);
      assert.deepEqual([c.start, c.end], [bounds[p], bounds[p + 1]], JSON.stringify(c));
    });
    const olds = named('old.m4a');
    assert.equal(olds.length, 3, JSON.stringify(timeline.tracks));
    return { pictures: pictures.map((c) => c.id), old: olds.map((c) => c.id),
      narrations: narrations.map((n) => named(`${n.name}.m4a`)[0].id) };
  };
  return { bounds, fits, clips, narrations, heard, idsFrom,
    title: { start: 0.5, duration: 1.5 }, shape: { start: bounds[1] + 0.5, duration: 1.5 } };
}

// The sync_voiceover arguments: each old paragraph to its new narration, with its picture, the
// title (paragraph 0), the shape (paragraph 1) and its cues.
export function syncArguments(bounds, ids, fitsOf, { title, shape, cues }) {
  return {
    language: 'en',
    start: 0,
    paragraphs: bounds.slice(0, 3).map((from, p) => ({
      from, to: bounds[p + 1],
      voiceover_id: ids.narrations[p], old_voiceover_id: ids.old[p],
      clips: [{ clip_id: ids.pictures[p], fit: fitsOf[p] }],
      texts: p === 0 && title ? [title] : [],
      shapes: p === 1 && shape ? [shape] : [],
      subtitles: cues?.[p] ?? [],
    })),
  };
}
