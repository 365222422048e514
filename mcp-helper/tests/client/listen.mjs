// listen through orvik-mcp and the running application, with the official MCP SDK client, on
// sound made with ffmpeg and sox: levels, peaks and silences against ffmpeg's astats,
// volumedetect and silencedetect; a movie whose sound starts late heard where ffprobe puts it;
// a 120 bpm click's beats against the half-second grid and `aubio beat`.
// Usage: node listen.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, payload, text } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node listen.mjs /path/to/orvik-mcp /path/to/orvik');
const sandbox = makeSandbox(app, 'orvik-listen-sdk-');
const { folder, pidFile, env } = sandbox;

function run(argv) {
  const result = spawnSync(argv[0], argv.slice(1), { encoding: 'utf8' });
  assert.equal(result.status, 0, `${argv.join(' ')}: ${result.stderr}`);
  return result.stdout + result.stderr;
}
function judged(text, pattern) {
  const m = text.match(pattern);
  assert.ok(m, `no ${pattern} in ${text}`);
  return Number(m[1]);
}

const media = join(folder, 'media');
mkdirSync(media);
const gap = join(media, 'gap.wav');
const tone = join(media, 'tone.wav');
const clicks = join(media, 'clicks.wav');
// Edges on multiples of 2048 frames at 48 kHz: tone, silence from 0.98133 to 2.00533 s, tone.
run(['ffmpeg', '-v', 'error', '-f', 'lavfi', '-i',
  "aevalsrc=exprs='if(between(t,47104/48000,96256/48000),0,0.5*sin(2*PI*440*t))':s=48000:d=3", gap]);
run(['sox', '-n', '-r', '48000', '-c', '1', tone, 'synth', '2', 'sine', '440', 'vol', '0.5']);
const click = join(media, 'click-one.wav');
run(['sox', '-n', '-r', '44100', '-c', '1', click, 'synth', '0.01', 'sine', '1000', 'pad', '0', '0.49']);
run(['sox', ...Array(40).fill(click), clicks]);
// A movie whose sound starts 2.978 s after its picture (ffprobe's start_time of the sound).
const late = join(media, 'late.mov');
run(['ffmpeg', '-v', 'error', '-f', 'lavfi', '-i', 'testsrc2=s=320x240:r=25:d=6', '-itsoffset', '2.978', '-f', 'lavfi',
  '-i', 'sine=f=440:r=48000:d=3.022', '-map', '0:v', '-map', '1:a', '-c:v', 'libx264', '-preset', 'ultrafast',
  '-c:a', 'pcm_s16le', late]);
const soundStart = Number(run(['ffprobe', '-v', 'error', '-select_streams', 'a:0', '-show_entries', 'stream=start_time',
  '-of', 'csv=p=0', late]).trim());
assert.ok(Math.abs(soundStart - 2.978) < 0.01, `the sound starts at ${soundStart}`);

const { call, ok, refused, run: runChecks } = clientSession(helper, sandbox, 'orvik-listen-test');

await runChecks(async () => {
  assert.equal((await call('get_status')).isError, false);

  // Outside the opened folder the question comes first, even for a file that is not there.
  const outside = payload(await call('listen', { file: join(folder, 'elsewhere', 'none.wav') }));
  assert.equal(outside?.status, 'needs_confirmation', JSON.stringify(outside));

  assert.equal((await call('open_folder', { path: media })).isError, false);
  const missing = await call('listen', { file: 'none.wav' });
  assert.equal(missing.isError, true);
  assert.equal(text(missing), 'none.wav does not exist.');
  const order = await call('listen', { file: 'gap.wav', from: 2, to: 1 });
  assert.equal(text(order), 'to must be after from.');
  const timeline = await call('listen', { file: 'gap.wav', from: 1 });
  assert.equal(text(timeline), 'from/to are timeline seconds; for part of a file use source_in/source_out.');
  assert.equal(text(await call('listen', { beats: true })), 'beats needs a clip_id (a music clip) or a file.');

  // Silences and peak of the whole file against silencedetect and volumedetect.
  const heard = payload(await call('listen', { file: 'gap.wav' }));
  assert.ok(heard, 'no answer');
  assert.equal(heard.listened_to, 'gap.wav');
  assert.equal(heard.to, 3);
  const detect = run(['ffmpeg', '-nostats', '-i', gap, '-af', 'silencedetect=n=-45dB:d=0.5,volumedetect', '-f', 'null', '-']);
  assert.equal(heard.silences.length, 1, JSON.stringify(heard));
  assert.ok(Math.abs(heard.silences[0][0] - judged(detect, /silence_start: ([0-9.]+)/)) <= 0.02, JSON.stringify(heard));
  assert.ok(Math.abs(heard.silences[0][1] - judged(detect, /silence_end: ([0-9.]+)/)) <= 0.02, JSON.stringify(heard));
  assert.ok(Math.abs(heard.peak_db - judged(detect, /max_volume: (-?[0-9.]+) dB/)) <= 0.5, JSON.stringify(heard));

  // The level of a steady tone, whole and as a source range, against astats.
  const stats = run(['ffmpeg', '-nostats', '-i', tone, '-af', 'astats', '-f', 'null', '-']);
  const rms = judged(stats, /Overall[\s\S]*?RMS level dB: (-?[0-9.]+)/);
  const steady = payload(await call('listen', { file: 'tone.wav' }));
  assert.ok(Math.abs(steady.level_db - rms) <= 0.5, `${steady.level_db} vs ${rms}`);
  const part = payload(await call('listen', { file: 'tone.wav', source_in: 0.5, source_out: 1.5 }));
  assert.equal(part.from, 0.5);
  assert.equal(part.to, 1.5);
  assert.ok(Math.abs(part.level_db - rms) <= 0.5, `${part.level_db} vs ${rms}`);
  const empty = await call('listen', { file: 'tone.wav', source_in: 1.5, source_out: 0.5 });
  assert.equal(text(empty), "source_out must be after source_in, within the file's 2.00 s duration.");

  // Sound that starts late is heard where the file has it: nothing before it, the tone after it.
  assert.equal(text(await call('listen', { file: 'late.mov', source_in: 0, source_out: 2.5 })),
    'No audio samples were found in the requested source range.');
  assert.equal(text(await call('listen', { file: 'late.mov', source_in: 0, source_out: 6 })),
    'This source range has discontinuous or missing audio coverage; no complete audio report was returned.');
  const covered = payload(await call('listen', { file: 'late.mov', source_in: 3.1, source_out: 5.9 }));
  assert.equal(covered?.from, 3.1, JSON.stringify(covered));
  assert.equal(covered.to, 5.9);
  const lateStats = run(['ffmpeg', '-nostats', '-i', late, '-map', '0:a', '-af', 'atrim=start=3.1:end=5.9,astats', '-f', 'null', '-']);
  const lateRms = judged(lateStats, /Overall[\s\S]*?RMS level dB: (-?[0-9.]+)/);
  assert.ok(Math.abs(covered.level_db - lateRms) <= 0.5, `${covered.level_db} vs ${lateRms}`);
  const wholeLate = payload(await call('listen', { file: 'late.mov' }));
  assert.ok(Math.abs(wholeLate?.to - 6) <= 0.01, JSON.stringify(wholeLate));
  assert.equal(wholeLate.silences.length, 1, JSON.stringify(wholeLate));
  assert.equal(wholeLate.silences[0][0], 0);
  assert.ok(Math.abs(wholeLate.silences[0][1] - soundStart) <= 0.05, JSON.stringify(wholeLate));

  // A 120 bpm click: beats on the half-second grid (± 10 ms) in step with aubio's.
  const music = payload(await call('listen', { file: 'clicks.wav', beats: true }));
  assert.ok(Array.isArray(music?.beats), JSON.stringify(music));
  assert.ok(Math.abs(music.tempo_bpm - 120) <= 1, JSON.stringify(music));
  assert.ok(music.beats.length >= 30, JSON.stringify(music));
  assert.ok(music.beat_note.startsWith('Beat analysis uses a shared whole-song window'));
  // The half-second grid through the median phase: nearly every beat within 10 ms of it (the
  // beats are written to 0.01 s, so half a step more).
  const phase = (t) => ((t % 0.5) + 0.5) % 0.5;
  const off = (a, b) => { const d = Math.abs(a - b); return Math.min(d, 0.5 - d); };
  const sorted = music.beats.map(phase).sort((a, b) => a - b);
  const ours = sorted[Math.floor(sorted.length / 2)];
  const onGrid = music.beats.filter((t) => off(phase(t), ours) <= 0.015).length;
  assert.ok(onGrid * 10 >= music.beats.length * 9, `${onGrid} of ${music.beats.length} beats on the grid of ${ours}`);
  const aubio = run(['aubio', 'beat', clicks]).trim().split(/\s+/).map(Number).filter((t) => t > 2);
  assert.ok(aubio.length >= 5, 'aubio found too few beats');
  const theirs = phase(aubio[aubio.length - 1]);
  assert.ok(off(ours, theirs) <= 0.025, `ours ${ours}, aubio ${theirs}`);
  console.log('listen through orvik-mcp: all checks passed');
});
