// The look tool through orvik-mcp and the running application, judged by ffmpeg and identify:
// moments of a file come back as one contact sheet whose size follows the sheet table, whose
// cells match ffmpeg's own frames at their times, and in which a rotated phone movie stands
// upright; several files at once; the read-access question outside the opened folder.
// Usage: node look.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { makeSandbox } from './sandbox.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node look.mjs /path/to/orvik-mcp /path/to/orvik');

const { folder, pidFile, appLog, env } = makeSandbox(app, 'orvik-look-sdk-', { logsApp: true });
const media = join(folder, 'media');
const outside = join(folder, 'elsewhere');
mkdirSync(media);
mkdirSync(outside);

function run(command, args) {
  const result = spawnSync(command, args, { maxBuffer: 1 << 28 });
  assert.equal(result.status, 0, `${command} ${args.join(' ')}: ${String(result.stderr)}`);
  return result.stdout;
}
function ffmpeg(...args) { return run('ffmpeg', ['-v', 'error', '-y', ...args]); }

// A movie whose picture changes every frame (moving pattern and a running timecode), a phone
// movie stored landscape with a 90° display rotation, a sound file.
const movie = join(media, 'movie.mp4');
ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=1920x1080:rate=30:duration=6', '-pix_fmt', 'yuv420p', '-c:v', 'libx264',
  '-preset', 'ultrafast', '-g', '30', movie);
const stored = join(folder, 'phone-stored.mp4');
ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=640x360:rate=30:duration=3', '-vf',
  "drawbox=x=0:y=0:w=160:h=90:color=red:t=fill", '-pix_fmt', 'yuv420p', '-c:v', 'libx264', '-preset', 'ultrafast',
  stored);
const phone = join(media, 'phone.mp4');
ffmpeg('-i', stored, '-c', 'copy', '-metadata:s:v:0', 'rotate=90', phone);
ffmpeg('-f', 'lavfi', '-i', 'sine=frequency=440:duration=2', join(media, 'tone.wav'));
ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=320x240:rate=1:duration=1', '-frames:v', '1', join(outside, 'far.png'));

const transport = new StdioClientTransport({ command: helper, env, stderr: 'pipe' });
let helperErrors = '';
transport.stderr?.on('data', (chunk) => { helperErrors += chunk; });
const client = new Client({ name: 'orvik-look-test', version: '1.0.0' });

function text(result) {
  const items = (result.content ?? []).filter((item) => item.type === 'text' && !item.text.startsWith('Note: '));
  return items[0]?.text ?? '';
}
function payload(result) {
  try { return JSON.parse(text(result)); } catch { return undefined; }
}
function images(result) {
  return (result.content ?? []).filter((item) => item.type === 'image');
}
async function call(name, args = {}) { return client.callTool({ name, arguments: args }); }

// Saves the answer's one picture and reads its size with identify.
function savePicture(result, name) {
  const pictures = images(result);
  assert.equal(pictures.length, 1, text(result));
  assert.equal(pictures[0].mimeType, 'image/jpeg');
  const file = join(folder, name);
  writeFileSync(file, Buffer.from(pictures[0].data, 'base64'));
  const [w, h] = String(run('identify', ['-format', '%w %h', file])).trim().split(' ').map(Number);
  return { file, width: w, height: h };
}

// Grey pixels of a rectangle of a picture, scaled to 64 × 36, as ffmpeg decodes them.
function greyOf(file, filter) {
  return run('ffmpeg', ['-v', 'error', '-i', file, '-vf', `${filter},scale=64:36:flags=area,format=gray`, '-frames:v', '1',
    '-f', 'rawvideo', '-']);
}
function meanDifference(a, b) {
  assert.equal(a.length, b.length);
  let sum = 0;
  for (let i = 0; i < a.length; ++i) sum += Math.abs(a[i] - b[i]);
  return sum / a.length;
}
// ffmpeg's own frame at a time (rotation applied, as ffmpeg does by default), as a PNG.
function ffmpegFrame(source, seconds, name) {
  const file = join(folder, name);
  ffmpeg('-ss', String(seconds), '-i', source, '-frames:v', '1', file);
  return file;
}

try {
  await client.connect(transport);
  const opened = await call('open_folder', { path: media });
  assert.equal(opened.isError, false, text(opened));

  // Six moments of a 1920 × 1080 movie at medium: a 2 × 3 sheet of 1152 × 977 pixels.
  const moments = await call('look', { file: 'movie.mp4' });
  assert.equal(moments.isError, false, text(moments));
  const answer = payload(moments);
  assert.equal(answer.looked_at, 'movie.mp4');
  const spread = answer.video.duration / 6;
  answer.frames.forEach((f, i) => assert.ok(Math.abs(f.time - spread * (i + 0.5)) < 0.002, JSON.stringify(f)));
  assert.deepEqual([answer.video.width, answer.video.height, answer.video.fps], [1920, 1080, 30]);
  assert.ok(Math.abs(answer.video.duration - 6) < 0.05, JSON.stringify(answer.video));
  assert.deepEqual(answer.pictures_scaled_to,
    { width: 1280, height: 720, note: 'The pictures are scaled down to look at; the real size is in video / image.' });
  assert.equal(answer.image,
    'One picture: 2 columns \u00d7 3 rows, read left to right, top to bottom; each frame is labelled with its time.');
  for (const frame of answer.frames) assert.equal(typeof frame.brightness, 'number');
  const sheet = savePicture(moments, 'sheet.jpg');
  assert.deepEqual([sheet.width, sheet.height], [1152, 977]);
  // Each cell against ffmpeg's frame at its time, away from the label in the cell's corner.
  const cellW = 574, cellH = 322.875;
  answer.frames.forEach((frame, i) => {
    const x = Math.round((cellW + 4) * (i % 2)), y = Math.round((cellH + 4) * Math.floor(i / 2));
    const part = (w, h) => `crop=${Math.round(w * 0.6)}:${Math.round(h * 0.6)}:${Math.round(w * 0.4)}:${Math.round(h * 0.4)}`;
    const ours = greyOf(sheet.file, `crop=${cellW}:${Math.floor(cellH)}:${x}:${y},${part(cellW, Math.floor(cellH))}`);
    const theirs = greyOf(ffmpegFrame(movie, frame.time, `ffmpeg-${i}.png`), part(1920, 1080));
    const difference = meanDifference(ours, theirs);
    assert.ok(difference < 12, `cell ${i} at ${frame.time} s differs from ffmpeg's frame by ${difference}`);
    // A neighbouring moment differs much more: the cells really are their own times.
    if (i > 0) {
      const other = greyOf(ffmpegFrame(movie, answer.frames[i - 1].time, `ffmpeg-prev-${i}.png`), part(1920, 1080));
      assert.ok(meanDifference(ours, other) > difference, `cell ${i} looks like the moment before it`);
    }
  });

  // A rotated phone movie comes out upright: one portrait frame of 432 × 768 at medium, its red
  // corner where ffmpeg's upright frame has it.
  const upright = await call('look', { file: 'phone.mp4', time: 1 });
  assert.equal(upright.isError, false, text(upright));
  const phoneAnswer = payload(upright);
  assert.deepEqual(phoneAnswer.pictures_scaled_to.width < phoneAnswer.pictures_scaled_to.height, true);
  assert.equal(phoneAnswer.video.width, 360);
  assert.equal(phoneAnswer.video.height, 640);
  assert.equal(phoneAnswer.image, undefined);
  const portrait = savePicture(upright, 'phone.jpg');
  assert.deepEqual([portrait.width, portrait.height], [432, 768]);
  const ffPhone = ffmpegFrame(phone, 1, 'ffmpeg-phone.png');
  const lower = 'crop=iw:ih*0.8:0:ih*0.2';
  assert.ok(meanDifference(greyOf(portrait.file, lower), greyOf(ffPhone, lower)) < 12, 'the phone frame is not upright');

  // Several files: a movie's middle frame, a sound file's note; labels are the file names.
  const several = await call('look', { files: ['movie.mp4', 'tone.wav', 'phone.mp4'], image: true });
  assert.equal(several.isError, false, text(several));
  const files = payload(several);
  assert.equal(files.looked_at, 'files');
  assert.equal(files.files.length, 3);
  assert.equal(files.files[0].file, 'movie.mp4');
  assert.ok(Math.abs(files.files[0].duration - 6) < 0.05);
  assert.ok(Math.abs(files.files[0].time - files.files[0].duration / 2) < 0.002);
  assert.deepEqual(files.files[1], { file: 'tone.wav', note: 'sound only: measure it with listen' });
  assert.equal(files.image,
    'One picture: 1 columns \u00d7 2 rows, read left to right, top to bottom; each frame is labelled as in the list above.');
  savePicture(several, 'files.jpg');

  // A sound file has no picture; the picture flag off gives the text alone.
  const sound = await call('look', { file: 'tone.wav' });
  assert.equal(sound.isError, true);
  assert.equal(text(sound), 'tone.wav has no picture. Use listen to measure its sound.');
  const textOnly = await call('look', { file: 'movie.mp4', time: 2, image: false });
  assert.equal(images(textOnly).length, 0);
  assert.equal(payload(textOnly).frames.length, 1);

  // Outside the opened folder the question comes first, for a file that is there and for one
  // that is not, so the answer tells nothing about what exists there.
  const far = payload(await call('look', { file: join(outside, 'far.png') }));
  assert.equal(far?.status, 'needs_confirmation');
  const nowhere = payload(await call('look', { file: join(outside, 'nothing.png') }));
  assert.equal(nowhere?.status, 'needs_confirmation');
  const allowed = await call('look', { file: join(outside, 'far.png'), confirm_token: far.confirm_token });
  assert.equal(allowed.isError, false, text(allowed));
  assert.deepEqual(payload(allowed).image, { width: 320, height: 240 });
  const gone = await call('look', { file: join(outside, 'nothing.png') });
  assert.equal(text(gone), `${join(outside, 'nothing.png')} does not exist.`);
  const missing = await call('look', { file: 'nothing.mp4' });
  assert.equal(text(missing), 'nothing.mp4 does not exist.');

  console.log('look through orvik-mcp: all checks passed');
} catch (error) {
  console.error(helperErrors);
  if (existsSync(appLog)) console.error(readFileSync(appLog, 'utf8').slice(-8000));
  throw error;
} finally {
  await client.close().catch(() => {});
  if (existsSync(pidFile)) {
    const pid = Number(readFileSync(pidFile, 'utf8').trim());
    try { process.kill(pid, 'SIGTERM'); } catch {}
  }
  rmSync(folder, { recursive: true, force: true });
}
