// The client side of the screen-recording benchmarks (bench/ai_record_screen.cpp,
// bench/ai_screen_status.cpp): opens a project in a sandbox through the official MCP SDK client →
// orvik-mcp → the application, on the benchmark's X display (and its sound server, when the
// benchmark's environment names one), then answers the benchmark line by line on its standard
// input and output. It first writes "ready <the application's process id>"; then
//   "record <seconds> [audio|silent] [microphone]" runs one record_screen of the whole display for
//     that long (no countdown; the computer's sound only with "audio"; the microphone of that name
//     as get_status lists it, when one follows) to its end and writes "recorded <width>
//     <height> <frames per second> <frames>" of the movie it made, as ffprobe reads it, and the
//     application's processor seconds from the call to the job's end (before that probe);
//   "status <count>" calls get_status screen=true that many times and writes "statused <bytes of
//     the last answer> <displays> <windows> <microphones>" that the last answer lists.
// End of input ends it. ORVIK_BENCH_PROJECT_FPS (24, 30 or 60) opens a project of that frame rate
// instead of a new one: a recording takes its project's rate.
// Usage: node screenbench.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, run, text } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node screenbench.mjs /path/to/orvik-mcp /path/to/orvik');
assert.ok(process.env.DISPLAY, 'the benchmark names no X display');
const sandbox = makeSandbox(app, 'orvik-screen-bench-', { media: true });
// On the X display itself: the recording's Stop panel must be a window the capture can leave out.
sandbox.env.DISPLAY = process.env.DISPLAY;
sandbox.env.QT_QPA_PLATFORM = 'xcb';
for (const name of ['PULSE_RUNTIME_PATH', 'PULSE_SERVER', 'PULSE_COOKIE'])
  if (process.env[name]) sandbox.env[name] = process.env[name];
// The newest movie below the sandbox: the recording just made.
function newestMovie() {
  const movies = readdirSync(sandbox.folder, { recursive: true }).filter((name) => String(name).endsWith('.mov'))
    .map((name) => join(sandbox.folder, String(name)));
  assert.ok(movies.length > 0, 'the recording left no movie');
  return movies.sort((a, b) => statSync(b).mtimeMs - statSync(a).mtimeMs)[0];
}

// The processor seconds (user and system) the process `pid` has used so far.
const ticksPerSecond = Number(String(run('getconf', ['CLK_TCK'])).trim()) || 100;
function cpuSeconds(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return (Number(fields[11]) + Number(fields[12])) / ticksPerSecond;  // utime and stime, fields 14 and 15
}

const lines = createInterface({ input: process.stdin })[Symbol.asyncIterator]();
const { call, ok, finished, run: runChecks } = clientSession(helper, sandbox, 'orvik-screen-bench');

await runChecks(async () => {
  await ok('open_folder', { path: sandbox.media });
  const rate = Number(process.env.ORVIK_BENCH_PROJECT_FPS);
  if ([24, 30, 60].includes(rate)) {
    const file = join(sandbox.media, `Screen ${rate}.orvik`);
    writeFileSync(file, JSON.stringify({ formatVersion: 34, timeline: { mainClips: [], frameRate: rate } }));
    await ok('open_project', { path: file });
  } else {
    await ok('new_project', { name: 'Screen' });
  }
  const pid = Number(readFileSync(sandbox.pidFile, 'utf8').trim());
  process.stdout.write(`ready ${pid}\n`);
  for (;;) {
    const { value, done } = await lines.next();
    if (done) break;
    const [word, amount, withSound, ...microphoneWords] = value.trim().split(/\s+/);
    const microphone = microphoneWords.join(' ');
    if (word === 'record') {
      const before = cpuSeconds(pid);
      const started = await ok('record_screen', { action: 'start', source: 'display', countdown: 0, duration: Number(amount),
        computer_audio: withSound === 'audio', ...(microphone ? { microphone } : {}) });
      assert.ok(started.job_id, JSON.stringify(started));
      await finished(started.job_id);
      const spent = cpuSeconds(pid) - before;
      const probe = String(run('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-count_packets', '-show_entries',
        'stream=width,height,r_frame_rate,nb_read_packets', '-of', 'csv=p=0', newestMovie()])).trim().split(',');
      const [num, den] = probe[2].split('/').map(Number);
      process.stdout.write(`recorded ${probe[0]} ${probe[1]} ${num / (den || 1)} ${probe[3]} ${spent}\n`);
    } else if (word === 'status') {
      let last = '';
      for (let i = 0; i < Number(amount); ++i) {
        const result = await call('get_status', { screen: true });
        assert.equal(result.isError, false, text(result));
        last = text(result);
      }
      const screen = JSON.parse(last).screen_recording ?? {};
      const count = (list) => (Array.isArray(list) ? list.length : 0);
      process.stdout.write(`statused ${last.length} ${count(screen.displays)} ${count(screen.windows)} ` +
        `${count(screen.microphones)}\n`);
    }
  }
});
