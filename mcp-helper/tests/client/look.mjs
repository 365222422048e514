// The look tool through orvik-mcp and the running application, judged by ffmpeg and identify:
// moments of a file come back as one contact sheet whose size follows the sheet table, whose
// cells match ffmpeg's own frames at their times, and in which a rotated phone movie stands
// upright; several files at once; the read-access question outside the opened folder.
// Usage: node look.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, ffmpeg, images, payload, run, text } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node look.mjs /path/to/orvik-mcp /path/to/orvik');

const sandbox = makeSandbox(app, 'orvik-look-sdk-', { logsApp: true });
const { folder } = sandbox;
const media = join(folder, 'media');
const outside = join(folder, 'elsewhere');
mkdirSync(media);
mkdirSync(outside);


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
// OpenCV's sample photograph with faces, as a movie: faces are judged by OpenCV's own detector.
const photo = '/usr/share/doc/opencv-doc/examples/data/messi5.jpg';
assert.ok(existsSync(photo), "OpenCV's sample photograph (package opencv-doc) is missing");
const faces = join(media, 'faces.mp4');
ffmpeg('-loop', '1', '-i', photo, '-t', '2', '-r', '25', '-vf', 'scale=1096:684', '-pix_fmt', 'yuv420p', '-c:v',
  'libx264', '-preset', 'ultrafast', faces);
// Five known scenes with a second of black between the third and the fourth: cuts at 2, 4, 6,
// 7 and 9 s of an 11 s film.
const film = join(media, 'scenes.mp4');
const scene = (source, seconds) => ['-f', 'lavfi', '-i', `${source}${source.includes('=') ? ':' : '='}size=320x180:rate=25:duration=${seconds}`];
ffmpeg(...scene('testsrc2', 2), ...scene('smptehdbars', 2), ...scene('rgbtestsrc', 2), ...scene('color=c=black', 1),
  ...scene('testsrc', 2), '-f', 'lavfi', '-i', 'mandelbrot=size=320x180:rate=25', '-filter_complex',
  '[5]trim=duration=2,setpts=PTS-STARTPTS[e];[0][1][2][3][4][e]concat=n=6:v=1:a=0,format=yuv420p',
  '-c:v', 'libx264', '-preset', 'ultrafast', '-g', '250', film);

const { call, ok, refused, run: runChecks } = clientSession(helper, sandbox, 'orvik-look-test');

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

await runChecks(async () => {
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

  // Shots of the film: every known cut within a frame, scdet's cuts among them, each shot
  // described from its middle frame, the sheet captioned with shot numbers and starts.
  let shotsCall = await call('look', { file: 'scenes.mp4', shots: true });
  for (let i = 0; i < 10 && payload(shotsCall)?.job_id; ++i) {
    const job = payload(shotsCall).job_id;
    await call('get_job', { job_id: job, wait_seconds: 30 });
    shotsCall = await call('look', { file: 'scenes.mp4', shots: true });
  }
  assert.equal(shotsCall.isError, false, text(shotsCall));
  const shots = payload(shotsCall);
  assert.equal(shots.looked_at, 'scenes.mp4');
  assert.equal(shots.shot_count, 6, JSON.stringify(shots));
  const known = [0, 2, 4, 6, 7, 9];
  shots.shots.forEach((shot, i) => {
    assert.equal(shot.shot, i + 1);
    assert.ok(Math.abs(shot.start - known[i]) <= 0.041, `shot ${i + 1} starts at ${shot.start}`);
    assert.equal(shot.time, undefined);
    assert.equal(typeof shot.brightness, 'number', JSON.stringify(shot));
  });
  assert.ok(Math.abs(shots.shots[5].end - 11) < 0.05);
  // The black gap is described as dark, the colour bars are not.
  assert.ok(shots.shots[3].brightness < shots.shots[1].brightness, JSON.stringify(shots.shots));
  assert.equal(shots.image,
    'One picture: 2 columns \u00d7 3 rows, read left to right, top to bottom; each frame is labelled as in the list above.');
  savePicture(shotsCall, 'shots.jpg');
  const scdet = String(spawnSync('ffmpeg', ['-nostdin', '-i', film, '-vf', 'scdet=threshold=10', '-f', 'null', '-'],
    { maxBuffer: 1 << 26 }).stderr);
  const judged = [...scdet.matchAll(/lavfi\.scd\.time: ([0-9.]+)/g)].map((m) => Number(m[1]));
  assert.ok(judged.length >= 3, scdet.slice(-2000));
  for (const t of judged)
    assert.ok(shots.shots.some((shot) => Math.abs(shot.start - t) <= 0.041), `scdet cut at ${t} is not a shot start`);
  // A page from a time: the shots still running after 7.5 s, without a next page.
  const later = payload(await call('look', { file: 'scenes.mp4', shots: true, from: 7.5, image: false }));
  assert.deepEqual(later.shots.map((shot) => shot.shot), [5, 6]);
  assert.equal(later.next_from, undefined);

  // Faces: the boxes of the description against OpenCV's detector on ffmpeg's frame at the same
  // time, scaled as the look scales frames before it describes them (768 on the longer side).
  const faceLook = payload(await call('look', { file: 'faces.mp4', time: 1, image: false }));
  assert.ok(Array.isArray(faceLook.frames[0].faces), JSON.stringify(faceLook));
  const faceFrame = join(folder, 'faces-frame.png');
  ffmpeg('-i', faces, '-ss', '1', '-frames:v', '1', '-vf', 'scale=768:-2', faceFrame);
  const judge = spawnSync('/usr/bin/python3', ['-c', `
import cv2, json, sys
grey = cv2.equalizeHist(cv2.imread(sys.argv[1], cv2.IMREAD_GRAYSCALE))
cascade = cv2.CascadeClassifier('/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml')
side = max(20, round(min(grey.shape) * 0.04))
h, w = grey.shape
print(json.dumps([[x / w, y / h, bw / w, bh / h] for (x, y, bw, bh) in cascade.detectMultiScale(grey, 1.1, 5, 0, (side, side))]))
`, faceFrame]);
  assert.equal(judge.status, 0, `OpenCV's detector (package python3-opencv): ${String(judge.stderr)}`);
  const expectedFaces = JSON.parse(String(judge.stdout));
  assert.ok(expectedFaces.length >= 1, 'the judge finds a face');
  assert.equal(faceLook.frames[0].faces.length, expectedFaces.length, JSON.stringify(faceLook.frames[0]));
  const overlap = (a, b) => {
    const w = Math.max(0, Math.min(a[0] + a[2], b[0] + b[2]) - Math.max(a[0], b[0]));
    const h = Math.max(0, Math.min(a[1] + a[3], b[1] + b[3]) - Math.max(a[1], b[1]));
    return (w * h) / (a[2] * a[3] + b[2] * b[3] - w * h);
  };
  for (const e of expectedFaces)
    assert.ok(Math.max(...faceLook.frames[0].faces.map((got) => overlap(e, got))) > 0.6,
      `no described face where OpenCV finds ${JSON.stringify(e)}: ${JSON.stringify(faceLook.frames[0].faces)}`);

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
});
