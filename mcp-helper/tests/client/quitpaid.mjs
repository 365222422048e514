// Paid work outlives a quit, as an agent meets it through the official MCP SDK client →
// orvik-mcp → the application → the cloud service's stand-in. generate_media is started with
// the user's token; the application is told to quit (SIGTERM) while its POST waits at the
// service and, with another key, while the job runs there: each time the process is gone within
// 3 s and no cancel reached the service. After the relaunch the job that ran on is settled from
// its billing, and the same call with its key answers that very job with nothing asked (the key
// posted again, one job at the service), with the day counting its charge once. Then the application is killed
// (SIGKILL) while a job runs: after the relaunch the same call and key count the job's billed
// charge once, though it differs from the quote.
// Usage: node quitpaid.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { startStandInFor, storeKeyFile } from './pellamstandin.mjs';
import { endQuitting, quitApplication as quitApplication_, sessionOf } from './quitting.mjs';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, payload } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node quitpaid.mjs /path/to/orvik-mcp /path/to/orvik');

const key = 'pk_test_quit_paid_client_0123456789';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const sandbox = makeSandbox(app, 'orvik-quitpaid-sdk-', { ownHome: true, media: true, logsApp: true });
const { standIn, control, received } = await startStandInFor(sandbox, key);
storeKeyFile(sandbox.env, key);
const submissions = (k) => received(`?method=POST&path=/api/orvik/v1/jobs&idempotency_key=${encodeURIComponent(k)}`);
const cancels = () => received('?method=POST').filter((r) => r.path.endsWith('/cancel'));
control({ generation: true, poll_after_seconds: 0.05 });

const quitApplication = () => quitApplication_(sandbox);
const spentToday = async (s) => (await s.ok('get_settings', { section: 'pellam' })).sections.pellam.spent_today;
const session = (name, checks) => sessionOf(helper, sandbox, name, checks);

// The repeat of a key whose job the service named: it reaches that job, nothing is asked.
async function unaskedStart(s, args) {
  const started = payload(await s.call('generate_media', args));
  assert.equal(started?.status, 'started', `asked again: ${JSON.stringify(started)}`);
  return started;
}

// A request without reasons to ask starts at once; one with reasons asks, then starts with the
// user's token.
async function confirmedStart(s, args) {
  const asked = payload(await s.call('generate_media', args));
  if (asked?.status === 'started' && asked.approval_reasons?.length === 0) return asked;
  assert.equal(asked?.status, 'needs_confirmation', JSON.stringify(asked));
  const started = payload(await s.call('generate_media', { ...args, confirm_token: asked.confirm_token }));
  assert.equal(started?.status, 'started', JSON.stringify(started));
  return started;
}

const ask = { kind: 'image', prompt: 'A red lighthouse at dusk' };
let jobAtService;
let price;
try {
  // 1. The POST waits a minute at the service: quit 2 s in.
  await session('orvik-quitpaid-post', async (s) => {
    await s.ok('open_folder', { path: sandbox.media });
    await s.ok('new_project', { name: 'Quit while posting' });
    control({ rules: [{ path: 'jobs', method: 'POST', delay_ms: 60000, times: 1 }] });
    await confirmedStart(s, { ...ask, idempotency_key: 'quit-post' });
    for (let i = 0; i < 100 && submissions('quit-post').length === 0; i++) await sleep(50);
    assert.equal(submissions('quit-post').length, 1, 'the POST reached the service');
    await sleep(2000);
    const took = await quitApplication();
    assert.ok(took <= 3000, `the quit took ${took} ms with a POST in flight`);
  });
  assert.deepEqual(cancels(), [], 'no cancel on quit');
  control({ rules: [] });

  // 2. The job runs at the service: quit while it does.
  control({ job_script: [{ status: 'running' }] });
  await session('orvik-quitpaid-running', async (s) => {
    await s.ok('open_folder', { path: sandbox.media });
    await s.ok('new_project', { name: 'Quit while running' });
    const started = await confirmedStart(s, { ...ask, idempotency_key: 'quit-running' });
    price = started.credits ?? started.reserved_credits;
    for (let i = 0; i < 200 && !jobAtService; i++) {
      jobAtService = (await s.ok('get_job', { job_id: started.job_id })).pellam_job_id;
      if (!jobAtService) await sleep(50);
    }
    assert.ok(jobAtService, 'the service named the job');
    await sleep(500);  // the job's id is stored with its reservation
    const took = await quitApplication();
    assert.ok(took <= 3000, `the quit took ${took} ms with a job running`);
  });
  assert.deepEqual(cancels(), [], 'no cancel on quit');

  // 3. Meanwhile the service finishes it. The relaunch settles it; the same call answers it.
  control({ job_set: { id: jobAtService, status: 'done' } });
  await session('orvik-quitpaid-relaunch', async (s) => {
    await s.ok('open_folder', { path: sandbox.media });
    await s.ok('new_project', { name: 'After the relaunch' });
    const spent = async () => (await s.ok('get_settings', { section: 'pellam' })).sections.pellam.spent_today;
    const before = await spent();
    const again = await unaskedStart(s, { ...ask, idempotency_key: 'quit-running' });
    const job = await s.finished(again.job_id);
    assert.equal(job.pellam_job_id, jobAtService, 'the repeat answers the job that ran on');
    assert.equal(submissions('quit-running').length, 2, 'the key posted again');
    const after = await spent();
    assert.ok(after <= before + 1e-9, `the day counts the job once (${before} before, ${after} after)`);
    assert.ok(typeof price !== 'number' || after >= price - 1e-9, `the charge is counted (${after})`);
  });
  assert.deepEqual(cancels(), [], 'no cancel at all');

  // 4. A crash while a job runs at the service; it ends there, billed less than the quote.
  control({ job_script: [{ status: 'running' }] });
  let killedJob;
  let spentBeforeKill;
  await session('orvik-quitpaid-killed', async (s) => {
    await s.ok('open_folder', { path: sandbox.media });
    await s.ok('new_project', { name: 'Killed while running' });
    spentBeforeKill = await spentToday(s);
    const started = await confirmedStart(s, { ...ask, idempotency_key: 'kill-running' });
    for (let i = 0; i < 200 && !killedJob; i++) {
      killedJob = (await s.ok('get_job', { job_id: started.job_id })).pellam_job_id;
      if (!killedJob) await sleep(50);
    }
    assert.ok(killedJob, 'the service named the job');
    await sleep(500);  // the job's id is stored with its reservation
    await quitApplication_(sandbox, 'SIGKILL');
  });
  assert.ok(typeof price === 'number' && price > 0, `the quote (${price})`);
  const billed = price / 2;
  control({ job_set: { id: killedJob, status: 'done', billing_script: [{ status: 'charged', credits_charged: billed }] } });
  await session('orvik-quitpaid-after-kill', async (s) => {
    await s.ok('open_folder', { path: sandbox.media });
    await s.ok('new_project', { name: 'After the crash' });
    const again = await unaskedStart(s, { ...ask, idempotency_key: 'kill-running' });
    const job = await s.finished(again.job_id);
    assert.equal(job.pellam_job_id, killedJob, 'the repeat answers the job the crash left');
    assert.equal(submissions('kill-running').length, 2, 'the key posted again, one job at the service');
    const after = await spentToday(s);
    assert.ok(Math.abs(after - (spentBeforeKill + billed)) < 1e-6,
      `the day counts the billed charge once (${spentBeforeKill} before, ${after} after, ${billed} billed)`);
    await quitApplication();
  });
  assert.deepEqual(cancels(), [], 'no cancel after the crash');
  console.log('quit with paid work: ok');
} catch (error) {
  if (existsSync(sandbox.appLog)) console.error(readFileSync(sandbox.appLog, 'utf8').slice(-6000));
  throw error;
} finally {
  endQuitting(sandbox, standIn);
}
