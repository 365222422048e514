// inspect_video through orvik-mcp and the running application, with the official MCP SDK
// client, on a timeline made at test time: a tone, a black and silent stretch, a second tone, a
// repeated sound on two audio lanes over the first seam, and subtitles that overlap and run
// past the end. The findings are judged by ffmpeg's silencedetect, blackdetect and ebur128 on
// the exported movie, the auditions by `sox --i` and their RIFF header; the auditions stay
// after the application has dropped the job (here: when it quits).
// Usage: node inspect.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, openSync, readSync, closeSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, clipsAdded, text } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node inspect.mjs /path/to/orvik-mcp /path/to/orvik');
const sandbox = makeSandbox(app, 'orvik-inspect-sdk-');
const { folder, pidFile, env } = sandbox;
env.HOME = folder;
// Numbers cross the bridge without the locale.
env.LC_ALL = 'de_DE.UTF-8';
// The inspection's folder goes to the temporary folder: the sandbox's own.
const temp = env.TMPDIR;
const media = join(folder, 'media');
mkdirSync(media);

function run(argv) {
  const result = spawnSync(argv[0], argv.slice(1), { encoding: 'utf8' });
  assert.equal(result.status, 0, `${argv.join(' ')}: ${result.stderr}`);
  return result.stdout + result.stderr;
}
// sox warns on stderr that a 16-byte format chunk lacks the extension; the facts are on stdout.
function soxInfo(option, file) {
  const result = spawnSync('sox', ['--i', option, file], { encoding: 'utf8' });
  assert.equal(result.status, 0, result.stderr);
  return result.stdout.trim();
}
const ffmpeg = (...args) => run(['ffmpeg', '-hide_banner', '-loglevel', 'error', '-y', ...args]);
const movie = (name, picture, sound, seconds) => ffmpeg(
  '-f', 'lavfi', '-i', `${picture}${picture.includes('=') ? ':' : '='}size=320x240:rate=24:duration=${seconds}`,
  '-f', 'lavfi', '-i', `${sound}:duration=${seconds}`,
  '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-ar', '48000', '-shortest', join(media, name));
movie('one.mp4', 'testsrc2', 'sine=frequency=440:sample_rate=48000', 3);
movie('dark.mp4', 'color=c=black', 'anullsrc=r=48000:cl=stereo', 2);
movie('two.mp4', 'testsrc2', 'sine=frequency=660:sample_rate=48000', 3);
ffmpeg('-f', 'lavfi', '-i', 'sine=frequency=550:sample_rate=48000:duration=2', join(media, 'bell.wav'));
writeFileSync(join(media, 'lines.srt'),
  '1\n00:00:00,500 --> 00:00:02,000\nHello\n\n2\n00:00:01,500 --> 00:00:02,500\nAgain\n\n' +
  '3\n00:00:07,000 --> 00:00:09,000\nPast the end\n');

const session = clientSession(helper, sandbox, 'orvik-inspect-test');
const { client, ok, refused, patient, run: runChecks } = session;
// The answer read as JSON, with the whole result beside it (for its pictures).
async function call(name, args = {}) {
  const result = await session.call(name, args);
  assert.equal(result.isError, false, `${name}: ${text(result)}`);
  return { payload: JSON.parse(text(result)), result };
}
async function finished(jobID) {
  for (;;) {
    const { payload, result } = await call('get_job', { job_id: jobID, wait_seconds: 30 });
    if (payload.status !== 'running' && payload.status !== 'queued') return { job: payload, result };
  }
}
const near = (a, b, within, what) => assert.ok(Math.abs(a - b) <= within, `${what}: ${a} against ${b}`);
const spans = (findings, kind) => findings.filter((f) => f.kind === kind);

function riff(file) {
  const fd = openSync(file, 'r');
  const header = Buffer.alloc(44);
  readSync(fd, header, 0, 44, 0);
  closeSync(fd);
  return { tag: header.toString('ascii', 0, 4), riff: header.readUInt32LE(4), data: header.readUInt32LE(40) };
}

await runChecks(async () => {
  await ok('open_folder', { path: media });
  await ok('new_project', { name: 'Inspect' });
  assert.equal(await refused('inspect_video', {}), 'The timeline is empty.');
  // A lane is named only once the one before it exists: A2 comes in a second call.
  const add = (items) => clipsAdded(session.call, { clips: items });
  await add([{ file: 'one.mp4' }, { file: 'dark.mp4' }, { file: 'two.mp4' },
    { file: 'bell.wav', track: 'A1', start: 1 }, { file: 'lines.srt' }]);
  await add([{ file: 'bell.wav', track: 'A2', start: 1.5 }]);
  const timeline = await ok('get_timeline');
  const duration = timeline.duration;
  near(duration, 8, 0.05, 'timeline length');

  // Refusals come before any job, in the order of the arguments.
  assert.equal(await refused('inspect_video', { from: 3, to: 3 }),
    `Use 0 <= from < to <= timeline duration (${Number.isInteger(duration) ? duration.toFixed(1) : duration} s).`);
  // Outside the schema's ranges: refused with the range, before the tool's own check.
  for (const [bad, parameter, minimum, maximum] of [[{ silence_db: -81 }, 'silence_db', -80, -10],
    [{ silence_db: -9 }, 'silence_db', -80, -10], [{ min_silence: 0.05 }, 'min_silence', 0.1, 10],
    [{ min_silence: 11 }, 'min_silence', 0.1, 10]]) {
    const said = await refused('inspect_video', bad);
    if (said.startsWith('{')) {
      const refusal = JSON.parse(said);
      assert.equal(refusal.status, 'invalid_parameter', said);
      assert.equal(refusal.parameter, parameter, said);
      assert.deepEqual(refusal.allowed, { minimum, maximum }, said);
    } else {
      // A value the schema takes but the tool does not (silence_db's -10 is the schema's end).
      assert.equal(said, 'silence_db must be -80...-10; min_silence must be 0.1...10.');
    }
  }

  // The default ranges: the seams and the last 3 s.
  const started = await ok('inspect_video', { image: false });
  assert.match(started.job_id, /^inspection-\d+$/);
  assert.equal(started.status, 'running');
  assert.equal(started.next_step, 'Wait with get_job; findings are suspects only. The project will not be changed.');
  // Seams at 0, 1, 1.5, 3, 3.5, 5 and 8 s: their windows and the tail join into one range.
  assert.deepEqual(started.checked_ranges, [[0, 8]]);
  const seams = (await finished(started.job_id)).job;
  assert.equal(seams.status, 'done', JSON.stringify(seams));
  assert.equal(seams.inspected, 'timeline snapshot');
  assert.deepEqual(seams.screenshot_times, []);

  // The whole timeline, with screenshots.
  const whole = await ok('inspect_video', { from: 0, to: duration });
  const { job: report, result: reportResult } = await finished(whole.job_id);
  assert.equal(report.status, 'done', JSON.stringify(report));
  assert.equal(report.changed, false);
  const findings = report.findings;
  if (process.env.INSPECT_SHOW) console.log(JSON.stringify(report, null, 1));

  // Export the timeline and judge the findings on what it plays.
  // Asked again while the video engine is still being found, as an agent does.
  const exported = await patient.ok('export_video', { preset: 'quick_review', name: 'Judged' });
  const exportDone = (await finished(exported.job_id)).job;
  assert.equal(exportDone.status, 'done', JSON.stringify(exportDone));
  const movieFile = exported.path;

  const detect = run(['ffmpeg', '-nostats', '-i', movieFile, '-af', 'silencedetect=n=-45dB:d=0.5,ebur128',
    '-vf', 'blackdetect=d=0.1:pix_th=0.063:pic_th=0.995', '-f', 'null', '-']);
  const quiet = [...detect.matchAll(/silence_start: ([0-9.]+)[\s\S]*?silence_end: ([0-9.]+)/g)].map((m) => [Number(m[1]), Number(m[2])]);
  const silences = spans(findings, 'audio_silence');
  assert.equal(silences.length, quiet.length, `${JSON.stringify(silences)} against ${JSON.stringify(quiet)}`);
  silences.forEach((s, i) => { near(s.from, quiet[i][0], 0.1, 'silence start'); near(s.to, quiet[i][1], 0.1, 'silence end'); });
  assert.ok(silences.length >= 1, 'the black stretch is silent');

  const blacks = [...detect.matchAll(/black_start:([0-9.]+) black_end:([0-9.]+)/g)].map((m) => [Number(m[1]), Number(m[2])]);
  assert.equal(blacks.length, 1, detect);
  const black = spans(findings, 'black_frame');
  assert.ok(black.length >= 2, JSON.stringify(findings));
  for (const b of black) assert.ok(b.at >= blacks[0][0] - 0.05 && b.at <= blacks[0][1] + 0.05, `black at ${b.at}, ffmpeg ${blacks[0]}`);
  // Every sample time inside ffmpeg's black stretch is reported black, and none outside.
  const sampledBlack = report.sampled_picture_times.filter((t) => t > blacks[0][0] + 0.05 && t < blacks[0][1] - 0.05);
  assert.deepEqual(black.map((b) => b.at).filter((t) => t > blacks[0][0] + 0.05 && t < blacks[0][1] - 0.05), sampledBlack);

  // The mix still plays a tone at its end: ebur128's momentary loudness of the last 400 ms.
  const momentary = [...detect.matchAll(/t:\s*([0-9.]+)\s+TARGET:.*?M:\s*(-?[0-9.]+|-inf)/g)].map((m) => [Number(m[1]), Number(m[2])]);
  const lastLoud = momentary[momentary.length - 1][1];
  const cutoff = spans(findings, 'audio_cutoff').filter((f) => f.reason.startsWith('The mix is still above -32 dBFS'));
  assert.equal(cutoff.length > 0, lastLoud > -32, `momentary ${lastLoud} LUFS at the end; ${JSON.stringify(findings)}`);

  // The first movie's tone is cut off where the black one begins; the silent movie's edges are not cuts.
  const cuts = spans(findings, 'audio_cutoff').filter((f) => f.reason.startsWith('Source cut on audible sound'));
  assert.ok(cuts.some((f) => f.at === 3), JSON.stringify(cuts));
  const dark = timeline.tracks.find((t) => t.track === 'V1').clips[1].id;
  assert.ok(dark && !cuts.some((f) => f.items.includes(dark)), JSON.stringify(cuts));

  // The bell sounds twice at once on A1 and A2 from 1.5 to 3 s.
  const doubled = spans(findings, 'audio_overlap');
  assert.equal(doubled.length, 1, JSON.stringify(findings));
  near(doubled[0].from, 1.5, 0.01, 'overlap start');
  near(doubled[0].to, 3, 0.01, 'overlap end');
  assert.equal(doubled[0].items.length, 2);
  assert.match(doubled[0].reason, /^Concurrent audio on A1\/A2 /);

  // Subtitles: two lines at once and one past the end.
  assert.equal(spans(findings, 'subtitle_overlap').length, 1, JSON.stringify(findings));
  assert.equal(spans(findings, 'subtitle_time_bounds').length, 1, JSON.stringify(findings));

  // Auditions are float stereo WAV files at 48 kHz of at most 3 s, RIFF size = data + 36.
  assert.ok(report.auditions.length >= 1, JSON.stringify(report));
  for (const a of report.auditions) {
    assert.ok(existsSync(a.path), a.path);
    assert.equal(soxInfo('-r', a.path), '48000');
    assert.equal(soxInfo('-c', a.path), '2');
    assert.equal(soxInfo('-e', a.path), 'Floating Point PCM');
    assert.ok(Number(soxInfo('-D', a.path)) <= 3.0001);
    const h = riff(a.path);
    assert.equal(h.tag, 'RIFF');
    assert.equal(h.riff, h.data + 36);
    assert.equal(statSync(a.path).size, h.data + 44);
    near(a.to - a.from, Math.min(3, duration), 0.001, 'audition length');
  }
  const jobFolder = dirname(report.auditions[0].path);
  assert.ok(jobFolder.startsWith(join(temp, 'tavlen-inspection-')), jobFolder);
  assert.ok(!existsSync(join(jobFolder, 'mix.wav')), 'the mix outlived the run');
  assert.ok(!existsSync(join(jobFolder, 'mix.f32')), 'the raw mix outlived its copy');
  assert.ok(report.screenshot_times.length >= 1 && report.screenshot_times.length <= 6);
  assert.equal((reportResult.content ?? []).filter((c) => c.type === 'image').length, 1, 'one contact sheet');

  // The exported file itself: its own pictures and sound, the file stays.
  const fileReport = (await finished((await ok('inspect_video', { file: movieFile, from: 0, to: duration, image: false })).job_id)).job;
  assert.equal(fileReport.status, 'done', JSON.stringify(fileReport));
  assert.equal(fileReport.inspected, movieFile);
  assert.ok(existsSync(movieFile));
  assert.equal(spans(fileReport.findings, 'audio_silence').length, quiet.length, JSON.stringify(fileReport.findings));
  assert.ok(spans(fileReport.findings, 'black_frame').length >= 2, JSON.stringify(fileReport.findings));
  ffmpeg('-i', movieFile, '-t', '6', '-c', 'copy', join(media, 'short.mp4'));
  assert.equal(await refused('inspect_video', { file: join(media, 'short.mp4') }),
    'file must be an export of this timeline with matching timestamps/length; open the matching project first.');

  // Quitting drops every job; the auditions of a finished inspection stay where the report said.
  await client.close();
  const pid = Number(readFileSync(pidFile, 'utf8').trim());
  process.kill(pid, 'SIGTERM');
  for (let i = 0; i < 100; ++i) {
    try { process.kill(pid, 0); } catch { break; }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  assert.ok(existsSync(report.auditions[0].path), 'the auditions went with the job');
  console.log('inspect_video through orvik-mcp: all checks passed');
});
