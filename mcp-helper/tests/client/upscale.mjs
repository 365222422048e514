// upscale_clip as an agent meets it, through the official MCP SDK client → orvik-mcp → the
// running application → the cloud service's stand-in (switch "generation": its upscale jobs
// really scale the uploaded video with ffmpeg). Its argument and clip refusals come first and
// reach nothing of the service; then in ask mode a paid upscale of a file two clips play asks,
// starts with the user's token, is followed with get_job until done (the result judged by
// ffprobe), and the two clips play the upscaled file (get_timeline's source_size) until one undo
// step puts both back; a job the service fails gives its reservation back. No answer says that
// something is not available in this build.
// Usage: node upscale.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { isAbsolute, join } from 'node:path';
import { startStandInFor, storeKeyFile } from './pellamstandin.mjs';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, clipsAdded, ffmpeg, payload, run, text } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node upscale.mjs /path/to/orvik-mcp /path/to/orvik');

const key = 'pk_test_upscale_client_0123456789';
const sandbox = makeSandbox(app, 'orvik-upscale-sdk-', { ownHome: true, locale: 'de_DE.UTF-8', media: true, logsApp: true });
const { media, env } = sandbox;
ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=640x360:rate=24:duration=2', '-c:v', 'libx264', '-preset', 'ultrafast',
  '-pix_fmt', 'yuv420p', join(media, 'small.mp4'));
ffmpeg('-f', 'lavfi', '-i', 'color=c=navy:s=1920x1080:r=24:d=1', '-c:v', 'libx264', '-preset', 'ultrafast',
  '-pix_fmt', 'yuv420p', join(media, 'big.mp4'));
ffmpeg('-f', 'lavfi', '-i', 'sine=frequency=440:duration=2', '-c:a', 'aac', join(media, 'tone.m4a'));

storeKeyFile(env, key);
const { standIn, control, received } = await startStandInFor(sandbox, key);
const submissions = () => received('?method=POST&path=/api/orvik/v1/jobs');
control({ generation: true, poll_after_seconds: 0.05 });

const probe = (file) => JSON.parse(run('ffprobe', ['-v', 'error', '-show_streams', '-of', 'json', file], { encoding: 'utf8' }));
const onDisk = (file) => (isAbsolute(file) ? file : file.startsWith('~/') ? join(sandbox.folder, file.slice(2)) : join(media, file));

const session = clientSession(helper, sandbox, 'orvik-upscale-test');
const { client, finished } = session;
// Every answer's text, to find any that says the tool is missing from this build.
const answers = [];
const call = async (tool, args = {}) => {
  const result = await session.call(tool, args);
  answers.push(`${tool}: ${text(result)}`);
  return result;
};
const ok = async (tool, args = {}) => {
  const result = await call(tool, args);
  assert.equal(result.isError, false, `${tool}: ${text(result)}`);
  return payload(result);
};
const refused = async (tool, args = {}) => {
  const result = await call(tool, args);
  assert.equal(result.isError, true, `${tool} was not refused: ${text(result)}`);
  return text(result);
};
const only = '; only video clips can be upscaled.';
const sizes = (timeline, ids) => ids.map((id) => timeline.tracks.flatMap((t) => t.clips).find((c) => c.id === id)?.source_size);
const spentToday = async () => (await ok('get_settings', { section: 'pellam' })).sections.pellam.spent_today;

try {
  await session.run(async () => {
    const { tools } = await client.listTools();
    assert.ok(tools.some((tool) => tool.name === 'upscale_clip'), 'upscale_clip is listed');
    await ok('open_folder', { path: media });
    await ok('new_project', { name: 'Upscale' });
    const added = await clipsAdded(call, { clips: [{ file: 'small.mp4' }, { file: 'big.mp4' }, { file: 'tone.m4a' },
      { file: 'small.mp4' }] });
    const [small, big, tone, again] = added.added.map((a) => a.id);
    const titleID = (await ok('set_text', { text: 'Title', start: 0 })).text_id;
    assert.ok(titleID, 'set_text gave the text an id');
    const before = await ok('get_timeline');
    assert.deepEqual(sizes(before, [small, again]), ['640×360', '640×360'], JSON.stringify(before.tracks));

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
    // The account's own look at "me" at start-up aside.
    assert.deepEqual(received().filter((r) => r.path !== '/api/orvik/v1/me'), [],
      'the refusals asked nothing of the service');

    // Ask mode: the price and the question, nothing reserved or submitted.
    const args = { clip_id: small, range: 'file' };
    const asked = await ok('upscale_clip', args);
    assert.equal(asked.status, 'needs_confirmation', JSON.stringify(asked));
    assert.equal(asked.approval_scope, 'once');
    assert.match(asked.question, /^Pellam · Topaz Starlight · 1080p · 2\.0 s — [\d.,]+ credits\. .*Approve this task\?$/,
      asked.question);
    assert.equal(submissions().length, 0, 'a question submits nothing');
    assert.equal(await spentToday(), 0, 'a question reserves nothing');

    // The user's answer: the upscale starts, its price reserved for the day.
    const started = await ok('upscale_clip', { ...args, confirm_token: asked.confirm_token });
    assert.equal(started.status, 'started', JSON.stringify(started));
    assert.match(started.job_id, /^upscale-\d+$/);
    assert.equal(started.clip_id, small);
    assert.equal(started.tier, 'topaz-starlight');
    assert.equal(started.target, '1080p');
    assert.equal(started.range, 'file');
    assert.equal(started.source_size, '640×360');
    assert.equal(started.output_size, '1920×1080');
    assert.deepEqual([...started.clips_to_replace].sort(), [small, again].sort(), JSON.stringify(started));
    assert.ok(started.credits > 0, JSON.stringify(started));
    assert.equal(await spentToday(), started.credits);

    // get_job until done: the clips play the upscaled file, which ffprobe reads at 1920×1080.
    const job = await finished(started.job_id);
    assert.deepEqual([...job.replaced_ids].sort(), [small, again].sort(), JSON.stringify(job));
    assert.equal(job.tier, 'topaz-starlight');
    assert.deepEqual([job.width, job.height], [1920, 1080], JSON.stringify(job));
    const file = onDisk(job.file);
    assert.ok(existsSync(file), file);
    const video = probe(file).streams.find((s) => s.codec_type === 'video');
    assert.deepEqual([video.width, video.height, video.codec_name], [1920, 1080, 'h264']);
    assert.equal(submissions().length, 1, 'one submission');
    const spent = await spentToday();
    assert.ok(Math.abs(spent - job.credits_charged) <= 0.05, `the day counts what the service charged: ${spent}`);

    const upscaled = await ok('get_timeline');
    assert.deepEqual(sizes(upscaled, [small, again]), ['1920×1080', '1920×1080'], JSON.stringify(upscaled.tracks));
    assert.deepEqual(sizes(upscaled, [big]), ['1920×1080'], 'the other file is untouched');

    // One undo step puts both clips back on the original.
    assert.equal((await ok('undo', {})).undone_steps, 1);
    assert.deepEqual(sizes(await ok('get_timeline'), [small, again]), ['640×360', '640×360']);

    // A job the service fails: the AI job says so, and the day gets its reservation back.
    control({ fail: { message: 'The provider could not make this.' } });
    const spentBefore = await spentToday();
    const question = await ok('upscale_clip', args);
    assert.equal(question.status, 'needs_confirmation', JSON.stringify(question));
    const second = await ok('upscale_clip', { ...args, confirm_token: question.confirm_token });
    assert.equal(second.status, 'started', JSON.stringify(second));
    assert.ok(await spentToday() > spentBefore, 'the start reserves its price');
    let failed;
    for (let look = 0; look < 20 && !failed; look++) {
      const state = await ok('get_job', { job_id: second.job_id, wait_seconds: 30 });
      if (state.status !== 'running' && state.status !== 'queued') failed = state;
    }
    assert.equal(failed?.status, 'failed', JSON.stringify(failed));
    assert.match(failed.message, /^Upscale failed: .*The provider could not make this\./, failed.message);
    assert.ok(Math.abs(await spentToday() - spentBefore) < 1e-9, 'nothing charged: the reservation went back');
    assert.deepEqual(sizes(await ok('get_timeline'), [small, again]), ['640×360', '640×360'], 'no clip changed');

    assert.deepEqual(answers.filter((answer) => /not available in this build/.test(answer)), [],
      'no answer says the tool is missing');
  });
} finally {
  standIn.kill('SIGTERM');
}
console.log('upscale_clip: all checks passed');
