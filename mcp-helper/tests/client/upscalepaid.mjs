// A paid upscale outlives a quit and a failed download, as an agent meets it through the
// official MCP SDK client → orvik-mcp → the application → the cloud service's stand-in. With the
// upscale's job POST waiting at the service, SIGTERM ends the application within 3 s and nothing
// is cancelled there; quitting while the job runs there leaves its hold for the next launch, which
// settles the day to the job's billed charge. A result GET that fails is not asked for again:
// the upscale fails saying the credits were charged and how to get the
// file, and the day counts the charge; get_job of that job then downloads it, with no new job or
// charge. After a relaunch the same upscale_clip fetches another such result with no question
// and no new job: the file is saved (judged by ffprobe) and the day counts the charge once.
// Usage: node upscalepaid.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { isAbsolute, join } from 'node:path';
import { startStandInFor, storeKeyFile } from './pellamstandin.mjs';
import { endQuitting, quitApplication as quitApplication_, sessionOf } from './quitting.mjs';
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

// A project playing small.mp4; the clip's id. A second project of the folder in one session
// needs a version to tell its files apart.
async function projectWithClip(s, name, version) {
  await s.ok('open_folder', { path: sandbox.media });
  await s.ok('new_project', version ? { name, version } : { name });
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

  // 1b. The upscale's job runs at the service: quit while it does. It ends there, billed less
  // than the quote, and the next launch settles the day to that charge.
  control({ job_script: [{ status: 'running' }] });
  let runningJob;
  let spentBeforeRun;
  let quoted;
  await session('orvik-upscalepaid-quit-running', async (s) => {
    const clip = await projectWithClip(s, 'Quit while it runs');
    spentBeforeRun = await spentToday(s);
    const started = await confirmedUpscale(s, { clip_id: clip, range: 'file' });
    for (let i = 0; i < 400 && !runningJob; i++) {
      runningJob = (await s.ok('get_job', { job_id: started.job_id })).pellam_job_id;
      if (!runningJob) await sleep(50);
    }
    assert.ok(runningJob, 'the service named the job');
    quoted = (await spentToday(s)) - spentBeforeRun;
    assert.ok(quoted > 0, `the hold is counted (${quoted})`);
    await sleep(500);  // the job's id is stored with its reservation
    const took = await quitApplication();
    assert.ok(took <= 3000, `the quit took ${took} ms with the upscale running`);
  });
  assert.deepEqual(cancels(), [], 'no cancel on quit');
  const billed = quoted / 2;
  control({ job_script: null,
    job_set: { id: runningJob, status: 'done', billing_script: [{ status: 'charged', credits_charged: billed }] } });

  // 2. The result's GET fails, each time in a project of its own (a saved upscale replaces the clip).
  let spentAfterFailure;
  await session('orvik-upscalepaid-failed-download', async (s) => {
    // The relaunch settled the upscale the quit left running to what its billing says.
    let settled;
    for (let look = 0; look < 100; look++) {
      settled = await spentToday(s);
      if (Math.abs(settled - (spentBeforeRun + billed)) < 1e-6) break;
      await sleep(50);
    }
    assert.ok(Math.abs(settled - (spentBeforeRun + billed)) < 1e-6,
      `the left upscale counts its billed charge (${spentBeforeRun} before it, ${settled} now, ${billed} billed)`);

    const saved = (job) => {
      const file = onDisk(job.file);
      assert.ok(existsSync(file), file);
      const video = probe(file).streams.find((st) => st.codec_type === 'video');
      assert.deepEqual([video.width, video.height], [1920, 1080]);
    };
    const failing = (times) =>
      control({ rules: [{ path: '/results/*', method: 'GET', status: 503, body: { error: 'busy' }, times }] });

    // The job the quit left running finished there: the same upscale_clip fetches it, with
    // nothing asked, posted or counted, and reports what the job cost.
    let clip = await projectWithClip(s, 'The upscale left running');
    const leftPosts = jobPosts().length;
    const left = await s.ok('upscale_clip', { clip_id: clip, range: 'file' });
    assert.equal(left.status, 'started', `asked again: ${JSON.stringify(left)}`);
    assert.equal(left.credits, 0, JSON.stringify(left));
    const leftDone = await s.finished(left.job_id);
    saved(leftDone);
    assert.equal(leftDone.pellam_job_id, runningJob, 'the job that ran on');
    assert.ok(Math.abs(leftDone.credits_charged - billed) < 0.051, JSON.stringify(leftDone));
    assert.match(leftDone.billing_note, /nothing new/, JSON.stringify(leftDone));
    assert.equal(jobPosts().length, leftPosts, 'no job posted');
    assert.ok(Math.abs((await spentToday(s)) - settled) < 1e-9, 'nothing counted');

    let before;
    let gets;
    let charge;
    // A result whose GET fails is not asked for again (the caller decides): charged, not
    // downloaded, and said so; get_job of that very job then downloads it with no new job and
    // no new charge.
    const failedOnce = async (name, version) => {
      clip = await projectWithClip(s, name, version);
      before = await spentToday(s);
      gets = resultGets().length;
      failing(1);
      const started = await confirmedUpscale(s, { clip_id: clip, range: 'file' });
      const failed = await ended(s, started.job_id);
      assert.equal(failed.status, 'failed', JSON.stringify(failed));
      assert.match(failed.message, /charged [\d.,]+ credits/, failed.message);
      assert.match(failed.message, /upscale_clip with the same clip, range and tier/, failed.message);
      assert.match(failed.message, /get_job with this job_id/, failed.message);
      assert.match(failed.message, /without a new charge/, failed.message);
      assert.equal(resultGets().length, gets + 1, 'the result was asked for once');
      const spent = await spentToday(s);
      if (charge === undefined) charge = spent - before;
      assert.ok(charge > 0, `the day counts the charge (${charge})`);
      assert.ok(Math.abs(spent - before - charge) < 1e-6, `the day counts the charge once (${before} then ${spent})`);
      control({ rules: [] });
      return { started, spent };
    };
    const first = await failedOnce('Fetched by get_job', 'v2');
    const posts = jobPosts().length;
    const fetched = await s.finished(first.started.job_id);
    saved(fetched);
    // The job's charge, and that the fetch charged nothing new.
    assert.ok(Math.abs(fetched.credits_charged - charge) < 0.051, JSON.stringify(fetched));
    assert.match(fetched.billing_note, /nothing new/, JSON.stringify(fetched));
    assert.equal(jobPosts().length, posts, 'get_job posted no job');
    assert.ok(Math.abs((await spentToday(s)) - first.spent) < 1e-9, 'get_job charged nothing');
    // Fetched once: get_job only reports it from now on.
    const gotten = resultGets().length;
    assert.equal((await s.ok('get_job', { job_id: first.started.job_id })).status, 'done');
    assert.equal(resultGets().length, gotten);

    // Once more, left for the next launch.
    spentAfterFailure = (await failedOnce('Failed download', 'v3')).spent;
    await quitApplication();
  });
  const postsBeforeRelaunch = jobPosts().length;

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
    assert.equal(jobPosts().length, postsBeforeRelaunch, 'no new job: one charge');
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
  endQuitting(sandbox, standIn);
}
