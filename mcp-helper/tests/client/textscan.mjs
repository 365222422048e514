// look with text_scan=true through orvik-mcp and the running application, judged by ffmpeg
// (which draws the subtitles and the watermark, so their places are known) and Tesseract's own
// command line on the same frames. Usage: node textscan.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, payload, run as runJudge, text } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node textscan.mjs /path/to/orvik-mcp /path/to/orvik');
const sandbox = makeSandbox(app, 'orvik-textscan-');
const { folder } = sandbox;
const session = clientSession(helper, sandbox, 'orvik-textscan-test');
const client = session.client;
const call = (name, args = {}) => client.callTool({ name, arguments: args }, undefined, { timeout: 180000 });
const key = (s) => s.toLowerCase().replace(/[^\p{L}\p{N}]/gu, '');
const run = (cmd, args) => runJudge(cmd, args, { encoding: 'utf8' });

const font = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf';
const lines = ['Where are we going', 'To the harbour tonight', 'Bring the lantern along', 'The boat leaves at nine',
  'Do not be late again', 'We will wait by the pier', 'Look at the lights there', 'We made it just in time'];

await session.run(async () => {
  const media = join(folder, 'media');
  mkdirSync(media);
  const movie = join(media, 'subtitled.mp4');
  // Eight two-second subtitles in the bottom centre and one watermark in the top right corner.
  const subtitles = lines.map((line, i) => `drawtext=fontfile=${font}:text='${line}':fontsize=40:fontcolor=white:`
    + `x=(w-tw)/2:y=h-90:enable='between(t,${2 * i},${2 * i + 1.99})'`);
  const mark = `drawtext=fontfile=${font}:text='RIVERCAST':fontsize=30:fontcolor=white:x=w-tw-30:y=30`;
  run('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', 'color=c=0x24344a:s=1280x720:r=25:d=16',
    '-vf', [...subtitles, mark].join(','), '-c:v', 'libx264', '-pix_fmt', 'yuv420p', movie]);

  assert.equal(payload(await call('open_folder', { path: media }))?.folder, media);

  const scanned = await call('look', { file: 'subtitled.mp4', text_scan: true });
  assert.equal(scanned.isError, false, text(scanned));
  const answer = payload(scanned);
  assert.ok(answer, text(scanned));
  assert.equal(scanned.content.filter((item) => item.type === 'image').length, 0);
  assert.equal(answer.looked_at, 'subtitled.mp4');
  assert.equal(answer.scanned_frames, 8);
  assert.equal(answer.every_seconds, 2);
  assert.match(answer.note, /seconds in the file\.$/);

  // The judge reads the same frames: the sample middles at 1, 3, … 15 s.
  const seen = [];
  for (let i = 0; i < 8; ++i) {
    const frame = join(folder, `frame${i}.png`);
    run('ffmpeg', ['-v', 'error', '-ss', String(2 * i + 1), '-i', movie, '-frames:v', '1', '-s', '1280x720', frame]);
    seen.push(run('tesseract', [frame, '-', '--psm', '11', '-l', 'eng']));
  }
  assert.ok(seen.every((words) => key(words).includes('rivercast')), seen.join('|'));
  lines.forEach((line, i) => assert.ok(key(seen[i]).includes(key(line)), `judge frame ${i}: ${seen[i]}`));

  // The watermark is a fixed text in the top right, read as the judge reads it.
  assert.ok(Array.isArray(answer.fixed_text), JSON.stringify(answer));
  const watermark = answer.fixed_text.find((f) => key(f.text) === 'rivercast');
  assert.ok(watermark, JSON.stringify(answer.fixed_text));
  assert.equal(watermark.in_frames, 1);
  assert.equal(watermark.moves, undefined);
  const [wx, wy, ww, wh] = watermark.box;
  assert.ok(wx + ww / 2 > 0.8 && wy + wh / 2 < 0.12, JSON.stringify(watermark.box));

  // The changing lines are the subtitle band at the bottom, apart from the watermark.
  const band = answer.subtitle_band;
  assert.ok(band, JSON.stringify(answer));
  assert.equal(band.where, 'bottom');
  assert.equal(band.in_frames, 1);
  assert.equal(band.from, 1);
  assert.equal(band.to, 15);
  const [, by, , bh] = band.box;
  const drawnTop = (720 - 90) / 720;
  assert.ok(Math.abs(by - drawnTop) < 0.03, `band top ${by}, drawn at ${drawnTop}`);
  assert.ok(by + bh < 0.95 && by + bh > drawnTop + 0.03, JSON.stringify(band.box));
  assert.match(band.hint, /edit_clip crop bottom 0\.\d\d\./);
  assert.equal(answer.found, undefined);

  // The project's own lines over the burned-in band of a clip, then moved clear of it.
  writeFileSync(join(media, 'own.srt'), '1\n00:00:02,000 --> 00:00:04,000\nOur own line\n\n2\n00:00:20,000 --> 00:00:21,000\nAfter the clip\n');
  assert.equal((await call('new_project', { name: 'Scan' })).isError, false);
  let added;
  for (let tries = 0; ; ++tries) {
    added = await call('add_clips', { clips: [{ file: 'subtitled.mp4' }, { file: 'own.srt' }] });
    if (added.isError && text(added).includes('"retryable"') && tries < 40) {
      await new Promise((resolve) => setTimeout(resolve, 500));
      continue;
    }
    break;
  }
  assert.equal(added.isError, false, text(added));
  const timeline = payload(await call('get_timeline'));
  const clipID = timeline.tracks.find((t) => t.track === 'V1').clips[0].id;
  const own = payload(await call('look', { clip_id: clipID, text_scan: true }));
  assert.equal(own.subtitles_checked, 1, JSON.stringify(own));
  assert.equal(own.subtitle_overlaps.length, 1, JSON.stringify(own));
  assert.equal(own.subtitle_overlaps[0].text, 'Our own line');
  assert.ok(own.subtitle_overlaps[0].overlaps.includes('burned-in subtitles'), JSON.stringify(own.subtitle_overlaps));
  assert.equal((await call('edit_subtitles', { style: { position: 'middle' } })).isError, false);
  const moved = payload(await call('look', { clip_id: clipID, text_scan: true }));
  assert.deepEqual(moved.subtitle_overlaps, [], JSON.stringify(moved));
  assert.match(moved.subtitle_overlaps_hint, /stay clear/);

  // Refusals come in words.
  const still = join(media, 'still.png');
  run('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', 'color=c=red:s=64x64', '-frames:v', '1', still]);
  assert.equal(text(await call('look', { file: 'still.png', text_scan: true })),
    'still.png has no moving picture to scan; look at it without text_scan (the description lists its words and where they are).');
  assert.equal(text(await call('look', { text_scan: true })), 'With text_scan=true pass file (a video) or clip_id.');
  assert.match(text(await call('look', { file: 'subtitled.mp4', text_scan: true, source_in: 40 })),
    /^There is nothing to scan between (16(\.\d+)?) and \1 s\.$/);
});
