// add_clips and the reads after it in a project whose V1 magnet is on, through the official MCP
// SDK client → orvik-mcp → the running application: a clip asked at 12 s lands where the magnet
// closes it up and the answer says so (the requested and applied start, the magnet note); a
// subtitle file and clips added in one call go back with one undo; after a transition packs V1
// closer, get_timeline and inspect_video read the packed timeline, and every clip's edges stay
// inside what inspect_video checks.
// Usage: node magnet.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, clipsAdded, ffmpeg } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node magnet.mjs /path/to/orvik-mcp /path/to/orvik');

const sandbox = makeSandbox(app, 'orvik-magnet-sdk-', { ownHome: true, locale: 'de_DE.UTF-8', media: true });
const { media } = sandbox;
// The editor's switch as the toolbar leaves it: every new project starts with the magnet on.
mkdirSync(join(sandbox.xdg('config'), 'Tavlen'), { recursive: true });
writeFileSync(join(sandbox.xdg('config'), 'Tavlen', 'Orvik.ini'), '[General]\nmagnetEnabled=true\n');

for (const [name, seconds, tone] of [['a.mp4', 5, 440], ['b.mp4', 5, 550], ['c.mp4', 3, 660]])
  ffmpeg('-f', 'lavfi', '-i', `testsrc2=size=320x240:rate=24:duration=${seconds}`,
    '-f', 'lavfi', '-i', `sine=frequency=${tone}:duration=${seconds}`,
    '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest', join(media, name));
writeFileSync(join(media, 'lines.srt'), '1\n00:00:00,500 --> 00:00:01,500\nHello\n\n2\n00:00:02,000 --> 00:00:03,250\nAgain\n');

const { call: raw, ok: call, run: runChecks } = clientSession(helper, sandbox, 'orvik-magnet-test');
const timeline = () => call('get_timeline');
const spans = (clips) => clips.map((c) => [c.start, c.end]);
const mainClips = async () => (await timeline()).tracks.find((t) => t.track === 'V1').clips;
const magnetNote = (moved) => ({ moved, note: 'The V1 magnet is on in this project: V1 clips were closed up after this edit.' });

await runChecks(async () => {
  await call('open_folder', { path: media });
  await call('new_project', { name: 'Packed' });
  assert.equal((await timeline()).magnet, true, 'the project did not take the magnet switch');

  // A clip asked at 12 s lands at 5 s, right after the first; the answer shows both starts.
  const placed = await clipsAdded(raw, { clips: [{ file: 'a.mp4' }, { file: 'b.mp4', start: 12 }] });
  assert.deepEqual(spans(placed.added), [[0, 5], [5, 10]]);
  assert.deepEqual(placed.magnet, magnetNote(1));
  const moved = placed.added[1];
  assert.deepEqual(moved.requested, { start: 12 });
  assert.deepEqual(moved.applied, { start: 5 });
  assert.deepEqual(moved.adjustments.map(({ parameter, requested, applied }) => [parameter, requested, applied]),
    [['start', 12, 5]]);
  assert.match(moved.adjustments[0].reason, /magnet/);
  const first = placed.added[0];
  assert.deepEqual([first.requested, first.applied, first.adjustments], [undefined, undefined, undefined],
    'an item that asked for nothing but its file has nothing to compare');
  // A window inside the source answers as asked, with nothing adjusted.
  const windowed = await clipsAdded(raw, { clips: [{ file: 'c.mp4', source_in: 1, source_out: 2.5 }] });
  assert.deepEqual(windowed.added[0].applied, { source_in: 1, source_out: 2.5 });
  assert.deepEqual(windowed.added[0].adjustments, []);
  assert.equal(windowed.magnet, undefined, 'a clip that lands where it was asked to moves nothing');
  await call('undo', {});

  // The subtitle file and the clip of one call are one undo step.
  const before = await timeline();
  const both = await clipsAdded(raw, { clips: [{ file: 'lines.srt' }, { file: 'c.mp4' }] });
  assert.equal(both.subtitles, 'lines.srt is now the subtitle track (2 lines).');
  assert.deepEqual(spans(both.added), [[10, 13]]);
  assert.equal((await call('undo', {})).undone_steps, 1);
  // The timeline as it was, apart from where the playhead and the selection went.
  const content = ({ playhead, selected, ...rest }) => rest;
  assert.deepEqual(content(await timeline()), content(before));
  await clipsAdded(raw, { clips: [{ file: 'c.mp4' }] });
  assert.deepEqual(spans(await mainClips()), [[0, 5], [5, 10], [10, 13]]);

  // A 1.2 s cross fade after the first clip packs the later ones 1.2 s closer: 10 s becomes 8.8 s.
  const [one] = await mainClips();
  await call('set_transition', { type: 'crossFade', after_clip_id: one.id, duration: 1.2 });
  const now = await timeline();
  assert.deepEqual(spans(now.tracks[0].clips), [[0, 5], [3.8, 8.8], [8.8, 11.8]]);
  assert.equal(now.duration, 11.8);
  for (let again = 0; again < 20; ++again)
    assert.deepEqual(spans(await mainClips()), [[0, 5], [3.8, 8.8], [8.8, 11.8]], `read ${again}`);

  // inspect_video checks around every clip edge of the packed timeline and its last 3 s.
  const inspection = await call('inspect_video', {});
  const checked = inspection.checked_ranges;
  const covered = (t) => checked.some(([from, to]) => from <= t && t <= to);
  for (const t of [0, 3.8, 5, 8.8, 11.8]) assert.ok(covered(t), `${t} s is outside ${JSON.stringify(checked)}`);
  assert.ok(checked.every(([, to]) => to <= 11.8), JSON.stringify(checked));
  console.log('add_clips and the reads after it under the V1 magnet: all checks passed');
});
