// Paid work after a crash, as an agent meets it through the official MCP SDK client → orvik-mcp →
// the application → the cloud service's stand-in, which keeps its own record of jobs and what it
// billed. The application is killed (SIGKILL) at the moment each row names and started again;
// each row is judged by the day's figure against what the service billed, the task list and
// AI job list, and the files on disk:
//   - a cloud voice-over of three batches, the first billed and the others not yet sent, killed
//     and (the same again) quit: the day counts the billed batch alone, and the resume with
//     generate_missing adds what the two new batches were billed;
//   - a generation killed while its reference image uploads, before any job POST: its hold goes;
//   - a generation still made at the service: listed running after the relaunch (task list and
//     get_status.jobs), followed until the service ends it, then offered with its key, whose
//     repeat saves it with nothing new counted;
//   - a table of what the relaunch's reads of such a job meet (every connection refused for a
//     while, HTTP 500 with a JSON body, 500 with an HTML page, an answer at once): the job is in
//     the task list and get_status.jobs from the first get_status on, as being checked or with
//     Pellam's problem in the account's words, is read again until the service answers it
//     running, and where the service's answer ends it the list says how and the day counts what
//     its billing confirms (the quote held while it confirms nothing);
//   - an upscale of a QuickTime file killed while it runs, one killed while its copy uploads and
//     one killed while it downloads: the work copy and the part file in $TMPDIR/TavlenUpscale are
//     gone after the relaunch, the task list offers the job left running, and the hold of the one
//     never sent is given back.
// Usage: node paidcrash.mjs /path/to/orvik-mcp /path/to/orvik [words of the rows to run]
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync } from 'node:fs';
import { isAbsolute, join } from 'node:path';
import { openDoor, startStandInFor, storeKeyFile } from './pellamstandin.mjs';
import { confirmed, quitApplication, runRows, sessionOf } from './quitting.mjs';
import { makeSandbox } from './sandbox.mjs';
import { clipsAdded, ffmpeg, payload } from './session.mjs';

const [helper, app, only] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node paidcrash.mjs /path/to/orvik-mcp /path/to/orvik');

const key = 'pk_test_paid_crash_client_0123456789';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const sandbox = makeSandbox(app, 'orvik-paidcrash-sdk-', { ownHome: true, media: true, logsApp: true });
// The upscale work folder lies in the sandbox, where the test can look into it.
const temporary = join(sandbox.folder, 'tmp');
mkdirSync(temporary, { recursive: true, mode: 0o700 });
sandbox.env.TMPDIR = temporary;
const upscaleWork = join(temporary, 'TavlenUpscale');
ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=640x360:rate=24:duration=3', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=3',
  '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest',
  join(sandbox.media, 'clip.mov'));
ffmpeg('-i', join(sandbox.media, 'clip.mov'), '-c', 'copy', join(sandbox.media, 'other.mov'));
ffmpeg('-i', join(sandbox.media, 'clip.mov'), '-c', 'copy', join(sandbox.media, 'third.mov'));
ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=320x240:rate=1:duration=1', '-frames:v', '1', join(sandbox.media, 'reference.png'));
storeKeyFile(sandbox.env, key);
const { standIn, origin, cert, control, received } = await startStandInFor(sandbox, key);
control({ generation: true, poll_after_seconds: 0.05 });
// The application reaches the service through a door the test can shut.
const door = await openDoor(origin);
sandbox.env.TAVLEN_PELLAM_API_BASE = `${door.origin}/api/orvik/v1`;

const jobPosts = () => received('?method=POST&path=/api/orvik/v1/jobs');
// The service's own record of a job, as its API answers it.
const serviceJob = (id) => JSON.parse(execFileSync('curl', ['-sS', '--cacert', cert, '-H', `Authorization: Bearer ${key}`,
  `${origin}/api/orvik/v1/jobs/${encodeURIComponent(id)}`], { encoding: 'utf8' }));
// What the service billed for these jobs, by its own record.
const billedFor = (ids) => ids.reduce((sum, id) => sum + (serviceJob(id).billing?.credits_charged ?? 0), 0);
const session = (name, checks) => sessionOf(helper, sandbox, name, checks);
const spentToday = async (s) => (await s.ok('get_settings', { section: 'pellam' })).sections.pellam.spent_today;
const near = (a, b) => Math.abs(a - b) < 1e-6;
const onDisk = (file) => (isAbsolute(file) ? file : join(sandbox.media, file));
const workFiles = () => (existsSync(upscaleWork) ? readdirSync(upscaleWork).sort() : []);

// A new project in the media folder; its file's path.
async function project(s, name) {
  await s.ok('open_folder', { path: sandbox.media });
  const made = await s.ok('new_project', { name });
  return made.created ?? made.path;
}
async function until(what, look, tries = 200, pause = 100) {
  for (let i = 0; i < tries; i++) {
    const found = await look();
    if (found) return found;
    await sleep(pause);
  }
  assert.fail(`never: ${typeof what === 'function' ? what() : what}`);
}
// The day's figure once the launch has settled what it reads (it may take a moment).
async function dayReads(s, wanted) {
  let spent;
  for (let i = 0; i < 100; i++) {
    spent = await spentToday(s);
    if (near(spent, wanted)) return spent;
    await sleep(100);
  }
  assert.fail(`the day reads ${spent}, not ${wanted}`);
}
// An AI job once it has ended (any end).
async function ended(s, jobID) {
  for (let look = 0; look < 60; look++) {
    const job = await s.ok('get_job', { job_id: jobID, wait_seconds: 10 });
    if (job.status !== 'running' && job.status !== 'queued') return job;
  }
  assert.fail(`${jobID} did not end`);
}
const tasksOf = async (s) => (await s.ok('get_status')).cloud_tasks.projects.flatMap((p) => p.tasks);
const aiJobsOf = async (s) => (await s.ok('get_status')).jobs ?? [];
const readsOf = (job) => received('?method=GET').filter((r) => r.path === `/api/orvik/v1/jobs/${job}`).length;

// A generation started in a new project and killed (SIGKILL) once the service makes it: its job
// id, the day before it and the credits it held.
async function killedWhileMade(name, ask) {
  control({ job_script: [{ status: 'running' }] });
  let job;
  let before;
  let held;
  await session(`orvik-paidcrash-${name}`, async (s) => {
    await project(s, `Killed while made (${name})`);
    before = await spentToday(s);
    const started = await confirmed(s, 'generate_media', ask);
    job = await until('the service names the job', async () => (await s.ok('get_job', { job_id: started.job_id })).pellam_job_id);
    held = (await spentToday(s)) - before;
    await sleep(500);
    await quitApplication(sandbox, 'SIGKILL');
  });
  control({ job_script: null });
  return { job, before, held };
}

// Paid work started by `start` in a new project and killed (SIGKILL) while its file uploads,
// before any job POST; then the relaunch, where the day reads what it read before the work, no
// job was sent, and `after` looks further.
async function killedWhileUploading(name, start, after) {
  let before;
  const posts = jobPosts().length;
  await session(`orvik-paidcrash-${name}`, async (s) => {
    await project(s, `Killed uploading (${name})`);
    before = await spentToday(s);
    control({ rules: [{ path: 'uploads', method: 'POST', delay_ms: 60000, times: 1 }] });
    const registrations = () => received('?method=POST&path=/api/orvik/v1/uploads').length;
    const registered = registrations();
    await start(s);
    await until('the upload begins', async () => registrations() > registered);
    assert.ok((await spentToday(s)) > before, 'the hold is counted while it uploads');
    await quitApplication(sandbox, 'SIGKILL');
  });
  control({ rules: [] });
  await session(`orvik-paidcrash-${name}-after`, async (s) => {
    await dayReads(s, before);
    assert.equal(jobPosts().length, posts, 'no job was sent');
    await after(s);
    await quitApplication(sandbox);
  });
}

// A cloud voice-over of three batches of 1 credit each, each billed 0.5, stopped by `signal`
// after the first batch was billed and before the others were sent (that batch's result download
// is held); the relaunch counts the billed batch alone, and the resume with generate_missing adds
// what the two new batches were billed.
async function voiceoverStoppedBetweenBatches(signal) {
  control({ quote: { credits: 1, typical_seconds: 5 }, billing_script: [{ status: 'charged', credits_charged: 0.5 }] });
  const lines = ['Open the window slowly', 'The garden looks green today', 'We will walk to the river'];
  const args = { lines: lines.map((t) => ({ text: t })), voice: 'Rachel' };
  let recovery;
  let before;
  let projectFile;
  let sentJobs = [];
  const posts = jobPosts().length;
  await session(`orvik-paidcrash-voice-${signal}`, async (s) => {
    projectFile = await project(s, `Voice-over stopped by ${signal}`);
    before = await spentToday(s);
    const first = await s.ok('add_voiceover', args);
    recovery = first.recovery_file;
    const asked = await ended(s, first.job_id);
    assert.equal(asked.status, 'needs_confirmation', JSON.stringify(asked));
    control({ rules: [{ path: '/results/*', method: 'GET', delay_ms: 60000, times: 1 }] });
    const gets = () => received('?method=GET').filter((r) => r.path.startsWith('/results/')).length;
    const getsBefore = gets();
    const started = await s.ok('add_voiceover', { resume: recovery, generate_missing: true, confirm_token: asked.confirm_token });
    assert.equal(started.status, 'started', JSON.stringify(started));
    await until('the first batch downloads', async () => gets() > getsBefore);
    await sleep(300);
    assert.equal(jobPosts().length, posts + 1, 'only the first batch was sent');
    assert.ok(near(await spentToday(s), before + 0.5 + 2), 'the billed batch and the two held');
    sentJobs = (await s.ok('get_job', { job_id: started.job_id })).pellam_job_ids ?? [];
    assert.equal(sentJobs.length, 1, JSON.stringify(sentJobs));
    await quitApplication(sandbox, signal);
  });
  control({ rules: [] });
  await session(`orvik-paidcrash-voice-${signal}-after`, async (s) => {
    await s.ok('open_folder', { path: sandbox.media });
    await s.ok('open_project', { path: projectFile });
    await dayReads(s, before + 0.5);
    const resume = { resume: onDisk(recovery), generate_missing: true };
    let done = await ended(s, (await s.ok('add_voiceover', resume)).job_id);
    if (done.status === 'needs_confirmation')
      done = await ended(s, (await s.ok('add_voiceover', { ...resume, confirm_token: done.confirm_token })).job_id);
    assert.equal(done.status, 'done', JSON.stringify(done));
    assert.equal(jobPosts().length, posts + 3, 'each batch sent once');
    const jobs = [...new Set([...sentJobs, ...(done.pellam_job_ids ?? [])])];
    assert.equal(jobs.length, 3, JSON.stringify(done));
    const billed = billedFor(jobs);
    assert.ok(near(billed, 1.5), `the service billed ${billed}`);
    await dayReads(s, before + billed);
    await quitApplication(sandbox);
  });
  control({ quote: null, billing_script: null });
}

// What the relaunch's first reads of a job left running meet, and how the service then ends it
// (its answer pinned by the stand-in): the list's words while it cannot be read, and once ended,
// and the day against the day before the generation, `held` being the quote it held.
const provider = 'The provider could not make this.';
const failedWith = (billing) => ({ status: 'failed', error: { code: 'generation_failed', message: provider }, billing });
const launchReads = [
  {
    name: 'refused',
    shut: true,
    unheard: /^Could not reach Pellam \(.+\)\. Orvik keeps checking this job at Pellam\.$/,
    note: /^Could not reach Pellam: .+ Orvik keeps checking this generation/,
    end: { status: 'done' },
  },
  {
    name: 'server-json',
    rule: { delay_ms: 4000, status: 500, body: { error: { code: 'internal_error', message: 'Pellam is catching up.' } } },
    checking: true,
    unheard: /^Pellam is catching up\. Orvik keeps checking this job at Pellam\.$/,
    note: /^Pellam is catching up\. Orvik keeps checking this generation/,
    end: failedWith({ status: 'not_charged', credits_charged: 0 }),
    issue: `Pellam job: ${provider} Pellam confirms no charge.`,
    day: () => 0,
  },
  {
    name: 'server-html',
    rule: { status: 500, text: '<html><body><h1>500 Internal Server Error</h1></body></html>' },
    unheard: /^Pellam sent an answer Orvik does not understand \(HTTP 500\)\. Orvik keeps checking this job at Pellam\.$/,
    note: /^Pellam's answer was not what Orvik expected \(HTTP 500\)\. Orvik keeps checking this generation/,
    end: failedWith({ status: 'charged', credits_charged: 1 }),
    issue: `Pellam job: ${provider} Pellam confirms a charge. Provider-successful generation is not refunded for download, `
      + 'save or import failures.',
    day: () => 1,
  },
  {
    name: 'running',
    end: failedWith(null),
    issue: `Pellam job: ${provider} Billing is not confirmed; query the original job and do not regenerate automatically.`,
    day: (held) => held,
    unknown: true,
  },
];

// The jobs the service failed in earlier rows: no later launch offers a result of them.
const failedJobs = [];

// One row of the table: killed while made, relaunched behind the row's answer, followed.
async function relaunchMeets(row) {
  const ask = { kind: 'image', prompt: `A lighthouse at dusk (${row.name})`, idempotency_key: `crash-read-${row.name}` };
  const { job, before, held } = await killedWhileMade(`read-${row.name}`, ask);
  if (row.shut) await door.shut();
  if (row.rule) control({ rules: [{ path: `jobs/${job}`, method: 'GET', times: 1, ...row.rule }] });
  const taskOf = async (s) => (await tasksOf(s)).find((t) => t.pellam_job_id === job);
  try {
    await session(`orvik-paidcrash-read-${row.name}-after`, async (s) => {
      // In sight from the first get_status on: the task list and the AI's jobs.
      const first = await s.ok('get_status');
      const task = first.cloud_tasks.projects.flatMap((p) => p.tasks).find((t) => t.pellam_job_id === job);
      assert.ok(task, `the first get_status lists ${job}: ${JSON.stringify(first.cloud_tasks)}`);
      assert.ok(['running', 'needs_attention'].includes(task.status), JSON.stringify(task));
      const aiJob = (first.jobs ?? []).find((j) => j.job_id === task.job_id);
      assert.equal(aiJob?.status, 'running', `get_status.jobs: ${JSON.stringify(first.jobs)}`);
      const offeredAgain = first.cloud_tasks.projects.flatMap((p) => p.tasks)
        .filter((t) => failedJobs.includes(t.pellam_job_id) && /not saved yet/.test(t.issue ?? ''));
      assert.deepEqual(offeredAgain, [], 'no result offered of a job that failed');
      if (row.checking) {
        // Before the service has said anything: being checked, with the list's word for a job
        // that has no progress yet.
        assert.equal(task.status, 'running', JSON.stringify(task));
        assert.equal(task.phase, 'preparing', JSON.stringify(task));
        assert.equal(task.issue, undefined, JSON.stringify(task));
        assert.match((await s.ok('get_job', { job_id: task.job_id })).note ?? '', /is checking it at Pellam/);
      }
      if (row.unheard) {
        const unheard = await until('the list says why Pellam does not answer',
          async () => { const t = await taskOf(s); return row.unheard.test(t?.issue ?? '') ? t : undefined; }, 100);
        assert.equal(unheard.status, 'needs_attention', JSON.stringify(unheard));
        const followed = await s.ok('get_job', { job_id: task.job_id });
        assert.equal(followed.status, 'running', JSON.stringify(followed));
        assert.match(followed.note ?? '', row.note, JSON.stringify(followed));
        if (row.shut) {
          await sleep(2000);
          await door.open();
        }
      }
      // Read again until the service answers it (no status has named a pace: the next read is
      // 15 s on), then followed at the service's pace.
      const answered = await until('the job is answered running',
        async () => { const t = await taskOf(s); return t?.status === 'running' && t.phase === 'processing' ? t : undefined; },
        300);
      assert.equal(answered.issue, undefined, JSON.stringify(answered));
      const seen = readsOf(job);
      await until('the job is read again at the service\'s pace', async () => readsOf(job) > seen, 100);
      control({ job_set: { id: job, ...row.end } });
      if (row.end.status === 'done') {
        const charged = serviceJob(job).billing?.credits_charged;
        assert.ok(charged > 0, JSON.stringify(serviceJob(job)));
        await until('the task list offers the result', async () =>
          /crash-read-/.test((await taskOf(s))?.issue ?? ''), 100);
        assert.equal((await s.ok('get_job', { job_id: task.job_id })).status, 'done');
        await dayReads(s, before + charged);
      } else {
        // The service's answer ends it: the list keeps it with the failure, the AI job ends with
        // the same words, and the day counts what the billing confirms.
        const ended = await until('the list says how it ended',
          async () => { const t = await taskOf(s); return t?.issue === row.issue ? t : undefined; }, 100);
        assert.equal(ended.status, 'needs_attention', JSON.stringify(ended));
        const aiEnded = await s.ok('get_job', { job_id: task.job_id });
        assert.equal(aiEnded.status, 'failed', JSON.stringify(aiEnded));
        assert.equal(aiEnded.message, row.issue, JSON.stringify(aiEnded));
        assert.equal(aiEnded.credits_unknown, row.unknown, JSON.stringify(aiEnded));
        assert.equal(aiEnded.failure?.message, provider, JSON.stringify(aiEnded));
        await dayReads(s, before + row.day(held));
        failedJobs.push(job);
      }
      await quitApplication(sandbox);
    });
  } finally {
    await door.open();
    control({ rules: [] });
  }
}

const cases = [
  {
    name: 'a voice-over killed between its batches',
    run: () => voiceoverStoppedBetweenBatches('SIGKILL'),
  },
  {
    name: 'a voice-over quit between its batches',
    run: () => voiceoverStoppedBetweenBatches('SIGTERM'),
  },
  {
    name: 'a generation killed while its reference uploads',
    async run() {
      await killedWhileUploading('reference',
        (s) => confirmed(s, 'generate_media', { kind: 'image', prompt: 'A lighthouse like this one',
          reference_images: [join(sandbox.media, 'reference.png')], idempotency_key: 'crash-reference' }),
        async (s) => assert.deepEqual((await tasksOf(s)).filter((t) => /lighthouse like/i.test(t.title ?? '')), [],
          'nothing left in the task list'));
    },
  },
  {
    name: 'a generation killed while the service makes it',
    async run() {
      const ask = { kind: 'image', prompt: 'A white lighthouse in a storm', idempotency_key: 'crash-running' };
      const { job, before } = await killedWhileMade('running', ask);
      let charged;
      await session('orvik-paidcrash-running-after', async (s) => {
        // Listed while the service still makes it: the task list and the AI's jobs.
        const task = await until('the task list shows the running job', async () =>
          (await tasksOf(s)).find((t) => t.pellam_job_id === job), 100);
        assert.equal(task.status, 'running', JSON.stringify(task));
        const running = (await aiJobsOf(s)).find((j) => j.job_id === task.job_id);
        assert.ok(running, `get_status.jobs lists ${task.job_id}: ${JSON.stringify(await aiJobsOf(s))}`);
        assert.equal(running.status, 'running', JSON.stringify(running));
        const seen = readsOf(job);
        await until('the job is read again', async () => readsOf(job) > seen, 100);
        // The service finishes it: the launch's reads see it end and offer its result.
        control({ job_set: { id: job, status: 'done' } });
        charged = serviceJob(job).billing?.credits_charged;
        assert.ok(charged > 0, JSON.stringify(serviceJob(job)));
        const done = await until('the job shows done', async () => {
          const now = await s.ok('get_job', { job_id: task.job_id });
          return now.status === 'done' ? now : undefined;
        }, 100);
        assert.match(done.next_step ?? '', /crash-running/, JSON.stringify(done));
        const offered = await until('the task list offers the result', async () =>
          (await tasksOf(s)).find((t) => t.pellam_job_id === job && /crash-running/.test(t.issue ?? '')), 100);
        assert.ok(offered);
        await dayReads(s, before + charged);
        // The repeat of the key saves the result, nothing new asked or counted.
        await project(s, 'Fetch it');
        const again = payload(await s.call('generate_media', ask));
        assert.equal(again?.status, 'started', JSON.stringify(again));
        const saved = await s.finished(again.job_id);
        assert.equal(saved.pellam_job_id, job);
        assert.ok(existsSync(onDisk(saved.file)), saved.file);
        await quitApplication(sandbox);
      });
    },
  },
  ...launchReads.map((row) => ({
    name: `a generation killed while made, relaunched with its reads ${row.name}`,
    run: () => relaunchMeets(row),
  })),
  {
    name: 'upscales killed while running, uploading and downloading',
    async run() {
      // A QuickTime file, so that the run sends an MPEG-4 copy of its own.
      const upscale = async (s, file) => {
        const clip = (await clipsAdded(s.call, { clips: [{ file }] })).added[0].id;
        return confirmed(s, 'upscale_clip', { clip_id: clip, range: 'file' });
      };
      control({ job_script: [{ status: 'running' }] });
      let job;
      await session('orvik-paidcrash-upscale', async (s) => {
        await project(s, 'Upscale killed');
        const started = await upscale(s, 'clip.mov');
        job = await until('the service names the job', async () => (await s.ok('get_job', { job_id: started.job_id })).pellam_job_id);
        await sleep(500);
        assert.ok(workFiles().some((n) => n.endsWith('-in.mp4')), `the sent copy: ${workFiles()}`);
        await quitApplication(sandbox, 'SIGKILL');
      });
      control({ job_script: null });
      assert.ok(workFiles().some((n) => n.endsWith('-in.mp4')), 'the kill left the sent copy');
      await session('orvik-paidcrash-upscale-after', async (s) => {
        const task = await until('the task list shows the upscale', async () =>
          (await tasksOf(s)).find((t) => t.pellam_job_id === job), 100);
        assert.ok(task);
        await until('the sent copy is swept', async () => workFiles().length === 0, 100);
        await quitApplication(sandbox);
      });
      // Killed while its copy uploads, before the job's POST: its hold goes, and so does the copy.
      await killedWhileUploading('upscale-upload', (s) => upscale(s, 'third.mov'),
        (s) => until(() => `the sent copy is swept (${workFiles()})`, async () => workFiles().length === 0, 100));
      // Killed while its result downloads: the part file of the download is swept too.
      control({ rules: [{ path: '/results/*', method: 'GET', delay_ms: 60000, pause_after_bytes: 64, times: 1 }] });
      await session('orvik-paidcrash-upscale-download', async (s) => {
        await project(s, 'Upscale killed downloading');
        await upscale(s, 'other.mov');
        await until('the download begins', async () => workFiles().some((n) => n.includes('-out.mp4.part-')), 200);
        await quitApplication(sandbox, 'SIGKILL');
      });
      control({ rules: [] });
      assert.ok(workFiles().some((n) => n.includes('-out.mp4.part-')), `the kill left the part file: ${workFiles()}`);
      await session('orvik-paidcrash-upscale-download-after', async (s) => {
        await s.ok('get_status');  // the helper starts the application
        await until(() => `the part file and the sent copy are swept (${workFiles()})`, async () => workFiles().length === 0, 100);
        await quitApplication(sandbox);
      });
    },
  },
];

await runRows(cases, { only, sandbox, standIn, passed: 'paid work after a crash is counted once, in sight and leaves nothing behind: ok' });
