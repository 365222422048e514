// sync_voiceover holding a keyframed picture by a freeze tail, through the official MCP SDK client
// → orvik-mcp → the running application: a picture at 5–9 s on the timeline playing 0–4 s of its
// file, moving, turning and fading by keyframes, in a paragraph that a narration twice as long
// replaces (fit "freeze"). Judged: the tail shows the picture where, turned as and as opaque as it
// is at the held frame (half a frame before the picture's old end), by the keyframes' own linear
// interpolation.
// Usage: node syncfreezekeys.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, clipsAdded, ffmpeg } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node syncfreezekeys.mjs /path/to/orvik-mcp /path/to/orvik');
if (spawnSync('sh', ['-c', 'command -v ffmpeg']).status !== 0) {
  if (process.env.CI === 'true') assert.fail('ffmpeg is missing');
  console.log('skipped: ffmpeg is missing');
  process.exit(77);
}

const sandbox = makeSandbox(app, 'orvik-sync-freeze-keys-sdk-', { ownHome: true, media: true, logsApp: true });
const { media } = sandbox;
ffmpeg('-f', 'lavfi', '-i', 'sine=frequency=440:duration=20', '-ac', '1', '-ar', '16000', join(media, 'narration.wav'));
ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=320x240:rate=24:duration=10', '-c:v', 'libx264', '-pix_fmt', 'yuv420p',
  join(media, 'picture.mp4'));

const { call, ok, ended, run: runChecks } = clientSession(helper, sandbox, 'orvik-sync-freeze-keys-test');
const near = (a, b, tolerance, what) => assert.ok(Math.abs(a - b) <= tolerance, `${what}: ${a} against ${b}`);

await runChecks(async () => {
  await ok('open_folder', { path: media });
  await ok('new_project', { name: 'Held' });
  await clipsAdded(call, { clips: [{ file: 'picture.mp4', track: 'V1', start: 5, source_in: 0, source_out: 4 },
    { file: 'narration.wav', track: 'A1', start: 30 }] });
  const clips = (await ok('get_timeline')).tracks.flatMap((t) => t.clips);
  const picture = clips.find((c) => c.file.endsWith('picture.mp4')).id;
  const narration = clips.find((c) => c.file.endsWith('narration.wav')).id;
  const keys = { x: [0.2, 0.8], rotation: [0, 40], opacity: [1, 0.2] };
  await ok('set_keyframes', { clip_id: picture, easing: 'linear',
    position: [{ time: 5, x: keys.x[0], y: 0.5 }, { time: 9, x: keys.x[1], y: 0.5 }],
    rotation: [{ time: 5, degrees: keys.rotation[0] }, { time: 9, degrees: keys.rotation[1] }],
    opacity: [{ time: 5, value: keys.opacity[0] }, { time: 9, value: keys.opacity[1] }] });

  // Soon after a launch the video engine may not be found yet: the job then fails, applying
  // nothing, with words that name that among the reasons, and an agent tries again in a moment.
  // A picture that can never give a tail keeps failing so, and the tries run out.
  const noTail = 'That picture cannot provide a freeze tail (hidden, unavailable, inside a transition, or video engine not ready). Nothing was applied.';
  for (let tries = 1; ; tries++) {
    const job = await ok('sync_voiceover', { language: 'en', paragraphs: [{ from: 0, to: 10, voiceover_id: narration,
      clips: [{ clip_id: picture, fit: 'freeze' }] }] });
    const outcome = await ended(job.job_id);
    if (outcome.status === 'failed' && outcome.message === noTail && tries < 40) {
      assert.equal(outcome.applied, false, JSON.stringify(outcome));
      await new Promise((resolve) => setTimeout(resolve, 500));
      continue;
    }
    assert.equal(outcome.status, 'done', JSON.stringify(outcome));
    assert.equal(outcome.applied, true, JSON.stringify(outcome));
    break;
  }

  const track = (await ok('get_timeline')).tracks.find((t) => t.clips.some((c) => c.id === picture));
  const held = track.clips.find((c) => c.id === picture);
  const tail = track.clips.find((c) => c.id !== picture);
  assert.ok(tail, JSON.stringify(track));
  near(tail.start, held.end, 0.0015, 'the tail follows the picture');
  // The held frame: half a frame of the 24 fps file before the picture's old end at 9 s.
  const fraction = (9 - 0.5 / 24 - 5) / 4;
  const at = ([from, to]) => from + (to - from) * fraction;
  const shown = tail.picture.transform;
  near(shown.x, at(keys.x), 0.002, 'the tail\'s centre');
  near(shown.y, 0.5, 0.002, 'the tail\'s height on the canvas');
  near(shown.rotation, at(keys.rotation), 0.01, 'the tail\'s rotation');
  near(shown.opacity, at(keys.opacity), 0.002, 'the tail\'s opacity');
});
console.log('sync_voiceover freeze tail of a keyframed picture: all checks passed');
