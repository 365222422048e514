// An agent freezes frames through the official MCP SDK client → orvik-mcp → the running
// application: the still it gets is the frame ffmpeg decodes at that time (judged by OpenCV's
// mean difference, against a frame half a second off as the control), its length is clamped and
// reported, a short rest of the clip is named, and undo of the round puts the timeline back.
// The application runs under a German locale, so every number crossing the bridge must be
// written and read without it.
// Usage: node framing.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, text } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node framing.mjs /path/to/orvik-mcp /path/to/orvik');

const sandbox = makeSandbox(app, 'orvik-framing-sdk-', { ownHome: true, locale: 'de_DE.UTF-8', media: true });
const { folder, pidFile, env, media } = sandbox;

function ffmpeg(...args) {
  const run = spawnSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', ...args], { encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
}
// Moving pictures, so a frame at another time looks different.
ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=320x240:rate=25:duration=4', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=4',
  '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest', join(media, 'moving.mp4'));
ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=320x240:rate=25:duration=2', '-c:v', 'libx264', '-pix_fmt', 'yuv420p',
  join(media, 'after.mp4'));

ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=360x640:rate=25:duration=2', '-c:v', 'libx264', '-pix_fmt', 'yuv420p',
  join(media, 'portrait.mp4'));
ffmpeg('-loop', '1', '-i', '/usr/share/doc/opencv-doc/examples/data/messi5.jpg', '-t', '2',
  '-vf', 'scale=-2:300,pad=854:480:373:90', '-r', '25', '-c:v', 'libx264', '-pix_fmt', 'yuv420p', join(media, 'faces.mp4'));

ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=320x240', '-frames:v', '1', join(media, 'still.png'));
const outside = join(folder, 'outside');
mkdirSync(outside);
const outsideMovie = join(outside, 'far.mp4');
ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=320x240:rate=25:duration=3', '-c:v', 'libx264', '-pix_fmt', 'yuv420p', outsideMovie);

// OpenCV's mean absolute difference of two pictures (0 to 255), the second scaled to the first.
function meanDifference(a, b) {
  const judge = spawnSync('/usr/bin/python3', ['-c', `
import cv2, sys
a = cv2.imread(sys.argv[1]); b = cv2.imread(sys.argv[2])
b = cv2.resize(b, (a.shape[1], a.shape[0]), interpolation=cv2.INTER_AREA)
print(cv2.absdiff(a, b).mean())
`, a, b], { encoding: 'utf8' });
  assert.equal(judge.status, 0, `OpenCV (package python3-opencv): ${judge.stderr}`);
  return Number(judge.stdout.trim());
}
function frameAt(seconds, name) {
  const out = join(folder, name);
  ffmpeg('-i', join(media, 'moving.mp4'), '-ss', String(seconds), '-frames:v', '1', out);
  return out;
}


const { client, ok: call, refused, patient, run: runChecks } = clientSession(helper, sandbox, 'orvik-framing-test');
// The video engine is located after the application starts: a freeze before then is refused as
// retryable, and asked again.
const freeze = (args) => patient.ok('freeze_frame', args);
const timeline = () => call('get_timeline');
const mainClips = async () => (await timeline()).tracks.find((t) => t.track === 'V1').clips;
// The timeline without the playhead and the selection, which the edits move to show what they did.
const shape = (t) => { const { playhead, selected, ...rest } = t; return rest; };

await runChecks(async () => {
  await call('open_folder', { path: media });
  await call('new_project', { name: 'Freeze' });
  const empty = await timeline();
  assert.match(await refused('freeze_frame', { time: 1 }), /^There is no V1 clip at 1\.0 s\. Pass clip_id for a clip on another track\./);
  assert.match(await refused('freeze_frame', {}), /^time is required\./);

  await call('add_clips', { clips: [{ file: 'moving.mp4' }, { file: 'after.mp4' }] });
  const [moving, after] = (await mainClips());
  assert.deepEqual([moving.start, moving.end, after.start, after.end], [0, 4, 4, 6]);

  // The default length, no report; the still is ffmpeg's frame at 1.6 s (a frame's own time at
  // 25 fps, so that no rounding of a time between two frames can choose for either side).
  const held = await freeze({ time: 1.6 });
  assert.deepEqual([held.start, held.end, held.timeline_duration], [1.6, 3.6, 8]);
  assert.equal(held.requested, undefined);
  assert.equal(held.limits, undefined);
  assert.equal(held.tail_id, undefined);
  assert.equal(held.note, 'The clip was cut at that time and the still inserted; later clips on the same track moved right by its length.');
  assert.equal(held.source_frame.scope, 'upright_source');
  const still = held.source_frame.image.file;
  assert.ok(existsSync(still), still);
  const same = meanDifference(still, frameAt(1.6, 'at-1.6.png'));
  const other = meanDifference(still, frameAt(2.6, 'at-2.6.png'));
  assert.ok(same < 3, `the still differs from ffmpeg's frame by ${same}`);
  assert.ok(other > same * 2 && other > 5, `a frame a second later is as close (${other} against ${same})`);
  let clips = await mainClips();
  assert.deepEqual(clips.map((c) => [c.start, c.end]), [[0, 1.6], [1.6, 3.6], [3.6, 6], [6, 8]]);
  assert.equal(clips[1].id, held.freeze_id);

  // A length below the least is raised and reported; a tail under a second is named.
  const short = await freeze({ time: 5.6, duration: 0.05 });
  assert.deepEqual([short.start, short.end], [5.6, 5.8]);
  assert.deepEqual(short.requested, { duration: 0.05 });
  assert.ok(Math.abs(short.applied.duration - 0.2) < 1e-9, JSON.stringify(short.applied));
  assert.equal(short.adjustments.length, 1);
  assert.equal(short.adjustments[0].reason, 'native_freeze_duration_limits');
  assert.deepEqual(short.limits, { duration: { minimum: 0.2, maximum: 60, policy: 'clamp' } });
  assert.ok(short.tail_id, JSON.stringify(short));
  assert.equal(short.tail_note, '0.40 s of the clip (with its sound) still plays after the still. To end on the still, delete tail_id with delete_items.');

  // A time where one clip ends and the next begins freezes the one that begins there.
  const atSeam = await freeze({ time: 6.2 });
  assert.equal(atSeam.start, 6.2);
  assert.ok(atSeam.source_frame.source_clip_uuid.toLowerCase().startsWith(after.id), JSON.stringify(atSeam.source_frame));
  await call('undo');

  // A long one is lowered to a minute; a clip on another track is named by its id. One undo
  // step takes the whole freeze back: the cut, the still and the moved clips.
  const beforeLong = await timeline();
  const long = await freeze({ time: 0.5, duration: 90, clip_id: moving.id });
  assert.deepEqual([long.start, long.end], [0.5, 60.5]);
  assert.equal(long.applied.duration, 60);
  await call('undo');
  assert.deepEqual(shape(await timeline()), shape(beforeLong));

  await call('undo', { round: true });
  assert.deepEqual(shape(await timeline()), shape(empty));

  // fit=fill of a portrait canvas (its shape set by the portrait movie that comes first) from a
  // landscape photo whose face sits right of the middle.
  await call('add_clips', { clips: [{ file: 'portrait.mp4' }, { file: 'faces.mp4' }] });
  const [, facesClip] = await mainClips();
  // OpenCV's faces in the composed canvas at 3 s, as the viewer shows it (look's own picture).
  async function facesOnCanvas(name) {
    const result = await client.callTool({ name: 'look', arguments: { time: 3 } });
    assert.equal(result.isError, false, text(result));
    const image = (result.content ?? []).find((item) => item.type === 'image');
    assert.ok(image, 'look gives a picture');
    const file = join(folder, name);
    writeFileSync(file, Buffer.from(image.data, 'base64'));
    const judge = spawnSync('/usr/bin/python3', ['-c', `
import cv2, sys
grey = cv2.equalizeHist(cv2.imread(sys.argv[1], cv2.IMREAD_GRAYSCALE))
cascade = cv2.CascadeClassifier('/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml')
print(len(cascade.detectMultiScale(grey, 1.1, 5)), grey.shape[1], grey.shape[0])
`, file], { encoding: 'utf8' });
    assert.equal(judge.status, 0, `OpenCV (package python3-opencv): ${judge.stderr}`);
    const [faces, width, height] = judge.stdout.trim().split(' ').map(Number);
    return { faces, width, height };
  }
  // A centred fill cuts the face off: the control for the subject's fill below.
  await call('edit_clip', { clip_id: facesClip.id, fit: 'fill', focus: 'center' });
  const centred = await facesOnCanvas('centred.jpg');
  assert.ok(centred.height > centred.width, JSON.stringify(centred));
  assert.equal(centred.faces, 0, 'OpenCV finds the face in a centred crop, so the check below would prove nothing');
  const filled = await call('edit_clip', { clip_id: facesClip.id, fit: 'fill' });
  assert.equal(filled.subject.kind, 'face', JSON.stringify(filled));
  assert.ok(filled.subject.x > 0.6, JSON.stringify(filled.subject));
  // The framed picture is described with its place: filling the canvas, moved off centre.
  assert.equal(filled.picture.fills_frame, true, JSON.stringify(filled.picture));
  for (const key of ['x', 'y', 'scale']) assert.equal(typeof filled.picture[key], 'number', JSON.stringify(filled.picture));
  assert.ok(filled.picture.x < 0.5, JSON.stringify(filled.picture));
  const kept = await facesOnCanvas('filled.jpg');
  assert.ok(kept.faces >= 1, `OpenCV finds no face in the filled canvas: ${JSON.stringify(kept)}`);

  // The clip's file swapped: a movie, a still image (converted into a still clip), and refusals
  // for a missing file and one outside the opened folder.
  assert.equal(await refused('edit_clip', { clip_id: facesClip.id, file: 'nothing.mp4' }),
    'nothing.mp4 does not exist.');
  assert.equal(await refused('edit_clip', { clip_id: facesClip.id, file: outsideMovie }),
    'far.mp4 is outside the opened folder. Look at it first (look file=…, which asks the user once), then swap it in.');
  await call('edit_clip', { clip_id: facesClip.id, file: 'after.mp4' });
  let swapped = (await mainClips()).find((c) => c.id === facesClip.id);
  assert.equal(swapped.file, 'after.mp4', JSON.stringify(swapped));
  assert.deepEqual([swapped.start, swapped.end], [2, 4]);
  await call('edit_clip', { clip_id: facesClip.id, file: 'still.png' });
  swapped = (await mainClips()).find((c) => c.id === facesClip.id);
  assert.equal(swapped.kind, 'image', JSON.stringify(swapped));
  assert.deepEqual([swapped.start, swapped.end], [2, 4]);

  // A clip whose file went away: a picture edit is refused, not retryable, with the reason.
  ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=320x240:rate=25:duration=2', '-c:v', 'libx264', '-pix_fmt', 'yuv420p',
    join(media, 'gone.mp4'));
  await call('add_clips', { clips: [{ file: 'gone.mp4', track: 'V2' }] });
  const goneClip = (await timeline()).tracks.find((t) => t.track === 'V2').clips[0];
  rmSync(join(media, 'gone.mp4'));
  const missing = JSON.parse(await refused('edit_clip', { clip_id: goneClip.id, opacity: 0.5 }));
  assert.equal(missing.error, 'The timeline media is missing. Relink it or replace it from the original image. Nothing was applied.');
  assert.deepEqual([missing.status, missing.retryable, missing.reason, missing.file, missing.retry_after_ms],
    ['media_unavailable', false, 'media_unavailable', 'gone', undefined]);
  assert.match(missing.clip_id, /^[0-9a-f-]{36}$/);
  assert.ok(missing.clip_id.startsWith(goneClip.id), JSON.stringify(missing));
  console.log('freeze_frame and framing through orvik-mcp: all checks passed');
});
