// A paid result stays reachable and a repeated key never counts twice, as an agent meets it
// through the official MCP SDK client → orvik-mcp → the application → the cloud service's
// stand-in. One row a case, each judged by what the service saw (job POSTs, keys, cancels), the
// day's spending after the relaunch, the files in the folder and the answers:
//   - a finished and delivered generation, quit, relaunch, the same call and key: nothing asked,
//     counted once, no second file;
//   - SIGKILL during the result's download, relaunch, the same call and key: counted once, the
//     file in the place the first download had, no part file left;
//   - quit while an upscale runs at the service, relaunch, the same upscale_clip: fetched, nothing
//     asked, posted or charged, the job's charge reported;
//   - the same quit, relaunch: the task list shows the upscale, and get_job of the job it names
//     saves the result with its sound, nothing asked, posted or charged;
//   - one malformed poll (200, not JSON): the run ends in the answer's words, then get_job
//     delivers;
//   - polls that keep failing until the run gives up, then get_job: delivered;
//   - an upscale started while ffmpeg's launch check is held back: the sound is kept, no note
//     says ffmpeg is missing;
//   - after a quit during a generation that finishes at the service, the relaunch shows the job
//     in the cloud task list and through get_job, with the way to fetch its result.
// Usage: node paidrepeat.mjs /path/to/orvik-mcp /path/to/orvik [words of the rows to run]
import assert from 'node:assert/strict';
import { chmodSync, existsSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { basename, dirname, isAbsolute, join } from 'node:path';
import { startStandInFor, storeKeyFile } from './pellamstandin.mjs';
import { confirmed, quitApplication, runRows, sessionOf } from './quitting.mjs';
import { makeSandbox } from './sandbox.mjs';
import { clipsAdded, ffmpeg, payload, run } from './session.mjs';

const [helper, app, only] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node paidrepeat.mjs /path/to/orvik-mcp /path/to/orvik');

const key = 'pk_test_paid_repeat_client_0123456789';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const sandbox = makeSandbox(app, 'orvik-paidrepeat-sdk-', { ownHome: true, media: true, logsApp: true });
ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=640x360:rate=24:duration=2', '-c:v', 'libx264', '-preset', 'ultrafast',
  '-pix_fmt', 'yuv420p', join(sandbox.media, 'small.mp4'));
ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=640x360:rate=24:duration=2', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=2',
  '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest',
  join(sandbox.media, 'sound.mp4'));
storeKeyFile(sandbox.env, key);
const { standIn, control, received } = await startStandInFor(sandbox, key);
control({ generation: true, poll_after_seconds: 0.05 });

const jobPosts = (k) => received(`?method=POST&path=/api/orvik/v1/jobs${k ? `&idempotency_key=${encodeURIComponent(k)}` : ''}`);
// A generation whose run ended before its result was saved: each get_job reads the service's job
// again, and once the service shows it done the result is saved; that get_job's answer.
async function deliveredByGetJob(s, jobID) {
  for (let look = 0; look < 20; look++) {
    const job = await s.ok('get_job', { job_id: jobID, wait_seconds: 10 });
    if (job.status === 'done') return job;
  }
  assert.fail(`get_job never saved the result of ${jobID}`);
}
const cancels = () => received('?method=POST').filter((r) => r.path.endsWith('/cancel'));
const resultGets = () => received('?method=GET').filter((r) => r.path.startsWith('/results/'));
const probe = (file) => JSON.parse(run('ffprobe', ['-v', 'error', '-show_streams', '-of', 'json', file], { encoding: 'utf8' }));
const onDisk = (file) => (isAbsolute(file) ? file : file.startsWith('~/') ? join(sandbox.folder, file.slice(2)) : join(sandbox.media, file));
const session = (name, checks) => sessionOf(helper, sandbox, name, checks);
const spentToday = async (s) => (await s.ok('get_settings', { section: 'pellam' })).sections.pellam.spent_today;
const near = (a, b) => Math.abs(a - b) < 1e-6;

async function project(s, name) {
  await s.ok('open_folder', { path: sandbox.media });
  await s.ok('new_project', { name });
}
async function clipOf(s, file) {
  return (await clipsAdded(s.call, { clips: [{ file }] })).added[0].id;
}
// The same call again after a relaunch: started at once, nothing asked.
async function unasked(s, tool, args) {
  const started = payload(await s.call(tool, args));
  assert.equal(started?.status, 'started', `${tool} asked again: ${JSON.stringify(started)}`);
  return started;
}
async function pellamJobOf(s, jobID) {
  for (let look = 0; look < 400; look++) {
    const id = (await s.ok('get_job', { job_id: jobID })).pellam_job_id;
    if (id) return id;
    await sleep(50);
  }
  assert.fail(`the service named no job for ${jobID}`);
}
// The files of a folder that belong to a stem: the visible ones and the hidden part files.
function filesOf(folder, stem) {
  const names = existsSync(folder) ? readdirSync(folder) : [];
  return { visible: names.filter((n) => n.startsWith(stem)).sort(), parts: names.filter((n) => n.startsWith(`.${stem}`) && n.includes('.part-')) };
}
// The cloud task list's task of the service's job, once the launch has shown it.
async function taskOf(s, job, wanted = () => true) {
  for (let look = 0; look < 100; look++) {
    const status = await s.ok('get_status');
    const task = status.cloud_tasks.projects.flatMap((p) => p.tasks).find((t) => t.pellam_job_id === job);
    if (task && wanted(task)) return task;
    await sleep(100);
  }
  return undefined;
}
// An upscale of a whole file that a quit leaves running at the service, which then finishes it.
async function leaveUpscaleRunning(name, file = 'small.mp4') {
  control({ job_script: [{ status: 'running' }] });
  const left = {};
  await session(name, async (s) => {
    await project(s, 'Upscale left running');
    left.spentBefore = await spentToday(s);
    const started = await confirmed(s, 'upscale_clip', { clip_id: await clipOf(s, file), range: 'file' });
    left.job = await pellamJobOf(s, started.job_id);
    left.held = (await spentToday(s)) - left.spentBefore;
    assert.ok(left.held > 0, `the hold is counted (${left.held})`);
    await sleep(500);  // the job's reference is kept with its hold
    await quitApplication(sandbox);
  });
  assert.deepEqual(cancels(), [], 'no cancel on quit');
  control({ job_script: null, job_set: { id: left.job, status: 'done' } });
  return left;
}
// A fetch of that upscale's result: its job, its picture, its charge reported once, no new job.
async function fetchedOnce(s, done, { job, spentBefore, held, posts }) {
  assert.equal(done.pellam_job_id, job, 'the job that ran on');
  const video = probe(onDisk(done.file)).streams.find((st) => st.codec_type === 'video');
  assert.deepEqual([video.width, video.height], [1920, 1080]);
  assert.ok(near(done.credits_charged, held), `the job's charge is reported (${JSON.stringify(done)})`);
  assert.match(done.billing_note ?? '', /nothing new/, JSON.stringify(done));
  assert.equal(jobPosts().length, posts, 'no new job');
  assert.ok(near(await spentToday(s), spentBefore + held), 'charged once');
}
const picture = (prompt, k) => ({ kind: 'image', prompt, idempotency_key: k });

const cases = [
  {
    name: 'a finished generation, quit, relaunch, the same key',
    async run() {
      const ask = picture('A green lighthouse at noon', 'repeat-finished');
      let first;
      let spentAfter;
      await session('orvik-paidrepeat-finished', async (s) => {
        await project(s, 'Finished');
        const before = await spentToday(s);
        first = await s.finished((await confirmed(s, 'generate_media', ask)).job_id);
        spentAfter = await spentToday(s);
        assert.ok(spentAfter > before, `the day counts the charge (${before}, then ${spentAfter})`);
        await quitApplication(sandbox);
      });
      const saved = onDisk(first.file);
      const stem = basename(saved).replace(/\.png$/, '');
      await session('orvik-paidrepeat-finished-again', async (s) => {
        await project(s, 'Finished, again');
        assert.ok(near(await spentToday(s), spentAfter), 'the relaunch keeps the day');
        const again = await s.finished((await unasked(s, 'generate_media', ask)).job_id);
        assert.equal(again.pellam_job_id, first.pellam_job_id, 'the same job');
        assert.equal(onDisk(again.file), saved, 'the file saved before is the answer');
        assert.ok(near(await spentToday(s), spentAfter), 'counted once');
        await quitApplication(sandbox);
      });
      assert.deepEqual(filesOf(dirname(saved), stem), { visible: [basename(saved)], parts: [] }, 'no second file');
      assert.ok(jobPosts(ask.idempotency_key).length <= 2, 'the key alone was posted again');
    },
  },
  {
    name: 'SIGKILL during the result download, relaunch, the same key',
    async run() {
      const ask = picture('A blue lighthouse at night', 'repeat-killed');
      let spentAfterKill;
      let folder;
      await session('orvik-paidrepeat-killed', async (s) => {
        await project(s, 'Killed while downloading');
        control({ rules: [{ path: '/results/*', method: 'GET', delay_ms: 60000, pause_after_bytes: 64, times: 1 }] });
        const gets = resultGets().length;
        const started = await confirmed(s, 'generate_media', ask);
        for (let i = 0; i < 400 && resultGets().length === gets; i++) await sleep(50);
        assert.equal(resultGets().length, gets + 1, 'the download began');
        await sleep(700);
        spentAfterKill = await spentToday(s);
        folder = join(sandbox.media, 'Orvik', 'Generated');
        const found = (await s.ok('get_job', { job_id: started.job_id }));
        assert.equal(found.status, 'running', JSON.stringify(found));
        await quitApplication(sandbox, 'SIGKILL');
      });
      control({ rules: [] });
      const leftParts = readdirSync(folder).filter((n) => n.includes('A blue lighthouse') && n.includes('.part-'));
      assert.equal(leftParts.length, 1, `the kill left its part file: ${readdirSync(folder)}`);
      await session('orvik-paidrepeat-killed-again', async (s) => {
        await project(s, 'After the kill');
        assert.ok(near(await spentToday(s), spentAfterKill), 'the relaunch keeps the day');
        const again = await s.finished((await unasked(s, 'generate_media', ask)).job_id);
        const file = onDisk(again.file);
        assert.equal(file, join(folder, leftParts[0].slice(1).replace(/\.part-[0-9A-Fa-f]{8}$/, '')),
          'fetched into the place the first download had');
        assert.ok(near(await spentToday(s), spentAfterKill), `counted once (${spentAfterKill})`);
        const stem = basename(file).replace(/\.png$/, '');
        assert.deepEqual(filesOf(folder, stem), { visible: [basename(file)], parts: [] }, 'one file, no part file');
        await quitApplication(sandbox);
      });
    },
  },
  {
    name: 'quit during an upscale, relaunch, the same upscale_clip',
    async run() {
      const { job, spentBefore, held } = await leaveUpscaleRunning('orvik-paidrepeat-upscale-quit');
      const posts = jobPosts().length;
      await session('orvik-paidrepeat-upscale-fetch', async (s) => {
        await project(s, 'Upscale fetched');
        const started = await unasked(s, 'upscale_clip', { clip_id: await clipOf(s, 'small.mp4'), range: 'file' });
        assert.equal(started.credits, 0, JSON.stringify(started));
        await fetchedOnce(s, await s.finished(started.job_id), { job, spentBefore, held, posts });
        await quitApplication(sandbox);
      });
    },
  },
  {
    name: 'quit during an upscale, relaunch, the task list and get_job',
    async run() {
      const { job, spentBefore, held } = await leaveUpscaleRunning('orvik-paidrepeat-upscale-left', 'sound.mp4');
      const posts = jobPosts().length;
      await session('orvik-paidrepeat-upscale-left-shown', async (s) => {
        const task = await taskOf(s, job);
        assert.ok(task, 'the upscale left running is in the task list');
        assert.match(task.issue ?? '', /get_job/, JSON.stringify(task));
        assert.match(task.issue, /same clip, range and tier/, JSON.stringify(task));
        // get_job of the job it names follows the service's job and saves its result.
        const done = await s.finished(task.job_id);
        assert.equal(onDisk(done.file), join(sandbox.media, basename(done.file)), 'saved next to the original');
        assert.ok(probe(onDisk(done.file)).streams.some((st) => st.codec_type === 'audio'), 'the sound is put back');
        assert.equal(done.note, undefined, JSON.stringify(done));
        await fetchedOnce(s, done, { job, spentBefore, held, posts });
        await quitApplication(sandbox);
      });
    },
  },
  {
    name: 'one malformed poll ends the run in its words, then get_job',
    async run() {
      await session('orvik-paidrepeat-malformed', async (s) => {
        await project(s, 'A malformed poll');
        control({ rules: [{ path: 'jobs/*', method: 'GET', bad_body: 'not_json', times: 1 }] });
        const started = await confirmed(s, 'generate_media', picture('A yellow boat', 'repeat-malformed'));
        const failed = await s.ended(started.job_id);
        assert.equal(failed.status, 'failed', JSON.stringify(failed));
        assert.equal(failed.message, "Pellam's answer was not what Orvik expected (HTTP 200).", JSON.stringify(failed));
        assert.equal(received(`?method=GET&path=/api/orvik/v1/jobs/${failed.pellam_job_id}`).length, 1, 'not polled again');
        const done = await deliveredByGetJob(s, started.job_id);
        assert.ok(existsSync(onDisk(done.file)), done.file);
        assert.equal(jobPosts('repeat-malformed').length, 1);
        await quitApplication(sandbox);
      });
      control({ rules: [] });
    },
  },
  {
    name: 'polls failing until the run gives up, then get_job',
    async run() {
      await session('orvik-paidrepeat-failing-polls', async (s) => {
        await project(s, 'Failing polls');
        control({ rules: [{ path: 'jobs/*', method: 'GET', bad_body: 'not_json', times: 30 }] });
        const started = await confirmed(s, 'generate_media', picture('A red kite', 'repeat-failing'));
        let failed;
        for (let look = 0; look < 40 && !failed; look++) {
          const job = await s.ok('get_job', { job_id: started.job_id, wait_seconds: 10 });
          if (job.status === 'failed') failed = job;
        }
        assert.ok(failed, 'the run gave up');
        assert.match(failed.message, /HTTP 200/, failed.message);
        const spent = await spentToday(s);
        control({ rules: [] });
        const done = await deliveredByGetJob(s, started.job_id);
        assert.ok(existsSync(onDisk(done.file)), done.file);
        assert.ok(probe(onDisk(done.file)).streams.length > 0);
        assert.equal(jobPosts('repeat-failing').length, 1, 'no second job');
        assert.ok(near(await spentToday(s), spent), 'nothing more counted');
        await quitApplication(sandbox);
      });
    },
  },
  {
    name: 'an upscale started while the ffmpeg check is held back',
    async run() {
      // An ffmpeg that answers -encoders 4 s late, as a slow first start of a cold disk does.
      const wrapper = join(sandbox.folder, 'slow-ffmpeg');
      const released = join(sandbox.folder, 'encoders-answered');
      writeFileSync(wrapper, `#!/bin/sh\ncase " $* " in *" -encoders "*) sleep 4; touch '${released}';; esac\nexec ffmpeg "$@"\n`);
      chmodSync(wrapper, 0o755);
      sandbox.env.TAVLEN_FFMPEG = wrapper;
      try {
        for (let attempt = 0; ; attempt++) {
          rmSync(released, { force: true });
          let early = false;
          await session(`orvik-paidrepeat-early-upscale-${attempt}`, async (s) => {
            await project(s, 'Upscaled early');
            const started = await confirmed(s, 'upscale_clip', { clip_id: await clipOf(s, 'sound.mp4'), range: 'file' });
            early = !existsSync(released);
            const done = await s.finished(started.job_id);
            if (early) {
              const streams = probe(onDisk(done.file)).streams;
              assert.ok(streams.some((st) => st.codec_type === 'audio'), `the sound is kept: ${JSON.stringify(streams)}`);
              assert.equal(done.note, undefined, `no note: ${done.note}`);
            }
            await quitApplication(sandbox);
          });
          if (early) break;
          // A machine this busy took longer than the check: the launch is tried again.
          assert.ok(attempt < 3, 'the upscale never started before the check ended');
        }
      } finally {
        delete sandbox.env.TAVLEN_FFMPEG;
      }
    },
  },
  {
    name: 'the task list after a relaunch with a settled pending job',
    async run() {
      control({ job_script: [{ status: 'running' }] });
      const ask = picture('A white lighthouse in fog', 'repeat-left');
      let job;
      await session('orvik-paidrepeat-left', async (s) => {
        await project(s, 'Left running');
        job = await pellamJobOf(s, (await confirmed(s, 'generate_media', ask)).job_id);
        await sleep(500);  // the job's id is kept with its hold
        await quitApplication(sandbox);
      });
      control({ job_script: null, job_set: { id: job, status: 'done' } });
      await session('orvik-paidrepeat-left-shown', async (s) => {
        // Listed from the start while its job is read, then offered once the read finds it done.
        assert.ok(await taskOf(s, job), 'the job is in the task list');
        const task = await taskOf(s, job, (t) => /repeat-left/.test(t.issue ?? ''));
        assert.ok(task, `the settled job is offered in the task list: ${JSON.stringify(await taskOf(s, job))}`);
        const shown = await s.ok('get_job', { job_id: task.job_id });
        assert.equal(shown.pellam_job_id, job, JSON.stringify(shown));
        assert.match(shown.next_step ?? '', /generate_media/, JSON.stringify(shown));
        assert.match(shown.next_step, /repeat-left/, JSON.stringify(shown));
        // The way it names fetches the result, with nothing asked.
        await project(s, 'Fetch what was left');
        const done = await s.finished((await unasked(s, 'generate_media', ask)).job_id);
        assert.equal(done.pellam_job_id, job);
        assert.ok(existsSync(onDisk(done.file)), done.file);
        await quitApplication(sandbox);
      });
    },
  },
];

await runRows(cases, { only, sandbox, standIn, after: () => assert.deepEqual(cancels(), [], 'no cancel at all'), passed: 'paid results stay reachable and repeated keys count once: ok' });
