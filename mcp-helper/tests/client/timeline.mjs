// An agent builds a timeline through the official MCP SDK client → orvik-mcp → the running
// application: three ffmpeg-made movies, a PNG and an SRT go in with add_clips, get_timeline
// shows them, each edit tool changes what the next get_timeline shows, and undo of the round
// puts the timeline back. The application runs under a German locale, so every number that
// crosses the bridge must be written and read without it.
// Usage: node timeline.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, clipsAdded, text } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node timeline.mjs /path/to/orvik-mcp /path/to/orvik');

const sandbox = makeSandbox(app, 'orvik-timeline-sdk-', { ownHome: true, locale: 'de_DE.UTF-8', media: true });
const { folder, pidFile, env, media } = sandbox;

function ffmpeg(...args) {
  const run = spawnSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', ...args], { encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
}
for (const [name, seconds, tone] of [['one.mp4', 3, 440], ['two.mp4', 2.5, 550], ['three.mp4', 2, 660]]) {
  ffmpeg('-f', 'lavfi', '-i', `testsrc2=size=320x240:rate=24:duration=${seconds}`,
    '-f', 'lavfi', '-i', `sine=frequency=${tone}:duration=${seconds}`,
    '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest', join(media, name));
}
ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=320x240', '-frames:v', '1', join(media, 'still.png'));
writeFileSync(join(media, 'lines.srt'), '1\n00:00:00,500 --> 00:00:01,500\nHello\n\n2\n00:00:02,000 --> 00:00:03,250\nAgain\n');


const { client, ok: call, refused, run: runChecks } = clientSession(helper, sandbox, 'orvik-timeline-test');
const timeline = () => call('get_timeline');
const mainClips = async () => (await timeline()).tracks.find((t) => t.track === 'V1').clips;
// The timeline without the playhead, which the edits move to show what they did.
const shape = (t) => { const { playhead, ...rest } = t; return rest; };

await runChecks(async () => {
  await call('open_folder', { path: media });
  await call('new_project', { name: 'Cut' });
  const empty = await timeline();
  assert.deepEqual(empty.tracks, [{ track: 'V1', kind: 'video', clips: [] }]);
  assert.equal(empty.duration, 0);

  const items = [
    { file: 'one.mp4' }, { file: 'two.mp4' }, { file: 'three.mp4', source_in: 0.5 },
    { file: 'still.png', track: 'V2', start: 1, source_out: 2.5 }, { file: 'lines.srt' }];
  // An image waits for the video engine, which the application locates after it starts.
  let added;
  for (let tries = 0; ; ++tries) {
    const result = await client.callTool({ name: 'add_clips', arguments: { clips: items } });
    if (result.isError && text(result).includes('"retryable"') && tries < 40) {
      await new Promise((resolve) => setTimeout(resolve, 500));
      continue;
    }
    assert.equal(result.isError, false, text(result));
    added = JSON.parse(text(result));
    break;
  }
  assert.equal(added.added.length, 4);
  assert.deepEqual(added.added.map((a) => a.track), ['V1', 'V1', 'V1', 'V2']);
  assert.equal(added.subtitles, 'lines.srt is now the subtitle track (2 lines).');
  assert.equal(added.timeline_duration, 7);

  let now = await timeline();
  assert.deepEqual(now.tracks.map((t) => t.track), ['V1', 'V2']);
  const [one, two, three] = now.tracks[0].clips;
  for (const clip of [one, two, three]) {
    for (const key of ['id', 'name', 'kind', 'start', 'end', 'source_in', 'source_out', 'file', 'source_size'])
      assert.ok(key in clip, `${key} missing in ${JSON.stringify(clip)}`);
    assert.equal(clip.kind, 'video');
    assert.equal(clip.source_size, '320\u00d7240');
  }
  assert.deepEqual([one.name, one.file, one.start, one.end], ['one', 'one.mp4', 0, 3]);
  assert.deepEqual([three.start, three.source_in, three.end], [5.5, 0.5, 7]);
  const still = now.tracks[1].clips[0];
  assert.deepEqual([still.kind, still.name, still.start, still.end], ['image', 'still', 1, 3.5]);
  assert.deepEqual(now.subtitles, { original: { lines: 2 } });
  assert.equal(now.fps, 24);
  assert.equal(now.project_name, 'Cut.orvik');

  const fader = await call('set_track', { track: 'V1', volume_db: -6 });
  assert.ok(Math.abs(fader.volume_db + 6) < 1e-9, JSON.stringify(fader));
  assert.deepEqual(fader.adjustments, []);
  now = await timeline();
  assert.ok(Math.abs(now.tracks[0].volume_db + 6) < 1e-9);
  await call('set_track', { track: 'V2', hidden: true });
  assert.equal((await timeline()).tracks[1].hidden, true);
  assert.equal(await refused('set_track', { track: 'master', hidden: true }),
    'The master fader cannot be hidden; hide tracks one by one.');

  const keyed = await call('set_keyframes', { clip_id: one.id, opacity: [{ time: 0, value: 0 }, { time: 1.5, value: 1 }] });
  assert.equal(keyed.id, one.id);
  assert.deepEqual(keyed.keyframes.opacity, [[0, 0, 'easeInOut'], [1.5, 1, 'easeInOut']]);
  assert.deepEqual(keyed.applied.opacity, [{ value: 0, time: 0 }, { value: 1, time: 1.5 }]);
  assert.deepEqual(keyed.adjustments, []);
  assert.deepEqual((await mainClips())[0].keyframes, keyed.keyframes);

  const cut = await call('split_clip', { time: 1.25 });
  assert.equal(cut.new_clips.length, 1);
  assert.equal(cut.time, 1.25);
  let clips = await mainClips();
  assert.deepEqual(clips.map((c) => [c.start, c.end]), [[0, 1.25], [1.25, 3], [3, 5.5], [5.5, 7]]);
  assert.equal(clips[1].id, cut.new_clips[0]);
  assert.equal(await refused('split_clip', { time: 3 }), 'No V1 clip is under 3.0 s. Pass clip_ids, or pick a time inside a clip.');

  const copies = await call('duplicate_items', { ids: [three.id] });
  assert.equal(copies.new_ids.length, 1);
  assert.deepEqual(copies.tracks, ['V1']);
  clips = await mainClips();
  assert.equal(clips.length, 5);
  assert.deepEqual([clips[4].id, clips[4].start, clips[4].end], [copies.new_ids[0], 7, 8.5]);

  // One clip named a thousand times is one clip deleted, and the ripple closes its gap once;
  // the answer counts the entries named.
  const gone = await call('delete_items', { ids: Array(1000).fill(cut.new_clips[0]), ripple: true });
  assert.equal(gone.deleted, 1000);
  clips = await mainClips();
  assert.deepEqual(clips.map((c) => [c.start, c.end]), [[0, 1.25], [1.25, 3.75], [3.75, 5.25], [5.25, 6.75]]);

  const joined = await call('set_transition', { type: 'CROSSFADE', after_clip_id: clips[1].id, duration: 0.5 });
  assert.equal(joined.type, 'crossFade');
  assert.equal(joined.cuts, 1);
  assert.deepEqual([joined.seams[0].after, joined.seams[0].cut, joined.seams[0].duration], [clips[1].id, 3.75, 0.5]);
  clips = await mainClips();
  assert.deepEqual(clips[1].transition_after, { type: 'crossFade', duration: 0.5 });
  assert.equal(clips[0].transition_after, undefined);

  // What get_timeline shows beside the clips: a text's colour and animation, a rolling number,
  // a shape, a moved clip's framing and the limits the edit tools hold to.
  now = await timeline();
  assert.equal(now.canvas.ratio, 'auto');
  assert.equal(now.tracks[0].clips[0].picture, undefined, 'an untouched clip that fills the frame says nothing');
  assert.equal(now.shapes, undefined);
  assert.equal(now.music_credits, undefined);
  assert.deepEqual(now.edit_limits.speed, { minimum: 0.1, maximum: 8, policy: 'reject' });
  assert.deepEqual(now.edit_limits.fade_duration,
    { minimum: 0, maximum: 'clip timeline duration', policy: 'clamp proportionally; transitions take precedence' });
  const title = await call('set_text', { text: 'Title', color: '#FF8000', animation_in: 'pop', animation_out: 'FADE',
    emphasis: 'breathe', letter_spacing: 2.5, font_size: 47.5, start: 0, duration: 2 });
  const counter = await call('set_text', { text: '', number: { from: 0, to: 1500, prefix: '$' }, start: 2, duration: 2 });
  const disc = await call('set_shape', { kind: 'circle', x: 0.75, y: 0.7, width: 0.12, color: '#00FF0080', start: 0, duration: 4 });
  const moved = await call('edit_clip', { clip_id: clips[2].id, x: 0.25, y: 0.75, scale: 0.5 });
  now = await timeline();
  const titled = now.texts.find((t) => t.id === title.text_id);
  assert.deepEqual([titled.color, titled.animation_in, titled.animation_out, titled.emphasis, titled.letter_spacing, titled.font_size],
    ['#FF8000', 'pop', 'fade', 'breathe', 2.5, 48]);
  assert.equal(titled.kind, undefined);
  const counted = now.texts.find((t) => t.id === counter.text_id);
  assert.deepEqual([counted.text, counted.kind, counted.color], ['$1,500', 'number', '#FFFFFF']);
  assert.deepEqual(counted.number, { from: 0, to: 1500, style: 'count', seconds: 1.5, prefix: '$' });
  assert.equal(now.shapes.length, 1);
  assert.deepEqual(
    [now.shapes[0].id, now.shapes[0].kind, now.shapes[0].x, now.shapes[0].y, now.shapes[0].width, now.shapes[0].color],
    [disc.id, 'circle', 0.75, 0.7, 0.12, '#00FF0080']);
  const framed = now.tracks[0].clips.find((c) => c.id === clips[2].id);
  assert.deepEqual([framed.picture.fills_frame, framed.picture.x, framed.picture.y, framed.picture.scale], [false, 0.25, 0.75, 0.5]);
  assert.deepEqual(framed.picture.region, { x: 0, y: 0, width: 1, height: 1 });
  assert.deepEqual(framed.picture.source_display_size, { width: 320, height: 240 });
  assert.deepEqual(framed.picture, moved.picture, 'edit_clip answers with the entry get_timeline shows');
  assert.equal(now.tracks[0].clips[1].picture, undefined);

  // A copied title is shown like a copied clip: selected, with the playhead on it.
  const titleCopy = await call('duplicate_items', { ids: [title.text_id], start: 5 });
  now = await timeline();
  assert.deepEqual([now.selected, now.playhead], [titleCopy.new_ids, 5]);

  // The insert switch is read when the clips are placed, so an item's own refusal comes first.
  for (const [items, refusal] of [
    [[{ file: 'one.mp4', track: 'A1' }], 'clips[0]: one.mp4 has a picture, so it goes on a video track (V1, V2…); sound=only puts just its sound here.'],
    [[{ file: 'one.mp4' }], 'insert must be true or false.'],
  ])
    assert.equal(await refused('add_clips', { clips: items, insert: 'yes' }), refusal);

  // A line that a merge of the same call took is still counted as deleted when it is named.
  const [hello, again] = (await call('edit_subtitles', {
    add: [{ start: 8, end: 9, text: 'Hello' }, { start: 9, end: 10, text: 'again' }] })).added;
  const joinedLines = await call('edit_subtitles', { merge: [[hello, again]], delete: [again] });
  assert.deepEqual([joinedLines.merged, joinedLines.deleted], [[hello], 1]);

  await call('undo', { round: true });
  const back = await timeline();
  assert.deepEqual(shape(back), shape(empty));

  // Two V1 clips exactly 0.02 s apart still touch, so a cross fade goes on their cut; 0.03 s
  // apart they do not.
  await call('new_project', { name: 'Cut', version: 'seam' });
  const seam = await clipsAdded((tool, args) => client.callTool({ name: tool, arguments: args }), { clips: [{ file: 'one.mp4' }, { file: 'two.mp4', start: 3.02 }] });
  assert.deepEqual(seam.added.map((a) => [a.track, a.start, a.end]), [['V1', 0, 3], ['V1', 3.02, 5.52]]);
  const [outgoing, incoming] = seam.added;
  const touching = await call('set_transition', { type: 'crossFade', after_clip_id: outgoing.id });
  assert.equal(touching.cuts, 1, JSON.stringify(touching));
  assert.deepEqual((await mainClips())[0].transition_after, { type: 'crossFade', duration: 0.5 });
  await call('edit_clip', { clip_id: incoming.id, start: 3.03 });
  assert.equal(await refused('set_transition', { type: 'wipeLeft', after_clip_id: outgoing.id }),
    'The two clips do not touch (there is a 0.030 s gap). Close the gap first.');
  console.log('timeline tools through orvik-mcp: all checks passed');
});
