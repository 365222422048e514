// upscale_clip of pictures with odd sides, through the official MCP SDK client → orvik-mcp → the
// running application → the cloud service's stand-in (switch "generation": it really scales the
// uploaded video with ffmpeg). A 721×405 window in a 4:4:4 H.264 file and in a 4:2:0 VP9 file is
// cut at its own size and upscaled: the job ends done, the service received an H.264 file of
// 721×405 in 4:4:4 (judged by ffprobe, every frame decoded), and the clip plays the upscaled file.
// Usage: node upscaleodd.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { existsSync, readdirSync, statSync } from 'node:fs';
import { isAbsolute, join } from 'node:path';
import { startStandInFor, storeKeyFile } from './pellamstandin.mjs';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, clipsAdded, ffmpeg, run } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node upscaleodd.mjs /path/to/orvik-mcp /path/to/orvik');

const key = 'pk_test_upscale_odd_client_0123456';
const sandbox = makeSandbox(app, 'orvik-upscale-odd-sdk-', { ownHome: true, media: true, logsApp: true });
const { media, env } = sandbox;
const sources = [
  ['odd444.mp4', ['-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv444p']],
  ['odd420.webm', ['-c:v', 'libvpx-vp9', '-deadline', 'realtime', '-cpu-used', '8', '-pix_fmt', 'yuv420p']],
];
for (const [name, codec] of sources)
  ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=722x406:rate=24:duration=2,format=rgb24,crop=721:405:0:0', ...codec, join(media, name));

storeKeyFile(env, key);
const { standIn, control, received } = await startStandInFor(sandbox, key);
control({ generation: true, poll_after_seconds: 0.05 });

const probe = (file) => JSON.parse(run('ffprobe', ['-v', 'error', '-show_streams', '-of', 'json', file], { encoding: 'utf8' }));
const onDisk = (file) => (isAbsolute(file) ? file : file.startsWith('~/') ? join(sandbox.folder, file.slice(2)) : join(media, file));
const sizes = (timeline, id) => timeline.tracks.flatMap((t) => t.clips).find((c) => c.id === id)?.source_size;

const session = clientSession(helper, sandbox, 'orvik-upscale-odd-test');
const { client, finished, ok } = session;

try {
  await session.run(async () => {
    await client.listTools();
    await ok('open_folder', { path: media });
    await ok('new_project', { name: 'Odd sizes' });
    for (const [name] of sources) {
      const added = await clipsAdded(session.call, { clips: [{ file: name }] });
      const clip = added.added[0].id;
      assert.equal(sizes(await ok('get_timeline'), clip), '721×405', name);
      const args = { clip_id: clip, range: 'file' };
      const asked = await ok('upscale_clip', args);
      assert.equal(asked.status, 'needs_confirmation', `${name}: ${JSON.stringify(asked)}`);
      const started = await ok('upscale_clip', { ...args, confirm_token: asked.confirm_token });
      assert.equal(started.status, 'started', `${name}: ${JSON.stringify(started)}`);
      assert.equal(started.source_size, '721×405', name);
      const job = await finished(started.job_id);
      const file = onDisk(job.file);
      assert.ok(existsSync(file), `${name}: ${file}`);
      const video = probe(file).streams.find((s) => s.codec_type === 'video');
      assert.equal(video.codec_name, 'h264', name);
      assert.equal(sizes(await ok('get_timeline'), clip), `${video.width}×${video.height}`, name);
    }
    // What the service was sent: the cut at the windows' own size, in H.264, every frame decodable.
    const storage = join(sandbox.folder, 'standin', 'storage');
    const sent = readdirSync(storage).map((name) => join(storage, name)).filter((f) => statSync(f).isFile());
    assert.equal(sent.length, sources.length, sent.join(', '));
    for (const file of sent) {
      const video = probe(file).streams.find((s) => s.codec_type === 'video');
      // 4:2:0 cannot hold an odd side: the picture keeps all its chroma.
      assert.deepEqual([video.codec_name, video.width, video.height, video.pix_fmt], ['h264', 721, 405, 'yuv444p'], file);
      run('ffmpeg', ['-v', 'error', '-xerror', '-i', file, '-f', 'null', '-']);
    }
  });
} finally {
  standIn.kill('SIGTERM');
}
console.log('upscale_clip of odd sizes: all checks passed');
