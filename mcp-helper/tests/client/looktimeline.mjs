// look at the composed timeline through orvik-mcp and the running application, judged by the
// export: a movie with a text over it, a look and a blur cover is looked at and exported, and the
// picture look answers with is ffmpeg's frame of the export at the same time (and plainly not
// the bare source frame).
// Usage: node looktimeline.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, ffmpeg, payload, run, text } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node looktimeline.mjs /path/to/orvik-mcp /path/to/orvik');

const sandbox = makeSandbox(app, 'orvik-look-timeline-sdk-', { logsApp: true });
const { folder } = sandbox;
const media = join(folder, 'media');
mkdirSync(media);

// A still-looking pattern with a slow drift, so a frame's time matters little to the judge.
const movie = join(media, 'movie.mp4');
ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=1280x720:rate=30:duration=4', '-f', 'lavfi', '-i',
  'sine=frequency=330:duration=4', '-pix_fmt', 'yuv420p', '-c:v', 'libx264', '-preset', 'ultrafast', '-c:a', 'aac',
  '-shortest', movie);

const { call, ok, patient, run: runChecks } = clientSession(helper, sandbox, 'orvik-look-timeline-test');

// Grey pixels of a picture (a rectangle of it when `crop` is given), 64 × 36, as ffmpeg reads them.
function greyOf(file, crop) {
  const filter = `${crop ? `${crop},` : ''}scale=64:36:flags=area,format=gray`;
  return run('ffmpeg', ['-v', 'error', '-i', file, '-vf', filter, '-frames:v', '1', '-f', 'rawvideo', '-']);
}
function meanDifference(a, b) {
  assert.equal(a.length, b.length);
  let sum = 0;
  for (let i = 0; i < a.length; ++i) sum += Math.abs(a[i] - b[i]);
  return sum / a.length;
}

await runChecks(async () => {
  await ok('open_folder', { path: media });
  const created = await ok('new_project', {});
  const project = created.project;
  await ok('add_clips', { project, clips: [{ file: 'movie.mp4' }] });
  // A big white word over the middle, a strong look over everything, a blur over the top left.
  await ok('set_text', { project, text: 'ORVIK', start: 0, duration: 4, x: 0.5, y: 0.5, font_size: 220,
    color: '#FFFFFF' });
  await ok('set_filter', { project, preset: 'flatGrey', start: 0, duration: 4, strength: 1 });
  await ok('set_shape', { project, kind: 'blur', start: 0, duration: 4, x: 0.25, y: 0.25, width: 0.4, height: 0.4,
    strength: 60 });

  // The composed frame at 2 s, one picture.
  const looked = await call('look', { project, time: 2, size: 'large' });
  assert.equal(looked.isError, false, text(looked));
  const answer = payload(looked);
  assert.equal(answer.looked_at, 'timeline');
  assert.deepEqual(answer.canvas, { width: 1280, height: 720 });
  assert.deepEqual(answer.frames[0].on_screen.texts, ['ORVIK']);
  assert.equal(answer.frames[0].on_screen.clips.length, 1);
  const pictures = (looked.content ?? []).filter((item) => item.type === 'image');
  assert.equal(pictures.length, 1);
  const sheet = join(folder, 'look.jpg');
  writeFileSync(sheet, Buffer.from(pictures[0].data, 'base64'));

  // The export of the same timeline, and ffmpeg's frame of it at 2 s.
  // Asked again while the video engine is still being found, as an agent does.
  const started = await patient.ok('export_video', { project, name: 'Composed' });
  let job;
  for (let i = 0; i < 20; ++i) {
    job = await ok('get_job', { job_id: started.job_id, wait_seconds: 30 });
    if (job.status !== 'running' && job.status !== 'queued') break;
  }
  assert.equal(job.status, 'done', JSON.stringify(job));
  const exported = join(folder, 'export-2s.png');
  ffmpeg('-ss', '2', '-i', job.path, '-frames:v', '1', exported);
  const bare = join(folder, 'source-2s.png');
  ffmpeg('-ss', '2', '-i', movie, '-frames:v', '1', bare);

  // The sheet's one cell carries its time label in its top left corner: the judge leaves that strip out.
  const [w, h] = String(run('identify', ['-format', '%w %h', sheet])).trim().split(' ').map(Number);
  assert.ok(w > 0 && h > 0);
  const upper = 'crop=iw:ih*0.92:0:ih*0.08';
  const lookGrey = greyOf(sheet, upper);
  const toExport = meanDifference(lookGrey, greyOf(exported, upper));
  const toSource = meanDifference(lookGrey, greyOf(bare, upper));
  assert.ok(toExport < 10, `look's picture differs from the export's frame by ${toExport}`);
  assert.ok(toSource > 2 * toExport + 5, `look's picture is no closer to the export (${toExport}) than to the bare source (${toSource})`);
  // The blurred corner is smooth in both, the source's is sharp: compare the corner alone.
  const corner = 'crop=iw*0.3:ih*0.3:iw*0.1:ih*0.1';
  assert.ok(meanDifference(greyOf(sheet, corner), greyOf(exported, corner)) < 12);
  console.log(`look at the timeline through orvik-mcp: the export's frame differs by ${toExport.toFixed(2)}, the bare source by ${toSource.toFixed(2)}`);
});
