// An agent draws over a timeline through the official MCP SDK client → orvik-mcp → the running
// application: the canvas takes ratio words and three frame rates, a word too long for its box
// is reported, texts and shapes land one undo step per call (batches all or nothing), looks
// stack on layers that close up, get_timeline shows every change, undo of the round restores the
// timeline, and a look at the timeline shows the text and the shape where the answers put them,
// judged by ffmpeg's decoding of that picture. The application runs under a German locale.
// Usage: node overlays.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, clipsAdded, text } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node overlays.mjs /path/to/orvik-mcp /path/to/orvik');

const sandbox = makeSandbox(app, 'orvik-overlays-sdk-', { ownHome: true, locale: 'de_DE.UTF-8', media: true });
const { folder, pidFile, env, media } = sandbox;

function run(command, args) {
  const result = spawnSync(command, args, { maxBuffer: 64 * 1024 * 1024 });
  assert.equal(result.status, 0, `${command} ${args.join(' ')}: ${result.stderr}`);
  return result.stdout;
}
run('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'color=c=black:size=640x360:rate=30:duration=4',
  '-c:v', 'libx264', '-pix_fmt', 'yuv420p', join(media, 'black.mp4')]);


const { client, call: raw, ok: call, refused, run: runChecks } = clientSession(helper, sandbox, 'orvik-overlays-test');
const timeline = () => call('get_timeline');
// The timeline without the playhead and the selection, which the edits move to show what they did.
const shape = (t) => { const { playhead, selected, ...rest } = t; return rest; };
// An answer without the project it names.
const bare = (a) => { const { project, ...rest } = a; return rest; };

// The mean of each channel of a rectangle of the picture (fractions of its size), as ffmpeg
// decodes and averages it.
function meanColour(file, [x0, y0, x1, y1]) {
  const crop = `crop=iw*${x1 - x0}:ih*${y1 - y0}:iw*${x0}:ih*${y0},scale=1:1:flags=area,format=rgb24`;
  const bytes = run('ffmpeg', ['-v', 'error', '-i', file, '-vf', crop, '-frames:v', '1', '-f', 'rawvideo', '-']);
  assert.equal(bytes.length, 3);
  return [...bytes];
}

await runChecks(async () => {
  await call('open_folder', { path: media });
  await call('new_project', { name: 'Titles' });
  const empty = await timeline();
  await clipsAdded(raw, { clips: [{ file: 'black.mp4' }] });
  const start = await timeline();

  // The canvas: ratio words, 24/30/60 fps, a bad rate refused before the ratio is touched.
  assert.deepEqual(bare(await call('set_canvas', { ratio: '9:16' })), { ratio: '9:16', width: 1080, height: 1920, fps: start.fps });
  assert.equal(await refused('set_canvas', { ratio: '1:1', fps: 25 }), 'fps must be one of 24, 30, 60.');
  assert.deepEqual((await timeline()).canvas, { ratio: '9:16', width: 1080, height: 1920 });
  assert.equal((await call('set_canvas', { ratio: 'Auto' })).ratio, 'auto');
  for (const fps of [60, 24, 30]) assert.equal((await call('set_canvas', { fps })).fps, fps);
  assert.deepEqual(bare(await call('set_canvas', { ratio: '16:9', fps: 30 })), { ratio: '16:9', width: 1920, height: 1080, fps: 30 });
  assert.equal((await timeline()).fps, 30);
  assert.equal(await refused('set_canvas', {}), 'Pass ratio, fps, or both.');

  // A new text needs something to show: blank by any of Unicode's spaces is no text.
  for (const blank of [{ font_size: 40 }, { text: ' \n\t' }, { text: '\u00a0' }, { text: '\u3000\u2028' },
    { text: '\u2003', number: { remove: true } }])
    assert.equal(await refused('set_text', blank), 'text (or number) is required when adding a text.', JSON.stringify(blank));
  assert.deepEqual((await timeline()).texts, []);

  // A word wider than its box is broken, and the answer says so.
  const narrow = await call('set_text', { text: 'Extraordinarily', box_width: 0.1, font_size: 120, start: 0 });
  assert.ok(narrow.lines > 1, JSON.stringify(narrow));
  assert.deepEqual(narrow.warnings, ['On this 1920\u00d71080 frame "Extraordinarily" does not fit on one line and is ' +
    'broken in the middle. Use a smaller font_size or a wider box_width.']);
  assert.equal(narrow.limits.box_width.minimum, 0.05);
  const big = await call('set_text', { text_id: narrow.text_id, font_size: 5000 });
  assert.deepEqual(big.adjustments.map((a) => [a.parameter, a.requested, a.applied]), [['font_size', 5000, 1000]]);
  await call('undo', {});
  assert.equal((await timeline()).texts[0].font_size, 120);
  await call('undo', {});
  assert.deepEqual((await timeline()).texts, []);

  // Batches: a failing entry leaves everything as it was; a good batch is one undo step.
  const before = await timeline();
  assert.equal(await refused('set_texts', { texts: [{ text: 'One' }, { font_size: 40 }] }),
    'texts[1]: text (or number) is required when adding a text. Nothing in this batch was applied.');
  assert.deepEqual(shape(await timeline()), shape(before));
  const pair = await call('set_texts', { texts: [{ text: 'One', start: 0.5 }, { text: 'Two', y: 0.8, start: 1 }] });
  assert.equal(pair.count, 2);
  assert.deepEqual((await timeline()).texts.map((t) => [t.text, t.start]), [['One', 0.5], ['Two', 1]]);
  const renamed = await call('set_texts', { texts: [{ text_id: pair.texts[0].text_id, text: 'Uno' },
    { text_id: pair.texts[1].text_id, x: 1.4 }] });
  assert.equal(renamed.texts[1].x, 1);
  assert.deepEqual(renamed.texts[1].adjustments.map((a) => a.parameter), ['x']);
  assert.deepEqual((await timeline()).texts.map((t) => [t.text, t.x]), [['Uno', 0.5], ['Two', 1]]);
  await call('undo', {});
  assert.deepEqual((await timeline()).texts.map((t) => [t.text, t.x]), [['One', 0.5], ['Two', 0.5]]);
  await call('undo', {});
  assert.deepEqual(shape(await timeline()), shape(before));

  assert.equal(await refused('set_shapes', { shapes: [{ kind: 'line' }, { width: 0.2 }] }),
    'shapes[1]: kind is required when adding a shape: line, rectangle, square, circle, arc, blur or mosaic. ' +
    'Nothing in this batch was applied.');
  const shapes = await call('set_shapes', { shapes: [{ kind: 'circle', width: 0.3, height: 0.1 }, { kind: 'blur', strength: 100 }] });
  assert.equal(shapes.count, 2);
  assert.deepEqual([shapes.shapes[0].kind, shapes.shapes[0].width, shapes.shapes[0].height], ['circle', 0.3, undefined]);
  assert.equal(shapes.shapes[1].strength, 80);
  assert.deepEqual(shapes.shapes[1].limits, { strength: { minimum: 2, maximum: 80, policy: 'clamp' } });
  await call('undo', {});

  // Looks stack on layers; the layers close up when one empties.
  const warm = await call('set_filter', { preset: 'warmSun', start: 0, duration: 4 });
  const neon = await call('set_filter', { preset: 'neon', start: 0, duration: 4, strength: 1.7 });
  const cold = await call('set_filter', { preset: 'coldIron', start: 1, duration: 2 });
  assert.equal(neon.strength, 1);
  assert.deepEqual((await timeline()).filters.map((f) => [f.id, f.layer ?? 0]), [[warm.filter_id, 0], [neon.filter_id, 1], [cold.filter_id, 2]]);
  await call('delete_items', { ids: [neon.filter_id] });
  await call('set_filter', { filter_id: cold.filter_id, strength: 0.5 });
  assert.deepEqual((await timeline()).filters.map((f) => [f.id, f.layer ?? 0, f.strength]), [[warm.filter_id, 0, 1], [cold.filter_id, 1, 0.5]]);
  const clipID = start.tracks[0].clips[0].id;
  assert.equal(await refused('set_filter', { filter_id: clipID }), `${clipID} is not a filter. Call get_timeline for filter ids.`);
  await call('undo', { steps: 5 });
  assert.deepEqual((await timeline()).filters, []);

  // What a viewer sees: a white title and a red disc where the answers say.
  const title = await call('set_text', { text: 'ORVIK', x: 0.3, y: 0.3, box_width: 0.4, font_size: 200, color: '#FFFFFF', start: 0, duration: 4 });
  assert.equal(title.warnings, undefined);
  const disc = await call('set_shape', { kind: 'circle', x: 0.75, y: 0.7, width: 0.12, color: '#FF0000', filled: true,
    start: 0, duration: 4 });
  assert.deepEqual([disc.x, disc.y, disc.width, disc.filled], [0.75, 0.7, 0.12, true]);
  const shown = await client.callTool({ name: 'look', arguments: { time: 1 } });
  assert.equal(shown.isError, false, text(shown));
  const pictures = (shown.content ?? []).filter((item) => item.type === 'image');
  assert.equal(pictures.length, 1, text(shown));
  const picture = join(folder, 'look.jpg');
  writeFileSync(picture, Buffer.from(pictures[0].data, 'base64'));
  const [left, top, right, bottom] = title.block;
  const inside = meanColour(picture, [left, top, right, bottom]);
  const mirrored = meanColour(picture, [1 - right, top, 1 - left, bottom]);
  assert.ok(inside[0] > 40 && inside[1] > 40 && inside[2] > 40, `no white title in its block: ${inside}`);
  assert.ok(mirrored.every((v) => v < 12), `the frame beside the title is not black: ${mirrored}`);
  // The disc's middle: a circle 0.12 of the width wide is 0.12 × 16/9 of the height tall.
  const r = 0.12 / 4;
  const red = meanColour(picture, [0.75 - r, 0.7 - r * 16 / 9, 0.75 + r, 0.7 + r * 16 / 9]);
  assert.ok(red[0] > 150 && red[1] < 70 && red[2] < 70, `no red disc at its place: ${red}`);

  await call('undo', { round: true });
  const back = await timeline();
  assert.deepEqual(shape(back), shape(empty));
  console.log('overlay tools through orvik-mcp: all checks passed');
});
