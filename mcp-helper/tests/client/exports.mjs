// The export and file batch tools through the official MCP SDK client → orvik-mcp → a running
// Orvik bridge whose project timeline the calling test built. Outputs are judged by ffprobe and
// ffmpeg (codec, size, movie index first, duration, loudness by ebur128, subtitles read back).
// Usage: node exports.mjs /path/to/orvik-mcp WORK_FOLDER MOVIE SUBTITLES TIMELINE_SECONDS FPS CANVAS_HEIGHT
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { basename, join } from 'node:path';
import { bridgeEnvironment, clientSession, payload, text } from './session.mjs';

const [helper, work, movie, subtitles, seconds, fps, canvasHeight] = process.argv.slice(2);
assert.ok(helper && work && movie && subtitles && seconds && fps && canvasHeight, 'usage: see the head of this file');

const { call, ok, refused, run: runChecks } = clientSession(helper, { env: bridgeEnvironment(work) }, 'orvik-export-test');

async function finished(jobID, status = 'done') {
  for (let look = 0; look < 20; look++) {
    const job = await ok('get_job', { job_id: jobID, wait_seconds: 30 });
    if (job.status !== 'running' && job.status !== 'queued') {
      assert.equal(job.status, status, JSON.stringify(job));
      return job;
    }
  }
  assert.fail(`${jobID} did not end`);
}
function run(command, args) {
  const result = spawnSync(command, args, { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 });
  assert.equal(result.status, 0, `${command} ${args.join(' ')}: ${result.stderr}`);
  return result;
}
function probe(file) {
  return JSON.parse(run('ffprobe', ['-v', 'error', '-show_format', '-show_streams', '-of', 'json', file]).stdout);
}
function video(facts) { return facts.streams.find((s) => s.codec_type === 'video'); }
function audio(facts) { return facts.streams.find((s) => s.codec_type === 'audio'); }
// The order of the top-level boxes, as ffprobe's trace names them.
function movieIndexFirst(file) {
  const trace = spawnSync('ffprobe', ['-v', 'trace', file], { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 }).stderr;
  const moov = trace.indexOf("type:'moov'");
  const mdat = trace.indexOf("type:'mdat'");
  assert.ok(moov >= 0 && mdat >= 0, 'ffprobe names both boxes');
  return moov < mdat;
}
function integratedLoudness(file) {
  const out = spawnSync('ffmpeg', ['-hide_banner', '-nostats', '-i', file, '-af', 'ebur128', '-f', 'null', '-'],
    { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 }).stderr;
  const summary = out.slice(out.lastIndexOf('Summary:'));
  const match = summary.match(/I:\s+(-?[\d.]+) LUFS/);
  assert.ok(match, summary);
  return Number(match[1]);
}

const frame = 1 / Number(fps);
await runChecks(async () => {
  await ok('open_folder', { path: work });

  // The place is read before the subtitle flag: with both wrong, the place is told.
  for (const [args, answer] of [
    [{ path: [1] }, 'path must be a string.'],
    [{ name: { a: 1 } }, 'name must be a string.'],
    [{ version: [2] }, 'version must be a string.'],
  ]) assert.equal(await refused('export_video', { project: 'p1', burn_subtitles: 'no', ...args }), answer);
  // A folder that cannot be made (a file stands where a folder would be) ends the call with the
  // system's own error, worded by the router, and nothing is written.
  writeFileSync(join(work, 'blocker'), 'a file, not a folder');
  const blocked = join(work, 'blocker', 'sub');
  const unmade = await refused('export_video', { project: 'p1', path: join(blocked, 'clip.mp4') });
  assert.ok(unmade.startsWith('Orvik could not do that: filesystem error: cannot create directories: ') &&
    unmade.endsWith(` [${blocked}]`), unmade);
  assert.ok(!existsSync(blocked));

  // A quick review: x264 at veryfast under a 720p cap, AAC at 128 kbit/s, movie index first.
  const review = await ok('export_video', { project: 'p1', preset: 'quick_review', name: 'Review' });
  assert.equal(review.status, 'running', JSON.stringify(review));
  assert.match(review.job_id, /^export-\d+$/);
  assert.equal(review.export_settings.preset, 'quick_review');
  assert.equal(review.export_settings.video_codec, 'libx264');
  assert.equal(review.export_settings.hardware_quality, 45);
  assert.equal(review.export_settings.software_preset, undefined);
  assert.equal(review.video.height, 720);
  assert.equal(review.next_step, 'Call get_job with this job_id and wait_seconds 30 until the status is done.');
  const reviewed = await finished(review.job_id);
  assert.equal(reviewed.path, review.path);
  const quick = probe(review.path);
  assert.equal(video(quick).codec_name, 'h264');
  assert.equal(Math.min(video(quick).width, video(quick).height), 720);
  assert.equal(audio(quick).codec_name, 'aac');
  assert.ok(Math.abs(Number(audio(quick).bit_rate) - 128000) < 16000, audio(quick).bit_rate);
  assert.ok(movieIndexFirst(review.path), 'quick review has its movie index first');
  assert.ok(Math.abs(Number(quick.format.duration) - Number(seconds)) <= frame + 0.03, quick.format.duration);
  assert.equal(typeof reviewed.audio_loudness_lufs, 'number', JSON.stringify(reviewed));
  assert.ok(Math.abs(integratedLoudness(review.path) - reviewed.audio_loudness_lufs) <= 0.5,
    `${integratedLoudness(review.path)} against ${reviewed.audio_loudness_lufs}`);

  // The user's own settings: the canvas size, and a second export never takes the first's name.
  const plain = await ok('export_video', { project: 'p1', name: 'Review' });
  assert.equal(basename(plain.path), 'Review 2.mp4');
  assert.equal(plain.export_settings.preset, 'final');
  const plainDone = await finished(plain.job_id);
  const full = probe(plainDone.path);
  assert.equal(video(full).codec_name, 'h264');
  assert.equal(video(full).height, Number(canvasHeight));
  assert.ok(Math.abs(Number(full.format.duration) - Number(seconds)) <= frame + 0.03, full.format.duration);
  assert.ok(Math.abs(integratedLoudness(plainDone.path) - plainDone.audio_loudness_lufs) <= 0.5);

  // A second export waits behind the first; cancelled there, nothing of it is ever written.
  const first = await ok('export_video', { project: 'p1', name: 'Long' });
  const second = await ok('export_video', { project: 'p1', name: 'Long' });
  assert.equal(second.status, 'queued', JSON.stringify(second));
  assert.equal(second.queue_position, 1);
  assert.equal(basename(second.path), 'Long 2.mp4');
  const withdrawn = await ok('cancel_job', { job_id: second.job_id });
  assert.equal(withdrawn.status, 'cancelled');
  assert.equal(withdrawn.message, 'Cancelled while waiting in line; nothing was started.');
  const stopped = await ok('cancel_job', { job_id: first.job_id });
  assert.ok(['running', 'cancelled', 'done'].includes(stopped.status), JSON.stringify(stopped));
  const firstEnd = await ok('get_job', { job_id: first.job_id, wait_seconds: 30 });
  if (firstEnd.status === 'cancelled') assert.ok(!existsSync(first.path), 'a cancelled export leaves no file');
  assert.ok(!existsSync(second.path), 'the withdrawn export left a file');

  // An unapproved folder is asked about first, and nothing is made there before.
  const elsewhere = join(work, '..', 'elsewhere-' + process.pid);
  const asked = await ok('export_video', { project: 'p1', path: join(elsewhere, 'cut.mp4') });
  assert.equal(asked.status, 'needs_confirmation', JSON.stringify(asked));
  assert.ok(!existsSync(elsewhere));

  // Compression of a file outside the opened folder: asked first, then queued as one job.
  assert.equal(await refused('compress_videos', { files: Array.from({ length: 51 }, (_, i) => `none-${i}.mp4`) }),
    'At most 50 files per call.');
  assert.equal(await refused('compress_videos', { files: ['missing.mp4'] }), 'missing.mp4 does not exist.');
  const question = await ok('compress_videos', { files: [movie] });
  assert.equal(question.status, 'needs_confirmation', JSON.stringify(question));
  const batch = await ok('compress_videos', { files: [movie, movie], quality: 'small', confirm_token: question.confirm_token });
  assert.match(batch.job_id, /^compress-\d+$/);
  assert.equal(batch.outputs.length, 1);
  assert.equal(batch.settings.quality, 27);
  assert.equal(batch.settings.video_codec, 'libx264');
  assert.match(await refused('compress_videos', { files: [movie] }), /^Already in Orvik's Compress Video queue: /);
  const compressed = await finished(batch.job_id);
  assert.equal(compressed.outputs.length, 1, JSON.stringify(compressed));
  assert.match(compressed.outputs[0].size_change, /^[+-]\d+%$/);
  assert.equal(video(probe(compressed.outputs[0].output)).codec_name, 'h264');
  // The same video again gets the next free name.
  const again = await ok('compress_videos', { files: [movie] });
  assert.ok(again.outputs[0].output.endsWith('_compressed 2.mp4'), again.outputs[0].output);
  await finished(again.job_id);
  const unapproved = await ok('compress_videos', { files: [movie], folder: elsewhere });
  assert.equal(unapproved.status, 'needs_confirmation');
  assert.ok(!existsSync(elsewhere));

  // Burning subtitles into a copy of the movie.
  assert.equal(await refused('burn_subtitles', { items: [] }), 'items is required.');
  assert.equal(await refused('burn_subtitles', { items: [{ video: movie, subtitles: '   ' }] }), 'subtitles is required.');
  assert.equal(await refused('burn_subtitles', { items: [{ video: movie, subtitles }, { video: movie, subtitles }] }),
    'The same video appears twice in items.');
  const burn = await ok('burn_subtitles', { items: [{ video: movie, subtitles }], resolution: '480p' });
  assert.match(burn.job_id, /^burn_in-\d+$/);
  const burned = await finished(burn.job_id);
  assert.ok(burned.outputs[0].output.endsWith('_sub.mp4'));
  const burnedFacts = probe(burned.outputs[0].output);
  assert.equal(video(burnedFacts).codec_name, 'h264');
  assert.equal(Math.min(video(burnedFacts).width, video(burnedFacts).height), 480);

  // A styled ASS source burns in the page's one style: the answer says in one line what is left
  // out; the plain file's answer says nothing of it.
  assert.equal(burn.outputs[0].note, undefined);
  const styledASS = join(work, 'styled.ass');
  writeFileSync(styledASS, '[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\n' +
    'Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, ' +
    'Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, ' +
    'MarginV, Encoding\n' +
    'Style: Default,Arial,56,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,3,0,2,10,10,40,1\n' +
    'Style: Sign,Arial,40,&H0000FFFF,&H000000FF,&H00000000,&H00000000,1,0,0,0,100,100,0,0,1,2,0,8,10,10,40,1\n\n' +
    '[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n' +
    'Dialogue: 0,0:00:00.20,0:00:01.00,Default,,0,0,0,,{\\pos(960,100)}Over {\\i1}here{\\i0}\n' +
    'Dialogue: 0,0:00:01.00,0:00:01.80,Sign,,0,0,0,,EXIT\n');
  const fromASS = await ok('burn_subtitles', { items: [{ video: movie, subtitles: styledASS }], resolution: '480p' });
  assert.equal(fromASS.outputs[0].note, "Burning keeps the text and timing of this file's lines in the page's style; " +
    'its inline overrides, \\pos positions and other styles are left out.');
  await finished(fromASS.job_id);

  // A look of the batch's own: a red bar at the top instead of the page's outline at the bottom,
  // judged by the red of the middle of the frame's top fifth while the line shows, beside the
  // page's burn of the same frame.
  // A size outside the look's range is refused in the style reader's own words.
  assert.equal(await refused('burn_subtitles', { items: [{ video: movie, subtitles }], style: { size: 19 } }),
    'style.size must be 20 to 140 (pixels on a frame 1080 pixels tall).');
  // A font that cannot be burned is told before the subtitle file is read: this file has no
  // lines, and that refusal comes only once the font would do.
  const headerOnly = join(work, 'header-only.ass');
  writeFileSync(headerOnly, '[Script Info]\nTitle: nothing yet\n');
  assert.match(await refused('burn_subtitles', { items: [{ video: movie, subtitles: headerOnly }],
    style: { font: 'No Such Font Family' } }), /^The font No Such Font Family cannot be used for subtitles/);
  assert.equal(await refused('burn_subtitles', { items: [{ video: movie, subtitles: headerOnly }] }),
    'header-only.ass has no subtitle lines.');
  const styled = await ok('burn_subtitles', {
    items: [{ video: movie, subtitles }], resolution: '480p', style: { position: 'top', box: '#FF0000', size: 80 } });
  const styledDone = await finished(styled.job_id);
  const topRed = (file) => {
    const out = run('ffmpeg', ['-nostats', '-ss', '0.8', '-i', file, '-frames:v', '1', '-vf',
      'crop=iw*0.5:ih*0.2:iw*0.25:0,signalstats,metadata=print:key=lavfi.signalstats.VAVG', '-f', 'null', '-']).stderr;
    return Number(out.match(/lavfi\.signalstats\.VAVG=([0-9.]+)/)[1]);
  };
  assert.ok(topRed(styledDone.outputs[0].output) > topRed(burned.outputs[0].output) + 5,
    `${topRed(styledDone.outputs[0].output)} ${topRed(burned.outputs[0].output)}`);

  // Subtitle conversion, read back by ffmpeg.
  writeFileSync(join(work, 'talk.srt'), '1\n00:00:00,500 --> 00:00:01,500\nHello there\n\n2\n00:00:02,000 --> 00:00:03,000\nSecond line\n');
  writeFileSync(join(work, 'talk.vtt'), 'WEBVTT\n\n00:00:00.500 --> 00:00:01.500\nFrom the web\n');
  writeFileSync(join(work, 'broken.srt'), Buffer.from([0xff, 0xfe, 0x00, 0xd8, 0x41]));
  assert.equal(await refused('convert_subtitles', { files: ['talk.srt'] }), 'to is required: one of srt, vtt, ass, ssa, txt.');
  assert.equal(await refused('convert_subtitles', { files: Array.from({ length: 201 }, () => 'talk.srt'), to: 'ass' }),
    'At most 200 files per call.');
  assert.equal(await refused('convert_subtitles', { files: ['gone.srt'], to: 'ass' }), 'gone.srt does not exist.');
  const converted = await ok('convert_subtitles', { files: ['talk.srt', 'talk.vtt', 'broken.srt'], to: 'ASS', folder: 'subs' });
  assert.equal(converted.folder, join(work, 'subs'));
  assert.deepEqual(converted.converted.map((c) => basename(c.output)), ['talk.ass', 'talk 2.ass']);
  assert.deepEqual(converted.converted.map((c) => c.file), ['talk.srt', 'talk.vtt']);
  assert.equal(converted.failed?.length ?? 0, 1, JSON.stringify(converted));
  for (const { output } of converted.converted) {
    const back = run('ffmpeg', ['-v', 'error', '-i', output, '-f', 'srt', '-']).stdout;
    assert.ok(back.includes('Hello there') || back.includes('From the web'), back);
  }
  const beside = await ok('convert_subtitles', { files: ['talk.srt'], to: 'srt', folder: '.' });
  assert.equal(basename(beside.converted[0].output), 'talk 2.srt');
  assert.ok(readFileSync(join(work, 'talk.srt'), 'utf8').startsWith('1\n00:00:00,500'));
  console.log('exports: all checks passed');
});
