// generate_media as an agent meets it, through the official MCP SDK client → orvik-mcp → the
// running application → the cloud service's stand-in (switch "generation": real result files).
// The road: a price alone ("quoted", nothing submitted), a paid call in ask mode
// ("needs_confirmation", nothing reserved or submitted), the same call with the user's token
// ("started"), the same idempotency key again (the stored answer, one submission seen by the
// stand-in), get_job until done (the file judged by ffprobe and file --mime-type), add_clips on
// the main track and music on a new audio lane (read back by get_timeline), a refund shown by a
// later get_job with the ledger following, and a WebM video result; before all that, a launch
// without a key, where every call says so and nothing reaches the service.
// With --shots (under scripts/with-window-manager) the application's window shows the timeline
// afterwards, the screen is kept as PNGs below TAVLEN_SHOTS/generation (else in the sandbox) and
// Tesseract reads the clips' names on their lanes.
// Usage: node generation.mjs /path/to/orvik-mcp /path/to/orvik [--shots]
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { isAbsolute, join } from 'node:path';
import { startStandIn } from './pellamstandin.mjs';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, clipsAdded, payload, run, text } from './session.mjs';

const [helper, app, flag] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node generation.mjs /path/to/orvik-mcp /path/to/orvik [--shots]');
const shots = flag === '--shots';
if (shots) assert.ok(process.env.DISPLAY, 'run --shots under scripts/with-window-manager');

const key = 'pk_test_generation_client_0123456789';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const sandbox = makeSandbox(app, 'orvik-generation-sdk-', { ownHome: true, media: true, logsApp: true });
const { media, env } = sandbox;
if (shots) {
  env.QT_QPA_PLATFORM = 'xcb';
  env.DISPLAY = process.env.DISPLAY;
  if (process.env.XAUTHORITY) env.XAUTHORITY = process.env.XAUTHORITY;
}
const appData = join(env.XDG_DATA_HOME, 'com.tavlen.Tavlen');
const keyFile = join(appData, 'pellam-key');
// No session bus in the sandbox: the application keeps its key in the file only the user reads.
function storeKey() {
  mkdirSync(appData, { recursive: true, mode: 0o700 });
  chmodSync(appData, 0o700);
  writeFileSync(keyFile, key, { mode: 0o600 });
}
const { standIn, cert, origin } = await startStandIn(sandbox, key);
Object.assign(env, { TAVLEN_PELLAM_API_BASE: `${origin}/api/orvik/v1`, TAVLEN_PELLAM_CA_FILE: cert });
const curl = (...args) => JSON.parse(run('curl', ['-sS', '--fail-with-body', '--cacert', cert, ...args], { encoding: 'utf8' }));
const control = (switches) => curl('-X', 'POST', '-H', 'Content-Type: application/json', '--data', JSON.stringify(switches),
  `${origin}/_control`);
const received = (query = '') => curl(`${origin}/_received${query}`);
const submissions = (idempotencyKey) => received(`?method=POST&path=/api/orvik/v1/jobs${idempotencyKey
  ? `&idempotency_key=${encodeURIComponent(idempotencyKey)}` : ''}`);
control({ generation: true, poll_after_seconds: 0.05 });

// A launch without a key first: every paid call says so and nothing reaches the service.
const noKeyText = 'No Pellam API key is set in Orvik. Ask the user to create one in Pellam (the avatar at the top '
  + 'right → Orvik) and paste it in Orvik Settings → Pellam.';
const keyless = clientSession(helper, { ...sandbox, folder: undefined }, 'orvik-generation-no-key');
try {
  await keyless.run(async () => {
    await keyless.ok('open_folder', { path: media });
    await keyless.ok('new_project', { name: 'Without a key' });
    for (const args of [{ kind: 'image', prompt: 'A red lighthouse at dusk', idempotency_key: 'road-nokey' },
      { kind: 'music', prompt: 'A calm piano line', confirm_token: 'abcdef' },
      { kind: 'text_to_video', prompt: 'Waves on a quiet shore', quote_only: true }])
      assert.equal(await keyless.refused('generate_media', args), noKeyText, JSON.stringify(args));
    assert.deepEqual((await keyless.ok('get_status')).jobs, [], 'no job was started');
    assert.equal((await keyless.ok('get_settings', { section: 'pellam' })).sections.pellam.spent_today, 0);
  });
  assert.deepEqual(received(), [], 'nothing was asked of the service without a key');
} catch (error) {
  standIn.kill('SIGTERM');
  rmSync(sandbox.folder, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  throw error;
}

storeKey();
const session = clientSession(helper, sandbox, 'orvik-generation-test');
const { call, ok, refused } = session;
const spentToday = async () => (await ok('get_settings', { section: 'pellam' })).sections.pellam.spent_today;
const mime = (file) => run('file', ['--brief', '--mime-type', file], { encoding: 'utf8' }).trim();
const probe = (file) => JSON.parse(run('ffprobe', ['-v', 'error', '-show_streams', '-show_format', '-of', 'json', file],
  { encoding: 'utf8' }));
// A file an answer names: absolute, else below the folder the project works in.
const onDisk = (file) => (isAbsolute(file) ? file : file.startsWith('~/') ? join(sandbox.folder, file.slice(2)) : join(media, file));

// generate_media once; its payload (an answer that is not a refusal).
async function generate(args) {
  const result = await call('generate_media', args);
  assert.equal(result.isError, false, `generate_media ${JSON.stringify(args)}: ${text(result)}`);
  const body = payload(result);
  assert.ok(body, `generate_media answered no JSON: ${text(result)}`);
  return body;
}
// The ask-mode road of one paid request: a request with reasons to ask gets the question, then
// starts with the user's token; one without reasons starts at once.
async function confirmedStart(args) {
  const spent = await spentToday();
  const asked = await generate(args);
  if (asked.status === 'started') {
    assert.deepEqual(asked.approval_reasons, [], JSON.stringify(asked));
    assert.equal(asked.idempotency_key, args.idempotency_key);
    return asked;
  }
  assert.equal(asked.status, 'needs_confirmation', JSON.stringify(asked));
  assert.equal(typeof asked.confirm_token, 'string');
  assert.ok(asked.confirm_token.length > 0);
  assert.match(asked.question, /^Pellam · .+ — [\d.,]+ credits\..* Approve this task\?$/, asked.question);
  assert.equal(await spentToday(), spent, 'a question reserves nothing');
  assert.equal(submissions(args.idempotency_key).length, 0, 'a question submits nothing');
  const started = await generate({ ...args, confirm_token: asked.confirm_token });
  assert.equal(started.status, 'started', JSON.stringify(started));
  assert.match(started.job_id, /^generate-\d+$/);
  assert.equal(started.idempotency_key, args.idempotency_key);
  return started;
}
// get_job until the job has ended, which must be done.
async function done(jobID) {
  for (let look = 0; look < 60; look++) {
    const job = await ok('get_job', { job_id: jobID, wait_seconds: 10 });
    if (job.status === 'done') return job;
    assert.ok(job.status === 'running' || job.status === 'queued', JSON.stringify(job));
  }
  assert.fail(`${jobID} did not end`);
}

async function screenshots() {
  const folder = process.env.TAVLEN_SHOTS ? join(process.env.TAVLEN_SHOTS, 'generation') : join(sandbox.folder, 'shots');
  mkdirSync(folder, { recursive: true });
  const windows = () => spawnSync('xdotool', ['search', '--onlyvisible', '--class', 'orvik'], { encoding: 'utf8' })
    .stdout.split('\n').filter(Boolean);
  let main;
  for (let i = 0; i < 100 && !main; i++) {
    main = windows().at(-1);
    if (!main) await sleep(200);
  }
  assert.ok(main, 'no window of Orvik is on the screen');
  spawnSync('xdotool', ['windowactivate', '--sync', main], { timeout: 5000 });
  spawnSync('wmctrl', ['-i', '-r', main, '-b', 'add,maximized_vert,maximized_horz']);
  // The thumbnails and the waveform are drawn in the background.
  await sleep(4000);
  const file = join(folder, 'generation-screen.png');
  run('import', ['-window', 'root', file]);
  assert.ok(statSync(file).size > 10000, 'a screenshot with something on it');
  // The timeline's part of the screen, twice as large, for a closer look at the lanes.
  const [width, height] = run('identify', ['-format', '%w %h', file], { encoding: 'utf8' }).split(' ').map(Number);
  const lanes = join(folder, 'generation-timeline.png');
  run('convert', [file, '-crop', `${Math.round(width * 0.6)}x${Math.round(height * 0.22)}+0+${Math.round(height * 0.66)}`,
    '+repage', '-resize', '200%', lanes]);
  // Tesseract reads the clips' names where a person sees them: both pictures on the main track,
  // the music on the lane below.
  // Grey, larger and with more contrast, the names on the clips' coloured headers read reliably.
  const readable = join(sandbox.folder, 'timeline-ocr.png');
  run('convert', [lanes, '-colorspace', 'Gray', '-resize', '150%', '-level', '20%,70%', readable]);
  const tsv = run('tesseract', [readable, '-', '--psm', '11', 'tsv'], { encoding: 'utf8' });
  const read = tsv.split('\n').slice(1).map((line) => line.split('\t')).filter((f) => f.length === 12 && f[11].trim())
    .map((f) => ({ text: f[11].trim(), y: Number(f[7]) }));
  const at = (word) => read.find((w) => w.text.toLowerCase().includes(word));
  const [waves, lighthouse, piano] = ['waves', 'lighthouse', 'piano'].map(at);
  assert.ok(waves && lighthouse && piano, `the clips' names on the timeline: ${read.map((w) => w.text).join(' ')}`);
  assert.ok(Math.abs(waves.y - lighthouse.y) < 20, 'the video and the picture share the main track');
  assert.ok(piano.y > waves.y + 40, 'the music lies on a lane below the main track');
  console.log(`screenshots: ${file} ${lanes}`);
}

try {
  await session.run(async () => {
    await ok('open_folder', { path: media });
    await ok('new_project', { name: 'Generation' });
    const settings = (await ok('get_settings', { section: 'pellam' })).sections.pellam;
    assert.equal(settings.api_key_configured, true, JSON.stringify(settings));
    assert.equal(settings.spent_today, 0);

    // A price alone: nothing submitted, for a picture and for a video.
    const quotes = [];
    for (const args of [{ kind: 'image', prompt: 'A red lighthouse at dusk', quote_only: true },
      { kind: 'text_to_video', prompt: 'Waves on a quiet shore', quote_only: true }]) {
      const quoted = await generate(args);
      assert.equal(quoted.status, 'quoted', JSON.stringify(quoted));
      assert.equal(quoted.charged, false);
      assert.equal(typeof quoted.credits, 'number');
      assert.ok(quoted.credits > 0, JSON.stringify(quoted));
      assert.equal(quoted.ai_access_mode, 'ask_for_approval');
      quotes.push(quoted);
    }
    assert.equal(submissions().length, 0, 'quotes submit nothing');
    assert.equal(await spentToday(), 0);

    // The picture, paid: asked, started with the token, the same key again.
    const imageArgs = { kind: 'image', prompt: 'A red lighthouse at dusk', idempotency_key: 'road-image-1' };
    const started = await confirmedStart(imageArgs);
    const price = quotes[0].credits;
    assert.equal(started.credits, price, 'the start reserves the quoted price');
    assert.equal(started.model_id, quotes[0].model_id);
    assert.equal(started.spent_today_credits, price, JSON.stringify(started));
    const again = await generate({ ...imageArgs });
    assert.equal(again.status, 'started', JSON.stringify(again));
    assert.equal(again.job_id, started.job_id, 'the same key gives the stored answer');
    const image = await done(started.job_id);
    assert.equal(submissions(imageArgs.idempotency_key).length, 1, 'one submission for the key');
    assert.equal(typeof image.file, 'string', JSON.stringify(image));
    const imageFile = onDisk(image.file);
    assert.ok(existsSync(imageFile), imageFile);
    assert.equal(mime(imageFile), 'image/png');
    const picture = probe(imageFile).streams[0];
    assert.deepEqual([picture.width, picture.height], [1024, 1024]);
    assert.equal(await spentToday(), price, 'the charge is in the ledger');

    // Music, paid, with a refund the service shows on the poll after the first done one.
    control({ billing_script: ['charged', 'refunded'] });
    const musicStart = await confirmedStart({ kind: 'music', prompt: 'A calm piano line', idempotency_key: 'road-music-1' });
    const music = await done(musicStart.job_id);
    const musicFile = onDisk(music.file);
    assert.ok(existsSync(musicFile), musicFile);
    assert.match(mime(musicFile), /^(audio\/(mp4|x-m4a)|video\/mp4)$/);
    const tune = probe(musicFile);
    assert.equal(tune.streams[0].codec_type, 'audio');
    assert.equal(tune.streams[0].codec_name, 'aac');
    assert.ok(Number(tune.format.duration) > 4, JSON.stringify(tune.format));
    const chargedSpent = await spentToday();
    assert.equal(chargedSpent, price + musicStart.credits, 'the music is charged first');
    let refunded;
    for (let look = 0; look < 10 && !refunded; look++) {
      const later = await ok('get_job', { job_id: musicStart.job_id });
      if (later.billing?.status === 'refunded') refunded = later;
    }
    assert.ok(refunded, 'a later get_job shows the refund');
    assert.equal(refunded.billing.credits_refunded, musicStart.credits, JSON.stringify(refunded.billing));
    assert.equal(refunded.spent_today_credits, price, JSON.stringify(refunded));
    assert.equal(await spentToday(), price, 'the ledger follows the refund');
    control({ billing_script: null });

    // A WebM video: the answer says what the run made of it.
    const videoStart = await confirmedStart({ kind: 'text_to_video', prompt: 'Waves on a quiet shore',
      idempotency_key: 'road-video-1' });
    const video = await done(videoStart.job_id);
    const videoFile = onDisk(video.file);
    assert.ok(existsSync(videoFile), videoFile);
    const movie = probe(videoFile);
    const picture2 = movie.streams.find((s) => s.codec_type === 'video');
    assert.equal(video.content_type, 'video/webm', JSON.stringify(video));
    assert.ok(existsSync(onDisk(video.original_file)), video.original_file);
    if (video.file_content_type === 'video/mp4') {
      // An editing copy was made: the file is the H.264 copy, the WebM kept as the original.
      assert.equal(mime(videoFile), 'video/mp4');
      assert.equal(picture2.codec_name, 'h264');
      assert.equal(typeof video.import_note, 'string');
      assert.notEqual(onDisk(video.original_file), videoFile);
    } else {
      // This build decodes VP9: the delivered WebM itself is the file and the kept original.
      assert.equal(video.file_content_type, undefined, JSON.stringify(video));
      assert.equal(video.import_note, undefined, JSON.stringify(video));
      assert.equal(onDisk(video.original_file), videoFile);
      assert.equal(mime(videoFile), 'video/webm');
      assert.equal(picture2.codec_name, 'vp9');
      assert.deepEqual([picture2.width, picture2.height], [721, 405]);
    }
    assert.deepEqual([video.width, video.height, video.fps], [721, 405, 24], JSON.stringify(video));
    assert.equal(video.credits_charged, videoStart.credits, JSON.stringify(video));

    // The files on the timeline: the video first (its shape sets the new project's canvas), then
    // the picture on the main track, the music on a lane of its own.
    const clip = await clipsAdded(call, { clips: [{ file: video.file }] });
    assert.equal(clip.added.length, 1, JSON.stringify(clip));
    const placed = await clipsAdded(call, { clips: [{ file: image.file }] });
    assert.equal(placed.added.length, 1, JSON.stringify(placed));
    const lane = await clipsAdded(call, { clips: [{ file: music.file, track: 'new_audio', start: 0 }] });
    assert.equal(lane.added.length, 1, JSON.stringify(lane));
    const timeline = await ok('get_timeline');
    const main = timeline.tracks.find((t) => t.track === 'V1');
    assert.deepEqual(main?.clips.map((c) => c.id), [clip.added[0].id, placed.added[0].id], JSON.stringify(timeline.tracks));
    const audioLane = timeline.tracks.find((t) => t.clips.some((c) => c.id === lane.added[0].id));
    assert.ok(audioLane && audioLane.track.startsWith('A'), JSON.stringify(timeline.tracks));
    assert.deepEqual(audioLane.clips.map((c) => c.id), [lane.added[0].id], 'the music is alone on its new lane');

    if (shots) await screenshots();

  });
} finally {
  standIn.kill('SIGTERM');
  if (existsSync(sandbox.folder)) rmSync(sandbox.folder, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
}
console.log('generate_media: the agent\'s road passed');
