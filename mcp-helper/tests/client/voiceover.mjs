// add_voiceover through the official MCP SDK client → orvik-mcp → the running application: three
// English lines with subtitles, spoken by eSpeak NG's "English (America)" and again, after
// download_voices installed the build's voice pack, by the on-device voice. For each run the voice
// files are judged by ffprobe (AAC, mono, about 64 kbit/s, the engine's rate), their levelling by
// ffmpeg's astats over 20 ms windows and sox's peak, the answer's starts by the 0.3 s rule, the
// lane and the single undo step by get_timeline, and an export of the timeline by
// pocketsphinx_continuous (word error rate) and ffmpeg's silencedetect (the cue edges). Two calls
// sent together whose lines start alike run side by side and each gets a name and a track of its
// own, ten rounds beside CPU burners; bad requests are refused with their
// own messages, writing no file and changing nothing.
// Usage: node voiceover.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { basename, dirname, join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, clipsAdded, ffmpeg, run, text } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node voiceover.mjs /path/to/orvik-mcp /path/to/orvik');

const sphinxModel = '/usr/share/pocketsphinx/model/en-us';
const judges = ['espeak-ng', 'ffmpeg', 'ffprobe', 'sox', 'pocketsphinx_continuous'];
const missing = judges.filter((tool) => spawnSync('sh', ['-c', `command -v ${tool}`]).status !== 0);
if (!existsSync(join(sphinxModel, 'cmudict-en-us.dict'))) missing.push(`${sphinxModel} (pocketsphinx-en-us)`);
if (missing.length) {
  if (process.env.CI === 'true') assert.fail(`missing judges: ${missing.join(', ')}`);
  console.log(`skipped: missing ${missing.join(', ')}`);
  process.exit(77);
}
const bundled = join(dirname(app), '..', 'share', 'orvik', 'Kokoro-82M-CoreML');
assert.ok(existsSync(join(bundled, 'manifest.json')), `the build laid out no voice pack at ${bundled}`);

const sandbox = makeSandbox(app, 'orvik-voiceover-sdk-', { logsApp: true, media: true });
const { folder: work, media } = sandbox;
// The voice pack goes into the sandbox; the build's own pack beside the application is its source.
sandbox.env.TAVLEN_VOICES_DIR = join(work, 'voices', 'Kokoro-82M-CoreML');
ffmpeg('-f', 'lavfi', '-i', 'color=c=black:s=1280x720:r=24:d=9', '-c:v', 'libx264', '-pix_fmt', 'yuv420p',
  join(media, 'black.mp4'));
const voiceovers = join(media, 'Orvik', 'Voiceovers');

// Short lines of plain words: each is one cue on a 1280×720 frame, and no pause inside one is as
// long as the 0.3 s between lines, so silencedetect finds one stretch of speech per line.
const lines = ['Open the window slowly', 'The garden looks green today', 'We will walk to the river'];

const { call, ok, refused, patient, finished, run: runChecks } = clientSession(helper, sandbox, 'orvik-voiceover-test');

// ---- judges ----
const words = (s) => s.toLowerCase().replace(/[^a-z' ]+/g, ' ').split(/\s+/).filter(Boolean);
function wordErrorRate(reference, heard) {
  let previous = Array.from({ length: heard.length + 1 }, (_, j) => j);
  for (let i = 1; i <= reference.length; i++) {
    const row = [i];
    for (let j = 1; j <= heard.length; j++)
      row[j] = Math.min(previous[j] + 1, row[j - 1] + 1, previous[j - 1] + (reference[i - 1] === heard[j - 1] ? 0 : 1));
    previous = row;
  }
  return previous[heard.length] / reference.length;
}
// The recogniser's own files for the lines' words: their entries of the CMU dictionary, and a
// bigram model (absolute discounting, backing off to add-one unigrams) in ARPA form, so that it
// judges how the words sound among the words that were said.
function recogniser() {
  const wanted = new Set(lines.flatMap(words));
  const entries = readFileSync(join(sphinxModel, 'cmudict-en-us.dict'), 'utf8').split('\n')
    .filter((line) => wanted.has(line.split(' ')[0].replace(/\(\d+\)$/, '')));
  const found = new Set(entries.map((line) => line.split(' ')[0].replace(/\(\d+\)$/, '')));
  assert.deepEqual([...wanted].filter((w) => !found.has(w)), [], 'the dictionary lacks words of the lines');
  const unigrams = new Map();
  const bigrams = new Map();
  const add = (map, key) => map.set(key, (map.get(key) ?? 0) + 1);
  for (const line of lines) {
    const said = ['<s>', ...words(line), '</s>'];
    said.forEach((w, i) => { add(unigrams, w); if (i + 1 < said.length) add(bigrams, `${w} ${said[i + 1]}`); });
  }
  const total = [...unigrams.values()].reduce((a, b) => a + b, 0);
  const p = new Map([...unigrams].map(([w, c]) => [w, (c + 1) / (total + unigrams.size)]));
  const discount = 0.5;
  let arpa = `\\data\\\nngram 1=${unigrams.size}\nngram 2=${bigrams.size}\n\n\\1-grams:\n`;
  for (const [w, c] of unigrams) {
    const next = [...bigrams.keys()].filter((k) => k.split(' ')[0] === w).map((k) => k.split(' ')[1]);
    const backoff = next.length ? Math.log10((discount * next.length / c) / (1 - next.reduce((s, n) => s + p.get(n), 0))) : 0;
    arpa += `${(w === '<s>' ? -99 : Math.log10(p.get(w))).toFixed(5)} ${w} ${backoff.toFixed(5)}\n`;
  }
  arpa += '\n\\2-grams:\n';
  for (const [k, c] of bigrams) arpa += `${Math.log10((c - discount) / unigrams.get(k.split(' ')[0])).toFixed(5)} ${k}\n`;
  arpa += '\n\\end\\\n';
  const lm = join(work, 'lines.lm');
  const dict = join(work, 'lines.dict');
  writeFileSync(lm, arpa);
  writeFileSync(dict, `${entries.join('\n')}\n`);
  return { lm, dict };
}

function probe(file) {
  const facts = JSON.parse(run('ffprobe', ['-v', 'error', '-show_streams', '-show_format', '-of', 'json', file],
    { encoding: 'utf8' }));
  return { stream: facts.streams.find((s) => s.codec_type === 'audio'), format: facts.format };
}
// The RMS level (dB) of each 20 ms window of the file at its own rate.
function windowLevels(file, rate) {
  const out = run('ffmpeg', ['-v', 'error', '-nostdin', '-i', file, '-af',
    `asetnsamples=n=${Math.floor(rate * 0.02)}:p=0,astats=metadata=1:reset=1,` +
    'ametadata=mode=print:key=lavfi.astats.Overall.RMS_level:file=-', '-f', 'null', '-'], { encoding: 'utf8' });
  return [...out.matchAll(/RMS_level=(-?[\d.]+|-inf)/g)].map((m) => (m[1] === '-inf' ? -Infinity : Number(m[1])));
}
// The speech level as the levelling measures it: windows below the −45 dBFS gate are silence, and
// windows more than four times the median's amplitude (12 dB) are clicks; the rest are averaged
// by their power.
function speechLevel(levels) {
  const speech = levels.filter((l) => l >= -45).sort((a, b) => a - b);
  assert.ok(speech.length > 10, `only ${speech.length} speech windows`);
  const median = speech[Math.floor(speech.length / 2)];
  const counted = speech.filter((l) => l <= median + 20 * Math.log10(4));
  return 10 * Math.log10(counted.reduce((s, l) => s + 10 ** (l / 10), 0) / counted.length);
}
// sox's peak of the decoded file, in dBFS.
function peakLevel(file) {
  const wav = join(work, 'decoded.wav');
  ffmpeg('-i', file, '-c:a', 'pcm_f32le', wav);
  const stats = spawnSync('sox', [wav, '-n', 'stats'], { encoding: 'utf8' });
  assert.equal(stats.status, 0, stats.stderr);
  const peak = stats.stderr.match(/Pk lev dB\s+(-?[\d.]+|-inf)/);
  assert.ok(peak, stats.stderr);
  return Number(peak[1]);
}
// A voice file: AAC, mono, at the engine's rate, about 64 kbit/s, its speech at −18 dBFS and its
// peaks held under −0.8 dBFS (the levelling's ceiling is −1 dBFS; the codec may move a peak a
// little). The rate is the stream's bytes over its duration: a line of a second or two is only a
// few dozen AAC frames, among them the encoder's priming frame and the quiet ends of the speech,
// so a frame more or less moves it by several per cent; 12.5 % either way is allowed.
function judgeFile(file, rate) {
  const { stream, format } = probe(file);
  assert.equal(stream.codec_name, 'aac', file);
  assert.equal(stream.channels, 1, file);
  assert.equal(Number(stream.sample_rate), rate, file);
  const bits = Number(stream.bit_rate ?? format.bit_rate);
  const level = speechLevel(windowLevels(file, rate));
  const peak = peakLevel(file);
  console.log(`${basename(file)}: ${bits} bit/s, ${Number(format.duration).toFixed(3)} s, speech ${level.toFixed(2)} dBFS, peak ${peak} dBFS`);
  assert.ok(Math.abs(bits - 64000) <= 8000, `${file}: ${bits} bit/s`);
  assert.ok(Math.abs(level + 18) <= 1.5, `${file}: speech at ${level.toFixed(2)} dBFS`);
  assert.ok(peak <= -0.8, `${file}: peak ${peak} dBFS`);
}
// The stretches of sound in the export (silencedetect at −45 dBFS, pauses of 0.2 s or longer).
function speechStretches(file, duration) {
  const out = spawnSync('ffmpeg', ['-nostats', '-nostdin', '-i', file, '-vn', '-af', 'silencedetect=n=-45dB:d=0.2',
    '-f', 'null', '-'], { encoding: 'utf8' }).stderr;
  const stretches = [];
  let from = 0;  // where the current stretch of sound began; none while silent
  for (const m of out.matchAll(/silence_(start|end): (-?[\d.]+)/g)) {
    const at = Number(m[2]);
    if (m[1] === 'start') {
      if (from !== undefined && at > from + 0.01) stretches.push({ start: from, end: at });
      from = undefined;
    } else {
      from = at;
    }
  }
  if (from !== undefined && duration > from + 0.01) stretches.push({ start: from, end: duration });
  return stretches;
}

const timeline = () => ok('get_timeline');
const audioTracks = async () => (await timeline()).tracks.filter((t) => t.kind === 'audio');
const round3 = (x) => Math.round(x * 1000) / 1000;

// One voice-over of the three lines: files, levels, starts, lane, export, words and cues; then one
// undo removes it all.
async function judgeRun(name, args, voice, rate) {
  const before = new Set(existsSync(voiceovers) ? readdirSync(voiceovers) : []);
  const playhead = (await timeline()).playhead;
  const answer = await ok('add_voiceover', { lines: lines.map((t) => ({ text: t })), subtitles: true, ...args });
  assert.equal(answer.voice.name, voice.name, JSON.stringify(answer.voice));
  assert.equal(answer.voice.quality, voice.quality, JSON.stringify(answer.voice));
  assert.equal(answer.added.length, 3, JSON.stringify(answer));
  assert.deepEqual(answer.added.map((a) => a.text), lines);

  // The files: one per line, new in the folder, named from the line's first words.
  const made = readdirSync(voiceovers).filter((f) => !before.has(f)).sort();
  assert.deepEqual(made, answer.added.map((a) => basename(a.file)).sort(), JSON.stringify(answer.added));
  for (const [i, a] of answer.added.entries()) {
    assert.equal(a.file, `Orvik/Voiceovers/${basename(a.file)}`);
    // The line's first 24 characters (its words are plain letters), a word the cut halves halved.
    const named = basename(a.file).replace(/( \d+)?\.m4a$/, '');
    assert.equal(named, lines[i].slice(0, 24).trim(), a.file);
    judgeFile(join(voiceovers, basename(a.file)), rate);
  }

  // The starts: the first at the playhead, each next 0.3 s after the end of the one before.
  assert.equal(answer.added[0].start, round3(playhead));
  for (let i = 1; i < 3; i++)
    assert.ok(Math.abs(answer.added[i].start - (answer.added[i - 1].end + 0.3)) <= 0.0011, JSON.stringify(answer.added));
  // One lane holds the three clips, at the answer's places.
  const lanes = await audioTracks();
  assert.equal(lanes.length, 1, JSON.stringify(lanes));
  assert.ok(answer.added.every((a) => a.track === lanes[0].track), JSON.stringify(answer.added));
  assert.deepEqual(lanes[0].clips.map((c) => [c.id, c.start, c.end]), answer.added.map((a) => [a.id, a.start, a.end]));

  // The cues: one per line, inside its clip.
  assert.equal(answer.subtitles.added, 3, JSON.stringify(answer.subtitles));
  const cues = (await ok('get_subtitles')).original.lines;
  assert.deepEqual(cues.map((c) => c.text), lines);

  // The export: heard by the recogniser, and its stretches of speech where the cues are.
  // Asked again while the video engine is still being found, as an agent does.
  const job = await patient.ok('export_video', { project: 'p1', preset: 'quick_review', name: `Voiceover ${name}` });
  const done = await finished(job.job_id);
  const raw = join(work, 'heard.raw');
  ffmpeg('-i', done.path, '-vn', '-af', 'adelay=delays=500:all=1,apad=pad_dur=1,aresample=16000', '-ac', '1',
    '-f', 's16le', raw);
  const { lm, dict } = recogniser();
  const heard = words(run('pocketsphinx_continuous', ['-infile', raw, '-lm', lm, '-dict', dict, '-logfn', '/dev/null'],
    { encoding: 'utf8' }).replace(/\(\d+\)/g, ''));
  const wer = wordErrorRate(words(lines.join(' ')), heard);
  console.log(`${name}: heard "${heard.join(' ')}", word error rate ${wer.toFixed(3)}`);
  assert.ok(wer < 0.3, `${name}: word error rate ${wer}`);

  const stretches = speechStretches(done.path, Number(probe(done.path).format.duration));
  console.log(`${name}: speech ${JSON.stringify(stretches.map((s) => [round3(s.start), round3(s.end)]))}, ` +
    `cues ${JSON.stringify(cues.map((c) => [c.start, c.end]))}`);
  assert.equal(stretches.length, 3, JSON.stringify(stretches));
  for (const [i, cue] of cues.entries()) {
    assert.ok(Math.abs(cue.start - stretches[i].start) <= 0.1, `${name}: cue ${i} starts ${cue.start}, speech ${stretches[i].start}`);
    assert.ok(Math.abs(cue.end - stretches[i].end) <= 0.1, `${name}: cue ${i} ends ${cue.end}, speech ${stretches[i].end}`);
  }

  // One undo step takes the three clips and the cues away; the files stay.
  assert.equal((await ok('undo', {})).undone_steps, 1);
  assert.deepEqual(await audioTracks(), []);
  assert.deepEqual((await timeline()).subtitles, {});
  assert.equal((await ok('get_subtitles')).original.total, 0);
  for (const f of made) assert.ok(existsSync(join(voiceovers, f)), f);
  return made;
}

await runChecks(async () => {
  await ok('open_folder', { path: media });
  await ok('new_project', { name: 'Narration' });
  await clipsAdded(call, { clips: [{ file: 'black.mp4' }] });
  const shape = JSON.stringify((await timeline()).tracks);

  // Bad requests: each refused with its message, no file written and nothing changed.
  const one = [{ text: 'Open the window slowly' }];
  const roles = 'zh_female_lively, zh_female_warm, zh_male, en_female_lively, en_female_warm, en_male, ' +
    'en_female_british, en_male_british';
  const bad = [
    [{ lines: Array.from({ length: 51 }, (_, i) => ({ text: `Line ${i}` })) }, 'lines is required: give 1–50 voiceover lines.'],
    [{ lines: [{ text: 'e\u0301'.repeat(1001) }] }, 'lines[0]: give 1–1000 characters.'],
    [{ lines: one, track: 'V1' }, 'A voiceover goes on an audio track (A1, A2… or new_audio).'],
    [{ lines: one, max_lines: 2 }, 'max_lines only applies with subtitles=true.'],
    [{ lines: one, clone_from: 'nowhere.wav' }, 'There is no file at nowhere.wav.'],
    [{ lines: one, voice: 'Nobody' }, `There is no voice called Nobody. Use a role (${roles}), one of Orvik's voices ` +
      '(such as af_heart or zf_xiaoxiao), or the name of a voice installed on this computer.'],
  ];
  for (const [args, message] of bad) assert.equal(await refused('add_voiceover', args), message);
  assert.equal(JSON.stringify((await timeline()).tracks), shape);
  assert.ok(!existsSync(voiceovers), 'a refused call wrote a voice file');

  // The system voice: eSpeak NG's American English, by its name.
  const espeakVoices = run('espeak-ng', ['--voices=en'], { encoding: 'utf8' });
  assert.match(espeakVoices, /English_\(America\)/);
  const system = await judgeRun('system voice', { voice: 'English (America)' }, { name: 'English (America)', quality: 'basic' }, 22050);

  // The on-device voice, once download_voices has installed it.
  const download = await ok('add_voiceover', { lines: one, download_voices: true });
  if (download.status === 'downloading') {
    assert.match(download.job_id, /^voices-\d+$/, JSON.stringify(download));
    const job = await finished(download.job_id);
    assert.equal(job.message, "Orvik's voices are downloaded. Call add_voiceover with your lines.", JSON.stringify(job));
  } else {
    assert.equal(download.status, 'installed', JSON.stringify(download));
  }
  assert.deepEqual(await ok('add_voiceover', { lines: one, download_voices: true }),
    { status: 'installed', next_step: "Orvik's voices are ready: call add_voiceover with your lines." });
  const onDevice = await judgeRun('on-device voice', {}, { name: 'af_heart', quality: 'Orvik voice' }, 24000);
  assert.equal(new Set([...system, ...onDevice]).size, 6, 'the second run wrote files of its own');

  // Two calls sent together whose lines start alike, round after round beside busy processors:
  // they run side by side, so either may come first, and each takes one of the round's two names
  // (plain, then numbered) and a track of its own.
  const said = ['Welcome back to the studio tonight', 'Welcome back to the studio tomorrow'];
  const number = (file) => {
    // Both lines' first 24 characters: "Welcome back to the stud".
    const m = file.match(/^Welcome back to the stud(?: (\d+))?\.m4a$/);
    assert.ok(m, file);
    return m[1] ? Number(m[1]) : 1;
  };
  const trackIndex = (track) => Number(track.replace(/^A/, ''));
  const burners = Array.from({ length: 3 }, () => spawn('sh', ['-c', 'while :; do :; done'], { stdio: 'ignore' }));
  try {
    for (let round = 0; round < 10; round++) {
      const both = await Promise.all(said.map((t) => call('add_voiceover', { lines: [{ text: t }] })));
      const added = both.map((r, i) => {
        assert.equal(r.isError, false, text(r));
        const a = JSON.parse(text(r)).added[0];
        assert.equal(a.text, said[i], text(r));
        return a;
      });
      const files = added.map((a) => basename(a.file));
      console.log(`round ${round}: ${files.join(' | ')} on ${added.map((a) => a.track).join(' | ')}`);
      assert.deepEqual(files.map(number).sort((a, b) => a - b), [2 * round + 1, 2 * round + 2], `round ${round}: ${files.join(' | ')}`);
      assert.notEqual(trackIndex(added[0].track), trackIndex(added[1].track), `round ${round}: ${JSON.stringify(added)}`);
      if (round === 0) for (const f of files) judgeFile(join(voiceovers, f), 24000);
    }
  } finally {
    for (const b of burners) b.kill('SIGKILL');
  }
});
console.log('voiceover: all checks passed');
