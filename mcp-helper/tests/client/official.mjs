// An official film shot as an agent makes one, through the official MCP SDK client → orvik-mcp →
// the real application (started by the helper in a sandbox that is also its home) → the cloud
// service's stand-in. The calling test wrote the agent's three-shot production plan to PLAN; the
// middle shot is the one generated, from a picture made here with ffmpeg.
//   road:  prepare_references → get_job (prepared_references, prepared_render) → the plan saved
//          with that render → quote_only (quote_token, seam_review); a second quote of -1 credits
//          shown as named, its submission refused as an invalid price, nothing posted → the
//          first quote's submission, asked in ask mode → again with the user's token, started →
//          get_job done → the file judged by ffprobe
//          and by its picture; the same call with the same key answers the first operation and
//          the stand-in saw one POST jobs.
//   kills: the application kills itself between the receipt and the POST
//          (TAVLEN_TEST_KILL_BEFORE_OFFICIAL_POST): restarted, the repeat answers "unknown" and
//          posts nothing. Killed (SIGKILL) once the POST went out and the receipt names the job:
//          restarted, the repeat recovers the job into the reserved name; repeated, the intact
//          file is reused; the file changed on disk, the repeat fails and leaves it as it is.
// Usage: node official.mjs /path/to/orvik-mcp /path/to/orvik PLAN road|kills
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { appendFileSync, existsSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { dirname, isAbsolute, join } from 'node:path';
import { productionOf, withShotRender } from './filmplan.mjs';
import { startStandInFor, storeKeyFile } from './pellamstandin.mjs';
import { makeSandbox, running } from './sandbox.mjs';
import { clientSession, ffmpeg, payload, run, text } from './session.mjs';

const [helper, app, planFile, mode] = process.argv.slice(2);
assert.ok(helper && app && planFile && ['road', 'kills'].includes(mode), 'usage: see the head of this file');

const key = 'pk_test_official_client_0123456789';
const account = 'acct_standin';
const shotIndex = 1;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const sandbox = makeSandbox(app, `orvik-official-${mode}-`, { ownHome: true, media: true, logsApp: true });
const { media, env } = sandbox;
const { standIn, control, received } = await startStandInFor(sandbox, key);
storeKeyFile(env, key);
const jobPosts = (idempotencyKey) => received(`?method=POST&path=/api/orvik/v1/jobs&idempotency_key=${
  encodeURIComponent(idempotencyKey)}`);

// The shot's first frame: one colour the rendered picture must show.
const colour = [0x20, 0x40, 0xe0];
ffmpeg('-f', 'lavfi', '-i', 'color=c=0x2040e0:size=320x240', '-frames:v', '1', join(media, 'first.png'));

// ---- judges ----
const jq = (filter, file) => JSON.parse(run('jq', ['-c', filter, file], { encoding: 'utf8' }));
const sha = (file) => createHash('sha256').update(readFileSync(file)).digest('hex');
const probe = (file) => JSON.parse(run('ffprobe', ['-v', 'error', '-show_streams', '-show_format', '-of', 'json', file],
  { encoding: 'utf8' }));
// The RGB bytes of the picture's centre one second in, as ffmpeg decodes them.
function centre(file, width, height) {
  const bytes = run('ffmpeg', ['-v', 'error', '-nostdin', '-ss', '1', '-i', file, '-frames:v', '1', '-vf',
    `crop=1:1:${Math.floor(width / 2)}:${Math.floor(height / 2)},format=rgb24`, '-f', 'rawvideo', '-']);
  return [...bytes];
}
// A rendered clip: a video stream with sound, about as long as asked, showing the first frame.
function judgeClip(file, seconds) {
  const probed = probe(file);
  const video = probed.streams.find((s) => s.codec_type === 'video');
  assert.ok(video, JSON.stringify(probed));
  assert.ok(probed.streams.some((s) => s.codec_type === 'audio'), 'the clip has its sound');
  assert.ok(Math.abs(Number(probed.format.duration) - seconds) < 0.3, probed.format.duration);
  const rgb = centre(file, video.width, video.height);
  assert.ok(rgb.every((v, i) => Math.abs(v - colour[i]) <= 24), `the centre is ${rgb}, not the first frame`);
  return video;
}
// The receipt of one key, where the application keeps it: SHA-256 of "<bytes of id>:<id><key>".
const receiptFolder = join(env.XDG_DATA_HOME, 'com.tavlen.Tavlen', 'OfficialGenerationReceipts');
const receiptOf = (idempotencyKey) => join(receiptFolder, `${createHash('sha256')
  .update(`${Buffer.byteLength(account)}:${account}${idempotencyKey}`).digest('hex')}.json`);
const pathOf = (stored) => (stored.startsWith('file://') ? decodeURIComponent(new URL(stored).pathname) : stored);
// A file an answer names: absolute, else below the home or the folder the project works in.
const onDisk = (file) => (isAbsolute(file) ? file : file.startsWith('~/') ? join(sandbox.folder, file.slice(2))
  : join(media, file));

// ---- the application's process ----
const alive = running;
const appPid = () => Number(readFileSync(sandbox.pidFile, 'utf8').trim());
function children(parent) {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try { stat = readFileSync(`/proc/${entry}/stat`, 'utf8'); } catch { continue; }
    const rest = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    if (Number(rest[1]) === parent && rest[0] !== 'Z') found.push(Number(entry));
  }
  return found;
}
async function gone(pid, kids = []) {
  for (let i = 0; i < 250 && (alive(pid) || kids.some(alive)); i++) await sleep(20);
  assert.ok(!alive(pid), 'the application is still running');
  assert.deepEqual(kids.filter(alive), [], 'a child process outlived the application');
}
async function killApplication() {
  const pid = appPid();
  const kids = children(pid);
  process.kill(pid, 'SIGKILL');
  await gone(pid, kids);
}

// ---- the agent's calls ----
const kept = { ...sandbox, folder: undefined };
function calls(session) {
  const { call, ok } = session;
  const generate = async (args) => {
    const result = await call('generate_media', args);
    assert.equal(result.isError, false, `generate_media ${JSON.stringify(args)}: ${text(result)}`);
    const body = payload(result);
    assert.ok(body, `generate_media answered no JSON: ${text(result)}`);
    return body;
  };
  const ended = async (jobID) => {
    for (let look = 0; look < 60; look++) {
      const job = await ok('get_job', { job_id: jobID, wait_seconds: 10 });
      if (job.status !== 'running' && job.status !== 'queued') return job;
    }
    assert.fail(`${jobID} did not end`);
  };
  const done = async (jobID) => {
    const job = await ended(jobID);
    assert.equal(job.status, 'done', JSON.stringify(job));
    return job;
  };
  return { call, ok, generate, ended, done };
}

// The shot as every official call of it names it.
const shot = { kind: 'image_to_video', model: 'seedance-2-pro', prompt: 'The pilot turns the valve.', image: 'first.png',
  duration: 3 };

// A new saved project with the agent's plan as its production, at revision 1.
async function projectWithPlan(session, plan) {
  const { ok } = session;
  await ok('open_folder', { path: media });
  const made = await ok('new_project', { name: 'Film' });
  // New renders are checked against the catalogue the agent has read.
  await ok('get_status', { models: true });
  const saved = await ok('save_project', { production: plan, expected_revision: 0 });
  assert.equal(saved.production_revision, 1, JSON.stringify(saved));
  return made.created ?? made.path;
}

// Prepares the shot's first frame, saves the plan with the prepared render and quotes it; the
// quote's answer and the call that submits it (without its key).
async function preparedAndQuoted(session) {
  const { ok, generate, done } = calls(session);
  const uploads = received('?method=POST&path=/api/orvik/v1/uploads').length;
  const quotes = received('?method=POST&path=/api/orvik/v1/quote').length;
  const preparing = await generate({ ...shot, prepare_references: true });
  assert.equal(preparing.status, 'preparing_references', JSON.stringify(preparing));
  assert.equal(preparing.charged, false);
  assert.match(preparing.job_id, /^generate-\d+$/);
  const prepared = await done(preparing.job_id);
  assert.match(prepared.prepared_references, /^refs-[0-9a-f-]{36}$/, JSON.stringify(prepared));
  assert.equal(prepared.reference_files, 1);
  assert.equal(prepared.charged, false);
  const render = prepared.prepared_render;
  assert.deepEqual([render.kind, render.model], [shot.kind, shot.model], JSON.stringify(render));
  assert.match(render.inputs.image_url, /^https:\/\/127\.0\.0\.1:\d+\/originals\/[^/]+\/first\.png$/);
  assert.equal(received('?method=POST&path=/api/orvik/v1/uploads').length, uploads + 1, 'one upload');
  assert.equal(received('?method=POST&path=/api/orvik/v1/quote').length, quotes, 'preparing quotes nothing');

  // The agent puts the prepared render into its plan, with the shot's public context.
  const report = await productionOf(ok);
  const authored = withShotRender(report.plan, shotIndex, { ...render, context: report.plan.shots[shotIndex].film.context });
  const saved = await ok('save_project', { production: authored, expected_revision: report.revision });
  assert.equal(saved.production_revision, report.revision + 1, JSON.stringify(saved));
  const film = (await productionOf(ok)).plan.shots[shotIndex].film;

  const quoted = await generate({ ...shot, film, prepared_references: prepared.prepared_references, quote_only: true });
  assert.equal(quoted.status, 'quoted', JSON.stringify(quoted));
  assert.match(quoted.quote_token, /^quote-[0-9a-f-]{36}$/);
  assert.equal(typeof quoted.seam_review.previous, 'string', 'the middle shot has a seam on each side');
  assert.equal(typeof quoted.seam_review.next, 'string');
  assert.equal(quoted.recipe_pin, undefined, 'the pin stays in the application');
  assert.deepEqual([quoted.charged, quoted.uploaded, quoted.official_recipe.preflight_only], [false, false, true]);
  assert.equal(typeof quoted.credits, 'number');
  return {
    quoted,
    submission: { ...shot, film, prepared_references: prepared.prepared_references, quote_token: quoted.quote_token,
      seam_review: quoted.seam_review },
  };
}

// In ask mode a submission whose quote names approval reasons first asks (nothing reserved or
// posted) and is then sent with the user's confirmation token; one without deviations never
// asks, so the caller sends it as it is.
async function askedAndStarted(session, submission, quoted) {
  const { ok, generate } = calls(session);
  assert.equal((await ok('get_settings', { section: 'ai' })).sections.ai.ai_access_mode, 'ask_for_approval');
  assert.ok(Array.isArray(quoted.approval_reasons), JSON.stringify(quoted));
  if (quoted.approval_reasons.length === 0) return submission;
  const spent = (await ok('get_settings', { section: 'pellam' })).sections.pellam.spent_today;
  const asked = await generate(submission);
  assert.equal(asked.status, 'needs_confirmation', JSON.stringify(asked));
  assert.match(asked.question, /^Pellam · .+ — [\d.,]+ credits\. .*Approve this task\?$/, asked.question);
  assert.equal(asked.approval_scope, 'once');
  console.log(`asked: ${asked.question}`);
  assert.equal(jobPosts(submission.idempotency_key).length, 0, 'a question posts nothing');
  assert.equal((await ok('get_settings', { section: 'pellam' })).sections.pellam.spent_today, spent,
    'a question reserves nothing');
  return { ...submission, confirm_token: asked.confirm_token };
}

async function road(plan) {
  const session = clientSession(helper, sandbox, 'orvik-official-road');
  await session.run(async () => {
    const { call, ok, generate, done } = calls(session);
    await projectWithPlan(session, plan);
    const { quoted, submission } = await preparedAndQuoted(session);
    // A price below zero: a quote of its own shows it as the service named it; its submission is
    // refused in the tool's own words, nothing posted.
    control({ quote: { credits: -1, typical_seconds: 30 } });
    const belowZero = await generate({ ...shot, film: submission.film, prepared_references: submission.prepared_references,
      quote_only: true });
    assert.deepEqual([belowZero.status, belowZero.credits], ['quoted', -1], JSON.stringify(belowZero));
    const refusal = await call('generate_media', { ...submission, quote_token: belowZero.quote_token,
      seam_review: belowZero.seam_review, idempotency_key: 'official-road-price' });
    assert.equal(refusal.isError, true, text(refusal));
    assert.equal(payload(refusal)?.error ?? text(refusal), 'Pellam returned an invalid price; nothing was started.');
    assert.equal(jobPosts('official-road-price').length, 0, 'an invalid price posts nothing');
    control({ quote: null });
    // An acknowledgement sent as null is no review object: its reader says so, nothing posted.
    const nullReview = await call('generate_media', { ...submission, seam_review: null,
      idempotency_key: 'official-road-null-review' });
    assert.equal(nullReview.isError, true, text(nullReview));
    assert.equal(payload(nullReview)?.error ?? text(nullReview), 'seam_review: A complete object is required.');
    assert.equal(jobPosts('official-road-null-review').length, 0, 'a null acknowledgement posts nothing');
    const confirmed = await askedAndStarted(session, { ...submission, idempotency_key: 'official-road-1' }, quoted);
    const started = await generate(confirmed);
    assert.equal(started.status, 'started', JSON.stringify(started));
    assert.match(started.job_id, /^generate-\d+$/);
    assert.equal(started.idempotency_key, 'official-road-1');
    assert.equal(started.credits, quoted.credits);
    assert.deepEqual(started.official_recipe, { preflight_reviewed: true, output_reviewed: false });

    const job = await done(started.job_id);
    assert.equal(typeof job.file, 'string', JSON.stringify(job));
    const file = onDisk(job.file);
    assert.ok(existsSync(file), file);
    const video = judgeClip(file, shot.duration);
    console.log(`road: ${job.file}: ${video.codec_name} ${video.width}x${video.height}`);

    // The same call again, answer lost: the first operation, nothing posted again.
    const again = await generate(confirmed);
    assert.deepEqual([again.status, again.job_id], ['started', started.job_id], JSON.stringify(again));
    const posts = jobPosts('official-road-1');
    assert.equal(posts.length, 1, 'one POST jobs');
    assert.equal(posts[0].json.recipe_pin.length > 0, true, 'the pin went with the paid request');
    assert.deepEqual(posts[0].json.seam_review, quoted.seam_review);
    assert.equal(posts[0].json.max_credits, quoted.credits);
    const receipt = receiptOf('official-road-1');
    assert.equal(jq('.jobID | type', receipt), 'string');
    assert.equal(pathOf(jq('.savedFile', receipt)), file);
  });
}

async function kills(plan) {
  let projectPath;
  let killBefore;
  // ---- killed between the receipt and the POST ----
  env.TAVLEN_TEST_KILL_BEFORE_OFFICIAL_POST = '1';
  {
    const session = clientSession(helper, kept, 'orvik-official-kill-before');
    await session.run(async () => {
      const { ok, call } = calls(session);
      projectPath = await projectWithPlan(session, plan);
      const { quoted, submission } = await preparedAndQuoted(session);
      killBefore = await askedAndStarted(session, { ...submission, idempotency_key: 'official-kill-before' }, quoted);
      const pid = appPid();
      const kids = children(pid);
      // The application ends itself during this call: whatever the helper answers, it is gone.
      const answered = call('generate_media', killBefore).catch(() => undefined);
      await Promise.race([answered, (async () => { while (alive(pid)) await sleep(50); })()]);
      await gone(pid, kids);
    });
  }
  delete env.TAVLEN_TEST_KILL_BEFORE_OFFICIAL_POST;
  const before = receiptOf('official-kill-before');
  assert.ok(existsSync(before), 'the receipt was written before the POST');
  assert.equal(jq('.submitted', before), true);
  assert.equal(jq('has("jobID")', before), false);
  assert.equal(jobPosts('official-kill-before').length, 0, 'killed before the POST');

  let killAfter;
  let serverJob;
  {
    const session = clientSession(helper, kept, 'orvik-official-kill-after');
    await session.run(async () => {
      const { ok, generate } = calls(session);
      await ok('open_folder', { path: media });
      await ok('open_project', { path: projectPath });
      // Restarted, the repeat answers from the receipt: unknown, and nothing is posted.
      const unknown = await generate(killBefore);
      assert.equal(unknown.status, 'unknown', JSON.stringify(unknown));
      assert.equal(unknown.recovery_state, 'cloud_outcome_unknown');
      assert.equal(unknown.submitted_again, false);
      assert.equal(unknown.idempotency_key, 'official-kill-before');
      assert.equal(jobPosts('official-kill-before').length, 0, 'an unknown outcome is never posted again');

      // ---- killed after the POST, once the receipt names the server's job ----
      // The job stays at work until the test lets it end.
      control({ running_polls: 10000 });
      const { quoted, submission } = await preparedAndQuoted(session);
      killAfter = await askedAndStarted(session, { ...submission, idempotency_key: 'official-kill-after' }, quoted);
      const started = await generate(killAfter);
      assert.equal(started.status, 'started', JSON.stringify(started));
      const receipt = receiptOf('official-kill-after');
      for (let look = 0; look < 300 && !(jobPosts('official-kill-after').length && existsSync(receipt)
        && jq('.jobID | type', receipt) === 'string'); look++) await sleep(50);
      assert.equal(jobPosts('official-kill-after').length, 1, 'the POST went out');
      serverJob = jq('.jobID', receipt);
      await killApplication();
    });
  }
  control({ running_polls: null, job_set: { id: serverJob, status: 'done' } });
  const receipt = receiptOf('official-kill-after');
  assert.equal(jq('has("savedFile")', receipt), false, 'killed before the result was saved');
  const results = () => received(`?method=GET&path=/results/${serverJob}`).length;

  // Each repeat below runs in an application started afresh: within one run the idempotency
  // registry answers a repeat with the recovery it already started.
  const repeated = async (name, sandboxOf, checks) => {
    const session = clientSession(helper, sandboxOf, `orvik-official-${name}`);
    await session.run(async () => {
      const { ok, generate } = calls(session);
      await ok('open_folder', { path: media });
      await ok('open_project', { path: projectPath });
      const recovering = await generate(killAfter);
      assert.equal(recovering.status, 'recovering', JSON.stringify(recovering));
      assert.equal(recovering.submitted_again, false);
      assert.equal(recovering.idempotency_key, 'official-kill-after');
      await checks(calls(session), recovering);
    });
  };

  // Restarted, the repeat recovers the original job into the reserved name.
  let file;
  let downloads;
  await repeated('recover', kept, async ({ generate, done }, recovering) => {
    const recovered = await done(recovering.job_id);
    assert.equal(recovered.message, 'Recovered the original output without another generation.');
    assert.equal(recovered.recovery_state, 'recovered');
    assert.equal(recovered.pellam_job_id, serverJob);
    file = onDisk(recovered.file);
    assert.ok(existsSync(file), JSON.stringify(recovered));
    const original = pathOf(jq('.savedOriginal', receipt));
    assert.equal(dirname(original), pathOf(jq('.folder', receipt)), 'downloaded into the receipt\'s folder');
    const stem = jq('.stem', receipt);
    assert.ok(original.slice(dirname(original).length + 1).startsWith(stem), `${original} is not named ${stem}`);
    assert.equal(pathOf(jq('.savedFile', receipt)), file);
    judgeClip(file, shot.duration);
    assert.equal(jobPosts('official-kill-after').length, 1, 'recovery posts nothing');
    downloads = results();
    assert.ok(downloads >= 1);
    // The same call in the same run: the recovery already started.
    const again = await generate(killAfter);
    assert.deepEqual([again.status, again.job_id], ['recovering', recovering.job_id], JSON.stringify(again));
  });

  // Restarted again: the intact saved file is reused, nothing is downloaded.
  const sum = sha(file);
  await repeated('reuse', kept, async ({ done }, recovering) => {
    const reused = await done(recovering.job_id);
    assert.equal(reused.message, 'Recovered the existing original output; nothing was generated again.');
    assert.equal(onDisk(reused.file), file);
    assert.equal(sha(file), sum);
    assert.equal(results(), downloads, 'nothing was downloaded again');
  });

  // The file changed on disk: the repeat fails and leaves it as it is.
  appendFileSync(file, 'changed by the user');
  const changedSum = sha(file);
  const listing = readdirSync(dirname(file)).sort();
  await repeated('changed', sandbox, async ({ ended }, recovering) => {
    const refused = await ended(recovering.job_id);
    assert.equal(refused.status, 'failed', JSON.stringify(refused));
    assert.equal(refused.message, 'The recorded output is missing or changed. Its original server result is retained '
      + 'below; Orvik will not overwrite another file or submit again.');
    assert.equal(refused.recovery_state, 'original_job_pending');
    assert.equal(refused.pellam_job_id, serverJob);
    assert.equal(refused.submitted_again, false);
    assert.equal(sha(file), changedSum, 'the changed file was not overwritten');
    assert.deepEqual(readdirSync(dirname(file)).sort(), listing, 'no other file was made');
    assert.equal(results(), downloads);
    assert.equal(jobPosts('official-kill-after').length, 1);
    assert.equal(jobPosts('official-kill-before').length, 0);
  });
}

try {
  const plan = JSON.parse(readFileSync(planFile, 'utf8'));
  control({ poll_after_seconds: 0.05 });
  if (mode === 'road') await road(plan);
  else await kills(plan);
} finally {
  standIn.kill('SIGTERM');
  // A session that failed midway kept the sandbox for the next one.
  if (existsSync(sandbox.folder)) rmSync(sandbox.folder, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
}
console.log(`official ${mode}: all checks passed`);
