// A paid upscale outlives a quit and a failed download, as an agent meets it through the
// official MCP SDK client → orvik-mcp → the application → the cloud service's stand-in. With the
// upscale's job POST waiting at the service, SIGTERM ends the application within 3 s and nothing
// is cancelled there. Then the result's GET fails past its retries: the upscale fails saying the
// credits were charged and how to get the file, and the day counts the charge. After a relaunch
// the same upscale_clip fetches that result with no question and no new job: the file is saved
// (judged by ffprobe) and the day counts the charge once.
// Usage: node upscalepaid.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { isAbsolute, join } from 'node:path';
import { startStandInFor, storeKeyFile } from './pellamstandin.mjs';
import { quitApplication as quitApplication_, sessionOf } from './quitting.mjs';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, clipsAdded, ffmpeg, payload, run } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node upscalepaid.mjs /path/to/orvik-mcp /path/to/orvik');

const key = 'pk_test_upscale_paid_client_0123456789';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const sandbox = makeSandbox(app, 'orvik-upscalepaid-sdk-', { ownHome: true, media: true, logsApp: true });
ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=640x360:rate=24:duration=2', '-c:v', 'libx264', '-preset', 'ultrafast',
  '-pix_fmt', 'yuv420p', join(sandbox.media, 'small.mp4'));
storeKeyFile(sandbox.env, key);
const { standIn, control, received } = await startStandInFor(sandbox, key);
const jobPosts = () => received('?method=POST&path=/api/orvik/v1/jobs');
const cancels = () => received('?method=POST').filter((r) => r.path.endsWith('/cancel'));
const resultGets = () => received('?method=GET').filter((r) => r.path.startsWith('/results/'));
control({ generation: true, poll_after_seconds: 0.05 });

const probe = (file) => JSON.parse(run('ffprobe', ['-v', 'error', '-show_streams', '-of', 'json', file], { encoding: 'utf8' }));
const onDisk = (file) => (isAbsolute(file) ? file : file.startsWith('~/') ? join(sandbox.folder, file.slice(2)) : join(sandbox.media, file));

const quitApplication = () => quitApplication_(sandbox);
const session = (name, checks) => sessionOf(helper, sandbox, name, checks);

// A project playing small.mp4; the clip's id.
async function projectWithClip(s, name) {
  await s.ok('open_folder', { path: sandbox.media });
  await s.ok('new_project', { name });
  const added = await clipsAdded(s.call, { clips: [{ file: 'small.mp4' }] });
  return added.added[0].id;
}

const spentToday = async (s) => (await s.ok('get_settings', { section: 'pellam' })).sections.pellam.spent_today;

async function confirmedUpscale(s, args) {
  const asked = payload(await s.call('upscale_clip', args));
  assert.equal(asked?.status, 'needs_confirmation', JSON.stringify(asked));
  const started = payload(await s.call('upscale_clip', { ...args, confirm_token: asked.confirm_token }));
  assert.equal(started?.status, 'started', JSON.stringify(started));
  return started;
}

async function ended(s, jobID) {
  for (let look = 0; look < 20; look++) {
    const job = await s.ok('get_job', { job_id: jobID, wait_seconds: 30 });
    if (job.status !== 'running' && job.status !== 'queued') return job;
  }
  assert.fail(`${jobID} did not end`);
}

try {
  // 1. The upscale's job POST waits a minute at the service: quit 2 s in.
  await session('orvik-upscalepaid-quit', async (s) => {
    const clip = await projectWithClip(s, 'Quit while upscaling');
    control({ rules: [{ path: 'jobs', method: 'POST', delay_ms: 60000, times: 1 }] });
    await confirmedUpscale(s, { clip_id: clip, range: 'file' });
    for (let i = 0; i < 400 && jobPosts().length === 0; i++) await sleep(50);
    assert.equal(jobPosts().length, 1, 'the job POST reached the service');
    await sleep(2000);
    const took = await quitApplication();
    assert.ok(took <= 3000, `the quit took ${took} ms with a job POST in flight`);
  });
  assert.deepEqual(cancels(), [], 'no cancel on quit');

  // 2. The result's GET fails past its retries: charged, not downloaded, and said so.
  const postsBefore = jobPosts().length;
  let charged;
  let spentAfterFailure;
  await session('orvik-upscalepaid-failed-download', async (s) => {
    const clip = await projectWithClip(s, 'Failed download');
    const before = await spentToday(s);
    control({ rules: [{ path: '/results/*', method: 'GET', status: 503, body: { error: 'busy' }, times: 4 }] });
    const started = await confirmedUpscale(s, { clip_id: clip, range: 'file' });
    const failed = await ended(s, started.job_id);
    assert.equal(failed.status, 'failed', JSON.stringify(failed));
    assert.match(failed.message, /charged [\d.,]+ credits/, failed.message);
    assert.match(failed.message, /upscale_clip with the same clip, range and tier/, failed.message);
    assert.match(failed.message, /without a new charge/, failed.message);
    assert.equal(resultGets().length, 4, 'the result was asked for four times');
    assert.equal(jobPosts().length, postsBefore + 1, 'one job');
    spentAfterFailure = await spentToday(s);
    charged = spentAfterFailure - before;
    assert.ok(charged > 0, `the day counts the charge (${before} then ${spentAfterFailure})`);
    control({ rules: [] });
    await quitApplication();
  });

  // 3. After the relaunch the same call fetches the paid result: no question, no new job.
  await session('orvik-upscalepaid-fetch', async (s) => {
    const clip = await projectWithClip(s, 'Fetch the paid result');
    const spentBefore = await spentToday(s);
    assert.ok(Math.abs(spentBefore - spentAfterFailure) < 1e-9, `the relaunch keeps the day (${spentBefore})`);
    const started = await s.ok('upscale_clip', { clip_id: clip, range: 'file' });
    assert.equal(started.status, 'started', JSON.stringify(started));
    assert.equal(started.credits, 0, JSON.stringify(started));
    const job = await s.finished(started.job_id);
    const file = onDisk(job.file);
    assert.ok(existsSync(file), file);
    const video = probe(file).streams.find((st) => st.codec_type === 'video');
    assert.deepEqual([video.width, video.height], [1920, 1080]);
    assert.equal(jobPosts().length, postsBefore + 1, 'no new job: one charge');
    const after = await spentToday(s);
    assert.ok(Math.abs(after - spentBefore) < 1e-9, `no new charge (${spentBefore} before, ${after} after)`);
    // Fetched once: the next call asks for a new, paid upscale again.
    const again = await s.ok('upscale_clip', { clip_id: clip, range: 'file' });
    assert.equal(again.status, 'needs_confirmation', JSON.stringify(again));
    await quitApplication();
  });
  assert.deepEqual(cancels(), [], 'no cancel at all');
  console.log('paid upscale outlives a quit and a failed download: ok');
} catch (error) {
  if (existsSync(sandbox.appLog)) console.error(readFileSync(sandbox.appLog, 'utf8').slice(-6000));
  throw error;
} finally {
  standIn.kill('SIGTERM');
  if (existsSync(sandbox.pidFile)) {
    try { process.kill(Number(readFileSync(sandbox.pidFile, 'utf8').trim()), 'SIGKILL'); } catch { /* gone */ }
  }
  rmSync(sandbox.folder, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
}
