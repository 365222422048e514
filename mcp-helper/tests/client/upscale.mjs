// upscale_clip as an agent meets it in a build without cloud upscaling, through the official MCP
// SDK client → orvik-mcp → the running application: its argument and clip refusals come first,
// then a clip that passes every local check is answered that cloud upscaling is not available,
// with nothing reserved, started or changed (get_timeline and get_status judge that).
// Usage: node upscale.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, clipsAdded, ffmpeg } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node upscale.mjs /path/to/orvik-mcp /path/to/orvik');

const sandbox = makeSandbox(app, 'orvik-upscale-sdk-', { ownHome: true, locale: 'de_DE.UTF-8', media: true });
const { media } = sandbox;
ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=640x360:rate=24:duration=3', '-c:v', 'libx264', '-preset', 'ultrafast',
  '-pix_fmt', 'yuv420p', join(media, 'small.mp4'));
ffmpeg('-f', 'lavfi', '-i', 'color=c=navy:s=1920x1080:r=24:d=1', '-c:v', 'libx264', '-preset', 'ultrafast',
  '-pix_fmt', 'yuv420p', join(media, 'big.mp4'));
ffmpeg('-f', 'lavfi', '-i', 'sine=frequency=440:duration=2', '-c:a', 'aac', join(media, 'tone.m4a'));

const { client, call, ok, refused, run: runChecks } = clientSession(helper, sandbox, 'orvik-upscale-test');
const only = '; only video clips can be upscaled.';

await runChecks(async () => {
  const { tools } = await client.listTools();
  assert.ok(tools.some((tool) => tool.name === 'upscale_clip'), 'upscale_clip is listed');
  await ok('open_folder', { path: media });
  await ok('new_project', { name: 'Upscale' });
  const added = await clipsAdded(call, { clips: [{ file: 'small.mp4' }, { file: 'big.mp4' }, { file: 'tone.m4a' }] });
  const [small, big, tone] = added.added.map((a) => a.id);
  const titleID = (await ok('set_text', { text: 'Title', start: 0 })).text_id;
  assert.ok(titleID, 'set_text gave the text an id');
  const before = await ok('get_timeline');

  const cases = [
    [{}, 'clip_id is required.'],
    [{ clip_id: 'zzzzzzzz' }, /^Nothing in the project has id /],
    [{ clip_id: tone }, `tone is audio${only}`],
    [{ clip_id: small, tier: 'magic' }, 'tier must be one of: topaz-starlight, bytedance-upscaler-pro.'],
    [{ clip_id: small, target: '720p' }, 'target must be one of: 1080p, 1440p, 2160p.'],
    [{ clip_id: small, range: 'all' }, 'range must be one of: clip, longest, file.'],
    [{ clip_id: big, target: '1080p' },
      'big is 1920×1080, already at or above 1080p on its short side; nothing to upscale.'],
    [{ clip_id: titleID }, `${titleID} is not a clip${only}`],
  ];
  for (const [args, expected] of cases) {
    const message = await refused('upscale_clip', args);
    if (expected instanceof RegExp) assert.match(message, expected, JSON.stringify(args));
    else assert.equal(message, expected, JSON.stringify(args));
  }

  // Every local check passes: the answer says the cloud part is missing, whatever approval the
  // arguments claim.
  const notAvailable = 'Not done: cloud upscaling is not available in this build of Orvik yet. Nothing was reserved, '
    + 'started or changed. Tell the user that this Orvik cannot upscale clips yet.';
  for (const args of [{ clip_id: small }, { clip_id: small, tier: 'TOPAZ-STARLIGHT', target: '2160p', range: 'file',
    approval_scope: 'project', user_requested_overrides: true, confirm_token: 'abcdef' }])
    assert.equal(await refused('upscale_clip', args), notAvailable, JSON.stringify(args));

  const after = await ok('get_timeline');
  const clips = (timeline) => timeline.tracks.flatMap((t) => t.clips.map((c) => ({ id: c.id, source: c.source_size ?? c.file })));
  assert.deepEqual(clips(after), clips(before), 'no clip changed');
  const status = await ok('get_status');
  assert.deepEqual(status.jobs, [], 'no job was started');
});
console.log('upscale_clip: all checks passed');
