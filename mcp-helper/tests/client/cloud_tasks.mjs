// The cloud task list as an agent reads it, through the official MCP SDK client → orvik-mcp →
// the running application → the cloud service's stand-in, whose jobs stay running here: get_status
// reports "cloud_tasks" grouped by project, with an upscale and a generation running in p1 (the main window's
// project) and another in p2 (a project in the background, without a window); each project's entry
// carries its summary and task ids; once p2 is closed its task stays in a group of its own that
// says the project is closed.
// Usage: node cloud_tasks.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { existsSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { startStandInFor, storeKeyFile } from './pellamstandin.mjs';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, clipsAdded, ffmpeg, payload, text } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node cloud_tasks.mjs /path/to/orvik-mcp /path/to/orvik');

const key = 'pk_test_cloud_tasks_client_0123456789';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const sandbox = makeSandbox(app, 'orvik-cloud-tasks-sdk-', { ownHome: true, media: true, logsApp: true });
const { media, env } = sandbox;
storeKeyFile(env, key);
const { standIn, control } = await startStandInFor(sandbox, key);
ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=640x360:rate=24:duration=2', '-c:v', 'libx264', '-preset', 'ultrafast',
  '-pix_fmt', 'yuv420p', join(media, 'small.mp4'));
// Jobs that stay running at the service for as long as this test looks at them.
control({ generation: true, running_polls: 100000, poll_after_seconds: 0.2 });

const session = clientSession(helper, sandbox, 'orvik-cloud-tasks-test');
const { call, ok } = session;
const runningPhases = ['uploading', 'queued', 'preparing', 'processing', 'downloading', 'finishing'];

// A paid generation: with reasons to ask, asked and then started with the user's token; without
// (no approval reasons), started at once.
async function started(args, tool = 'generate_media') {
  const asked = payload(await call(tool, args));
  if (asked?.status === 'started' && asked.approval_reasons?.length === 0) return asked;
  assert.equal(asked?.status, 'needs_confirmation', JSON.stringify(asked));
  const result = await call(tool, { ...args, confirm_token: asked.confirm_token });
  assert.equal(result.isError, false, text(result));
  const start = payload(result);
  assert.equal(start?.status, 'started', JSON.stringify(start));
  return start;
}
// get_status once the service has taken both jobs (each task shows a phase past preparing).
async function statusWhileRunning(count) {
  for (let look = 0; look < 100; look++) {
    const status = await ok('get_status');
    const tasks = status.cloud_tasks.projects.flatMap((p) => p.tasks);
    if (tasks.length === count && tasks.every((t) => t.phase === 'queued' || t.phase === 'processing')) return status;
    await sleep(200);
  }
  assert.fail('the cloud tasks did not reach the service');
}
const entryOf = (status, id) => status.projects.find((p) => p.id === id);
const groupOf = (status, id) => status.cloud_tasks.projects.find((p) => p.project === id);

function checkTask(task, start, mediaType, name) {
  assert.equal(task.status, 'running', JSON.stringify(task));
  assert.equal(task.media_type, mediaType, JSON.stringify(task));
  assert.equal(task.name, name, JSON.stringify(task));
  assert.equal(task.job_id, start.job_id, JSON.stringify(task));
  assert.equal(task.quoted_credits, start.credits, JSON.stringify(task));
  assert.match(task.task_id, /^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$/);
  assert.ok(runningPhases.includes(task.phase), JSON.stringify(task));
  assert.equal(typeof task.phase_seconds, 'number', JSON.stringify(task));
  assert.equal(typeof task.model, 'string');
  assert.match(task.pellam_job_id ?? '', /^job-\d+$/, 'the service\'s job id from the AI job that follows it');
}

try {
  await session.run(async () => {
    await ok('open_folder', { path: media });
    const one = await ok('new_project', { name: 'Cut one' });
    assert.equal(one.project, 'p1');
    assert.equal(one.shown_in, 'main window');
    const quiet = await ok('get_status');
    assert.deepEqual(quiet.cloud_tasks.projects, [], 'no project object before any task');
    assert.equal(quiet.cloud_tasks.summary.active_count, 0);
    assert.deepEqual(entryOf(quiet, 'p1').cloud_task_ids, []);
    assert.equal(entryOf(quiet, 'p1').cloud_task_summary.active_count, 0);
    assert.equal(entryOf(quiet, 'p1').cloud_task_summary.estimated_credits, undefined, 'no quote, no estimate');

    // An upscale of p1's clip and, as generate_media works on the session's latest project, the
    // music for p1 first; then p2 is made in the background and gets the picture.
    const clip = (await clipsAdded(call, { clips: [{ file: 'small.mp4' }] })).added[0].id;
    const upscale = await started({ clip_id: clip, range: 'file' }, 'upscale_clip');
    const tune = await started({ kind: 'music', prompt: 'A calm piano line', idempotency_key: 'tasks-p1' });
    await ok('set_view', { mode: 'background' });
    const two = await ok('new_project', { name: 'Cut two', version: 'v2' });
    assert.equal(two.project, 'p2');
    assert.equal(two.shown_in, 'background (no window)');
    const picture = await started({ kind: 'image', prompt: 'A red lighthouse at dusk', idempotency_key: 'tasks-p2' });
    const status = await statusWhileRunning(3);

    // The report: one group per project in the order the tasks were started.
    const report = status.cloud_tasks;
    assert.deepEqual(report.projects.map((p) => p.project), ['p1', 'p2'], JSON.stringify(report));
    assert.equal(report.summary.active_count, 3, JSON.stringify(report.summary));
    assert.equal(report.summary.queued_count + report.summary.in_progress_count, 3);
    assert.equal(report.summary.needs_attention_count, 0);
    assert.equal(report.summary.quote_pending, false);
    assert.ok(Math.abs(report.summary.estimated_credits - (picture.credits + tune.credits + upscale.credits)) < 0.11,
      JSON.stringify(report.summary));
    const background = groupOf(status, 'p2');
    assert.equal(background.project_open, true);
    assert.equal(background.shown_in, 'background (no window)');
    assert.equal(background.project_name, 'Cut two - v2');
    assert.match(background.project_token, /^[0-9A-F]{8}-\d+$/);
    assert.equal(background.tasks.length, 1);
    checkTask(background.tasks[0], picture, 'image', 'A red lighthouse at dusk');
    const main = groupOf(status, 'p1');
    assert.equal(main.shown_in, 'main window');
    assert.equal(main.project_name, 'Cut one');
    assert.notEqual(main.project_token, background.project_token);
    assert.equal(main.tasks.length, 2);
    // The media statuses of the generations come first, then the upscale jobs.
    checkTask(main.tasks[0], tune, 'audio', 'A calm piano line');
    checkTask(main.tasks[1], upscale, 'video', 'small');

    // Each project's entry carries its group's summary and task ids.
    const firstEntry = entryOf(status, 'p1');
    assert.deepEqual(firstEntry.cloud_task_ids, main.tasks.map((t) => t.task_id), JSON.stringify(firstEntry));
    assert.deepEqual(firstEntry.cloud_task_summary, main.summary, JSON.stringify(firstEntry));
    assert.equal(firstEntry.cloud_task_summary.active_count, 2);
    assert.deepEqual(entryOf(status, 'p2').cloud_task_ids, [background.tasks[0].task_id]);
    assert.deepEqual(entryOf(status, 'p2').cloud_task_summary, background.summary);

    // The service had already started p2's picture, so stopping it leaves a task that needs the
    // user's attention; p2 can close then, and its task stays listed in a group of its own.
    control({ not_cancellable: true });
    await ok('cancel_job', { job_id: picture.job_id });
    let stopped;
    for (let look = 0; look < 50 && !stopped; look++) {
      const job = await ok('get_job', { job_id: picture.job_id, wait_seconds: 2 });
      if (job.status !== 'running' && job.status !== 'queued') stopped = job;
    }
    assert.equal(stopped?.status, 'cancelled', JSON.stringify(stopped));
    const closed = await ok('close_project', { project: 'p2' });
    assert.equal(closed.closed, 'p2', JSON.stringify(closed));
    const after = await ok('get_status');
    assert.equal(entryOf(after, 'p2'), undefined, 'p2 is no open project any more');
    assert.deepEqual(after.cloud_tasks.projects.map((p) => p.project), ['p1', 'p2'], 'the groups keep their order');
    const gone = groupOf(after, 'p2');
    assert.ok(gone, `the closed project's group: ${JSON.stringify(after.cloud_tasks)}`);
    assert.equal(gone.project_open, false);
    assert.equal(gone.shown_in, 'closed');
    assert.equal(gone.project_name, 'Cut two - v2', "the owner's title");
    assert.equal(gone.project_token, background.project_token);
    assert.deepEqual(gone.tasks.map((t) => t.task_id), [background.tasks[0].task_id]);
    const left = gone.tasks[0];
    assert.equal(left.status, 'needs_attention', JSON.stringify(left));
    assert.match(left.issue, /stopped/, JSON.stringify(left));
    assert.equal(left.phase, undefined, 'no progress once it needs attention');
    assert.equal(left.phase_seconds, undefined);
    assert.equal(left.job_id, picture.job_id);
    assert.deepEqual(gone.summary, { active_count: 0, queued_count: 0, in_progress_count: 0, needs_attention_count: 1,
      completed_count: 0, quote_pending: false }, JSON.stringify(gone.summary));
    assert.equal(after.cloud_tasks.summary.active_count, 2, JSON.stringify(after.cloud_tasks.summary));
    assert.equal(after.cloud_tasks.summary.needs_attention_count, 1);
    assert.ok(Math.abs(after.cloud_tasks.summary.estimated_credits - (tune.credits + upscale.credits)) < 0.11,
      'only active tasks are estimated');
    assert.deepEqual(entryOf(after, 'p1').cloud_task_ids, firstEntry.cloud_task_ids);
    assert.equal(entryOf(after, 'p1').cloud_task_summary.active_count, 2);

    // The music and the upscale are stopped before the application quits.
    control({ not_cancellable: null });
    await call('cancel_job', { job_id: tune.job_id });
    await call('cancel_job', { job_id: upscale.job_id });
  });
} finally {
  standIn.kill('SIGTERM');
  if (existsSync(sandbox.folder)) rmSync(sandbox.folder, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
}
console.log('cloud tasks: the agent\'s view of the task list passed');
