// The tools that need the video engine, met through the official MCP SDK client → orvik-mcp → a
// running Orvik bridge whose engine the calling test holds back: each checks its arguments at
// once, then waits for the engine and, when it is still not there, answers the one refusal an
// agent can act on ("retryable", "reason": "video_engine_starting", "retry_after_ms"), while the
// application goes on answering other calls. The encode batches wait about ten seconds and say
// in plain words that the engine is still starting.
// Usage: node startingengine.mjs /path/to/orvik-mcp WORK_FOLDER (holding clip.mp4 and still.png)
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { bridgeEnvironment, clientSession, clipsAdded, payload, text } from './session.mjs';

const [helper, work] = process.argv.slice(2);
assert.ok(helper && work, 'usage: see the head of this file');

const { call, ok, refused, run: runChecks } = clientSession(helper, { env: bridgeEnvironment(work) }, 'orvik-engine-test');

const starting = (message, extra = {}) => ({
  error: message,
  status: 'media_loading',
  retryable: true,
  retry_after_ms: 500,
  reason: 'video_engine_starting',
  ...extra,
  changed: false,
});

await runChecks(async () => {
  await ok('open_folder', { path: work });
  // A project of its own, out of sight (no editor to bring forward in this test), with a clip.
  await ok('set_view', { mode: 'background' });
  await ok('new_project', { name: 'Held' });
  await clipsAdded(call, { clips: [{ file: 'clip.mp4' }] });

  // An export is not waited for: it is told at once, before its arguments, to come back, and
  // it carries no retry details.
  for (const args of [{ name: 'Held' }, { preset: 'slowest' }])
    assert.equal(await refused('export_video', args), "Orvik's video engine is not ready yet. Try again in a moment.");
  // The other tools check their arguments first: a bad one is told at once, engine or not.
  assert.equal(await refused('freeze_frame', {}), 'time is required.');
  // add_clips takes its items in order: a file before the image that Orvik cannot use is told
  // first, and nothing waits for the engine before it.
  writeFileSync(join(work, 'junk.mp4'), 'not a movie');
  assert.equal(await refused('add_clips', { clips: [{ file: 'junk.mp4' }, { file: 'still.png' }] }),
    'clips[0]: Orvik cannot use junk.mp4 as a clip.');

  const cases = [
    ['add_clips', { clips: [{ file: 'clip.mp4' }, { file: 'still.png' }] },
      starting('The video engine is starting; retry adding the image shortly.', { index: 1 })],
    ['freeze_frame', { time: 1 }, starting('The video engine is starting; retry the freeze frame shortly.')],
  ];
  for (const [tool, args, expected] of cases) {
    // The call waits; the application answers another meanwhile.
    const waiting = call(tool, args);
    assert.ok(await ok('get_status'), 'get_status answered while the engine was waited for');
    const answer = await waiting;
    assert.equal(answer.isError, true, `${tool}: ${text(answer)}`);
    assert.deepEqual(payload(answer), expected, tool);
  }
  // The encode batches wait about ten seconds and then say plainly that the engine is not there
  // yet; nothing is queued.
  writeFileSync(join(work, 'lines.srt'), '1\n00:00:00,200 --> 00:00:01,500\nHeld\n');
  const notYet = "Orvik's video engine (ffmpeg) is not available. It is still starting; try again in a moment.";
  for (const [tool, args] of [['compress_videos', { files: ['clip.mp4'] }],
    ['burn_subtitles', { items: [{ video: 'clip.mp4', subtitles: 'lines.srt' }] }]]) {
    const waiting = call(tool, args);
    assert.ok(await ok('get_status'), 'get_status answered while the engine was waited for');
    const answer = await waiting;
    assert.equal(answer.isError, true, `${tool}: ${text(answer)}`);
    assert.equal(text(answer), notYet, tool);
  }
  // Nothing was placed while the engine was missing.
  const timeline = await ok('get_timeline');
  assert.equal(timeline.tracks.find((t) => t.track === 'V1').clips.length, 1);
  console.log('a starting engine: all checks passed');
});
