// The subtitle tools through orvik-mcp and the running application, with the official MCP SDK
// client, on a movie whose sound espeak-ng speaks: generate_subtitles and get_job until done,
// the lines' words against pocketsphinx_continuous on the same sound and their times against
// ffmpeg's silencedetect; translate_subtitles into Spanish against `apertium -u eng-spa` of the
// same lines; edit_subtitles (changes, a merge, a regex replacement, a style) as one undoable
// step; export_subtitles read back by ffmpeg; a backtracking regex refused while get_status
// answers. The application runs under a German locale, so numbers written with the locale
// would show in the files and answers.
// Usage: node subtitles.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, text } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node subtitles.mjs /path/to/orvik-mcp /path/to/orvik');
for (const tool of ['espeak-ng', 'ffmpeg', 'ffprobe', 'pocketsphinx_continuous', 'apertium']) {
  if (spawnSync('sh', ['-c', `command -v ${tool}`]).status !== 0) {
    if (process.env.CI === 'true') assert.fail(`${tool} is missing`);
    console.log(`skipped: ${tool} is missing`);
    process.exit(0);
  }
}
const sandbox = makeSandbox(app, 'orvik-subtitles-sdk-');
const { folder, pidFile, env } = sandbox;
env.LC_ALL = 'de_DE.UTF-8';

function run(command, args, input) {
  const result = spawnSync(command, args, { encoding: 'utf8', input, maxBuffer: 64 * 1024 * 1024 });
  assert.equal(result.status, 0, `${command} ${args.join(' ')}: ${result.stderr}`);
  return result;
}
const words = (text) => text.toLowerCase().replace(/[^a-z' ]+/g, ' ').split(/\s+/).filter(Boolean);
// The length of the longest run of words the two lists share in order.
function commonInOrder(a, b) {
  let previous = new Array(b.length + 1).fill(0);
  for (let i = 1; i <= a.length; i++) {
    const row = new Array(b.length + 1).fill(0);
    for (let j = 1; j <= b.length; j++)
      row[j] = a[i - 1] === b[j - 1] ? previous[j - 1] + 1 : Math.max(previous[j], row[j - 1]);
    previous = row;
  }
  return previous[b.length];
}

const media = join(folder, 'media');
mkdirSync(media);
const spoken = [
  'The weather is nice today and we are going to the park.',
  'After lunch we will read a book about the history of the city.',
];
const parts = spoken.map((line, i) => {
  const wav = join(media, `part${i}.wav`);
  run('espeak-ng', ['-v', 'en-us', '-s', '140', '-w', wav, line]);
  return wav;
});
const speech = join(media, 'speech.wav');
run('ffmpeg', ['-v', 'error', '-i', parts[0], '-i', parts[1], '-filter_complex',
  '[0]aresample=16000,apad=pad_dur=1.5[a];[1]aresample=16000,apad=pad_dur=1[b];[a][b]concat=n=2:v=0:a=1[out]',
  '-map', '[out]', '-ac', '1', '-ar', '16000', speech]);
const duration = Number(run('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', speech]).stdout);
run('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', `testsrc2=size=640x360:rate=25:duration=${duration}`, '-i', speech,
  '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest', join(media, 'talk.mp4')]);
// The judges: the recogniser's own command line on the movie's sound (as the application hears
// it, after the AAC round trip), and where ffmpeg hears speech.
const raw = join(folder, 'speech.raw');
run('ffmpeg', ['-v', 'error', '-i', join(media, 'talk.mp4'), '-f', 's16le', '-ac', '1', '-ar', '16000', raw]);
const cliWords = words(run('pocketsphinx_continuous', ['-infile', raw, '-logfn', '/dev/null']).stdout);
const silences = run('ffmpeg', ['-nostats', '-i', speech, '-af', 'silencedetect=n=-35dB:d=0.8', '-f', 'null', '-']).stderr;
const pauseStart = Number(silences.match(/silence_start: ([0-9.]+)/)[1]);
const pauseEnd = Number(silences.match(/silence_end: ([0-9.]+)/)[1]);

const { client, ok: call, refused, finished, run: runChecks } = clientSession(helper, sandbox, 'orvik-subtitles-test');

await runChecks(async () => {
  await call('open_folder', { path: media });
  await call('new_project', { name: 'Talk' });
  for (let tries = 0; ; ++tries) {
    const result = await client.callTool({ name: 'add_clips', arguments: { clips: [{ file: 'talk.mp4' }] } });
    if (result.isError && text(result).includes('"retryable"') && tries < 40) {
      await new Promise((resolve) => setTimeout(resolve, 500));
      continue;
    }
    assert.equal(result.isError, false, text(result));
    break;
  }

  assert.equal(await refused('generate_subtitles', { max_lines: 3 }),
    'max_lines is how many lines one subtitle may take: 1 (default) or 2.');
  assert.match(await refused('generate_subtitles', { translate_to: 'xx' }), /^This computer cannot translate into xx\. Languages it can use: .*es/);
  // Refused before anything changes: max_lines stays as it was.
  assert.equal(await refused('generate_subtitles', { clip_ids: [], max_lines: 2 }),
    'There is no audible clip to transcribe (hidden and muted clips are skipped).');
  assert.equal((await call('get_subtitles')).max_lines, 1);
  assert.equal(await refused('get_subtitles', { track: 'both ways' }), 'track must be one of: original, translation, both.');
  assert.equal(await refused('edit_subtitles', { strip_punctuation: false }),
    'Pass changes, add, delete, merge, replace, strip_punctuation or style.');
  assert.equal(await refused('edit_subtitles', { style: { size: 141 } }),
    'style.size must be 20 to 140 (pixels on a frame 1080 pixels tall).');
  assert.equal(await refused('translate_subtitles', { target_language: 'es' }),
    'The project has no subtitles yet. Generate them (generate_subtitles) or add lines first.');

  const generation = await call('generate_subtitles', { language: 'en-US' });
  assert.equal(generation.status, 'running');
  assert.match(generation.job_id, /^subtitles-\d+$/);
  // A second generation waits behind the first; withdrawn there, nothing of it starts.
  const waiting = await call('generate_subtitles', { language: 'en-US' });
  assert.equal(waiting.status, 'queued', JSON.stringify(waiting));
  assert.equal(waiting.queue_position, 1);
  const withdrawn = await call('cancel_job', { job_id: waiting.job_id });
  assert.equal(withdrawn.status, 'cancelled');
  assert.equal(withdrawn.message, 'Cancelled while waiting in line; nothing was started.');
  const generated = await finished(generation.job_id);

  const read = await call('get_subtitles');
  const lines = read.original.lines;
  assert.equal(generated.lines, lines.length, JSON.stringify(generated));
  assert.ok(lines.length >= 2, JSON.stringify(read));
  assert.equal(read.translation.total, 0);
  assert.equal(read.max_lines, 1);
  const heard = words(lines.map((l) => l.text).join(' '));
  const agreement = commonInOrder(heard, cliWords) / Math.max(cliWords.length, heard.length);
  const spokenAgreement = commonInOrder(heard, words(spoken.join(' '))) / words(spoken.join(' ')).length;
  console.log(`word agreement with pocketsphinx_continuous ${agreement.toFixed(3)}, with the spoken text ${spokenAgreement.toFixed(3)}`);
  assert.ok(agreement >= 0.9, `${heard.join(' ')} | ${cliWords.join(' ')}`);
  // espeak-ng's voice is hard for the US model: the figure is printed, the bar kept low.
  assert.ok(spokenAgreement >= 0.45, heard.join(' '));
  // In time order, within the sound, clear of the pause between the two sentences.
  for (const [i, line] of lines.entries()) {
    assert.ok(line.start >= 0 && line.end > line.start && line.end <= duration + 0.05, JSON.stringify(line));
    if (i > 0) assert.ok(line.start >= lines[i - 1].end - 0.001, JSON.stringify(lines));
    assert.ok(!(line.start < pauseStart - 0.3 && line.end > pauseEnd + 0.3), `spans the pause: ${JSON.stringify(line)}`);
    assert.ok(Array.isArray(line.box) && line.box.length === 4, JSON.stringify(line));
  }
  const afterPause = lines.find((l) => l.start >= pauseStart);
  assert.ok(afterPause && Math.abs(afterPause.start - pauseEnd) <= 0.4, `${pauseEnd} ${JSON.stringify(lines)}`);

  // Spanish, line by line as Apertium's command line gives it.
  const translation = await call('translate_subtitles', { target_language: 'es' });
  assert.match(translation.job_id, /^translation-\d+$/);
  const translated = await finished(translation.job_id);
  const both = await call('get_subtitles');
  assert.equal(both.translation.lines.length, lines.length, JSON.stringify(both));
  assert.equal(translated.lines, lines.length);
  for (const [i, line] of both.translation.lines.entries()) {
    // From a file, as a person types it: apertium's text deformatter refuses a pipe from node.
    const input = join(folder, `line${i}.txt`);
    writeFileSync(input, lines[i].text);
    // A word Apertium drops leaves two spaces, which a subtitle line does not keep.
    const expected = run('sh', ['-c', 'apertium -u eng-spa < "$0"', input]).stdout.trim().replace(/\s+/g, ' ');
    assert.equal(line.text, expected);
  }
  assert.equal(await refused('translate_subtitles', { target_language: 'es', scope: 'some' }),
    'scope must be one of: all, missing.');
  // Only the installed pairs from English are offered; the source itself is none of them.
  assert.equal(await refused('translate_subtitles', { target_language: 'en' }),
    'This computer cannot translate into en. Languages it can use: ca, es.');

  // One round of edits: a text change, a merge, a regex replacement and a style.
  const [first, second] = both.original.lines;
  const third = both.original.lines[2];
  const edit = {
    changes: [{ id: first.id, text: 'Hello there, friends.', end: first.end + 0.25 }],
    replace: [{ find: '(\\w+), (\\w+)', with: '$2 $1', regex: true, track: 'original' }],
    style: { position: 'top', size: 64, margin: 0.1, highlight_scale: 1.2 },
  };
  if (third) edit.merge = [[second.id, third.id]];
  const edited = await call('edit_subtitles', edit);
  assert.equal(edited.changed, 1);
  assert.deepEqual(edited.added, []);
  assert.equal(edited.deleted, 0);
  assert.equal(edited.rewritten, 1);
  assert.equal(edited.style.size, 64);
  assert.equal(edited.style.position, 'top');
  assert.equal(edited.style.margin, 0.1);
  assert.equal(edited.style.highlight_scale, 1.2);
  assert.equal(edited.style.own_style, true);
  if (third) assert.deepEqual(edited.merged, [second.id]);
  const after = await call('get_subtitles', { track: 'original' });
  assert.equal(after.original.lines[0].text, 'Hello friends there.');
  assert.equal(after.original.lines[0].end, Math.round((first.end + 0.25) * 1000) / 1000);
  assert.equal(after.original.lines.length, lines.length - (third ? 1 : 0));
  if (third) assert.equal(after.original.lines[1].text, `${second.text} ${third.text}`);
  assert.equal(after.style.size, 64);
  assert.ok(after.original.lines[0].box[1] < 0.5, 'drawn at the top');

  // The whole edit, look included, was one step: one undo takes it all back.
  assert.equal((await call('undo', { steps: 1 })).undone_steps, 1);
  const undone = await call('get_subtitles');
  assert.deepEqual(undone.original.lines.map((l) => [l.text, l.start, l.end]), both.original.lines.map((l) => [l.text, l.start, l.end]));
  assert.deepEqual(undone.translation.lines.map((l) => l.text), both.translation.lines.map((l) => l.text));
  assert.equal(undone.style.own_style, undefined);
  assert.equal(undone.style.position, 'bottom');

  // A pattern that backtracks without end is stopped within its bounds; nothing changes and the
  // application keeps answering.
  const long = 'a'.repeat(3000) + '!';
  await call('edit_subtitles', { changes: [{ id: first.id, text: long }] });
  const started = Date.now();
  const stuck = await refused('edit_subtitles', { replace: [{ find: '(a+)+$', with: 'x', regex: true }] });
  assert.match(stuck, /^replace\[0\]: the regular expression takes too long/);
  assert.ok(Date.now() - started < 20000);
  assert.equal((await client.callTool({ name: 'get_status', arguments: {} })).isError, false);
  assert.equal((await call('get_subtitles', { track: 'original' })).original.lines[0].text, long);
  await call('undo', { steps: 1 });

  // Files that ffmpeg reads back with the same lines and times; a taken name gets a number.
  const exported = await call('export_subtitles', { name: 'Talk', format: 'srt' });
  assert.deepEqual(exported.files.map((f) => [f.track, f.path.split('/').pop()]),
    [['original', 'Talk.en.srt'], ['translation', 'Talk.es.srt']]);
  const vtt = await call('export_subtitles', { name: 'Talk', format: 'vtt', track: 'original' });
  const again = await call('export_subtitles', { name: 'Talk', format: 'srt', track: 'original' });
  assert.equal(again.files[0].path.split('/').pop(), 'Talk 2.en.srt');
  for (const file of [exported.files[0], exported.files[1], vtt.files[0]]) {
    const probe = JSON.parse(run('ffprobe', ['-v', 'error', '-show_packets', '-of', 'json', file.path]).stdout);
    const expected = file.track === 'original' ? undone.original.lines : undone.translation.lines;
    assert.equal(probe.packets.length, expected.length, file.path);
    assert.equal(file.lines, expected.length);
    for (const [i, packet] of probe.packets.entries()) {
      assert.ok(Math.abs(Number(packet.pts_time) - expected[i].start) <= 0.001, `${file.path} ${i}`);
      assert.ok(Math.abs(Number(packet.pts_time) + Number(packet.duration_time) - expected[i].end) <= 0.001, `${file.path} ${i}`);
    }
  }
  // A folder that cannot be made (a file stands where a folder would be) ends the call with the
  // system's own error, worded by the router, and nothing is written.
  writeFileSync(join(media, 'blocker'), 'a file, not a folder');
  // (The application runs under a German locale: the system's reason is in its words.)
  const blocked = join(media, 'blocker', 'sub');
  const unmade = await refused('export_subtitles', { name: 'Talk', folder: blocked });
  assert.ok(unmade.startsWith('Orvik could not do that: filesystem error: cannot create directories: ') &&
    unmade.endsWith(` [${blocked}]`), unmade);
  assert.ok(!existsSync(blocked));
  // Outside the folders the AI may write to, the user is asked first.
  const elsewhere = await call('export_subtitles', { folder: join(folder, 'elsewhere') });
  assert.equal(elsewhere.status, 'needs_confirmation', JSON.stringify(elsewhere));
  assert.ok(!existsSync(join(folder, 'elsewhere')));
  // Generated again with a translation right after: both tracks come from the one job.
  const again2 = await call('generate_subtitles', { language: 'en-US', translate_to: 'ES' });
  await finished(again2.job_id);
  const regenerated = await call('get_subtitles');
  assert.deepEqual(regenerated.original.lines.map((l) => l.text), lines.map((l) => l.text));
  assert.equal(regenerated.translation.lines.length, lines.length, JSON.stringify(regenerated));
  assert.deepEqual(regenerated.translation.lines.map((l) => l.text), both.translation.lines.map((l) => l.text));
  console.log('subtitle tools through orvik-mcp: all checks passed');
});
