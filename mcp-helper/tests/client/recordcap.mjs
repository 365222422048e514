// record_screen under a file-size limit (the application started under prlimit --fsize, as a
// shell's `ulimit -f` starts it), through the official MCP SDK client → orvik-mcp → the running
// application on an X server with a window manager and a private PulseAudio server whose sink
// plays a tone and whose microphone is a sine source. Under a limit smaller than the first
// one-second fragment of this screen (its keyframe alone is some 80 KB) nothing usable can be
// kept: the recording fails in words and leaves no file behind. Under 256 KB and 1 MB the
// recording ends in the system's words for a file past its limit, every file it leaves decodes without a word from ffmpeg and
// ffprobe lists its tracks, and a microphone asked for and not kept is named in the answer.
// Usage (under scripts/with-window-manager): node recordcap.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { chmodSync, existsSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { clientSession } from './session.mjs';
import { startPrivatePulse } from './privatepulse.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node recordcap.mjs /path/to/orvik-mcp /path/to/orvik');
assert.ok(process.env.DISPLAY, 'run under scripts/with-window-manager');
for (const tool of ['xterm', 'ffprobe', 'ffmpeg', 'pulseaudio', 'pactl', 'prlimit']) {
  if (spawnSync('sh', ['-c', `command -v ${tool}`]).status !== 0) {
    console.error(`${tool} is missing (scripts/install-deps installs it)`);
    process.exit(process.env.CI === 'true' ? 1 : 77);
  }
}
const children = [];
process.on('exit', () => { for (const child of children) try { child.kill('SIGKILL'); } catch {} });

// A clock in the xterm keeps the picture changing.
children.push(spawn('xterm', ['-geometry', '80x24+40+40', '-e', 'sh', '-c', 'while :; do date +%T.%N; sleep 0.05; done'],
  { stdio: 'ignore' }));

// What ffmpeg says decoding the whole file ('' when it decodes cleanly), and ffprobe's tracks.
const decodeWords = (file) => spawnSync('ffmpeg', ['-v', 'error', '-nostdin', '-i', file, '-f', 'null', '-'], { encoding: 'utf8' }).stderr;
const tracks = (file) => spawnSync('ffprobe', ['-v', 'error', '-show_entries', 'stream=codec_type', '-of', 'csv=p=0', file],
  { encoding: 'utf8' }).stdout.split('\n').filter(Boolean);

// Every file under `folder`, by its path inside it.
const filesUnder = (folder) => readdirSync(folder, { recursive: true, withFileTypes: true })
  .filter((entry) => entry.isFile()).map((entry) => join(entry.parentPath ?? entry.path, entry.name)).sort();

for (const { cap, kept } of [{ cap: 16 * 1024, kept: false }, { cap: 256 * 1024, kept: true }, { cap: 1024 * 1024, kept: true }]) {
  // The application under the limit; the helper stays outside it.
  const capped = `${process.env.TMPDIR ?? '/tmp'}/orvik-capped-${process.pid}-${cap}`;
  writeFileSync(capped, `#!/bin/sh\nexec prlimit --fsize=${cap} -- '${app}' "$@"\n`);
  chmodSync(capped, 0o755);
  process.on('exit', () => { try { spawnSync('rm', ['-f', capped]); } catch {} });
  const sandbox = makeSandbox(capped, 'orvik-recordcap-sdk-', { logsApp: true, ownHome: true, media: true });
  const { env, media } = sandbox;
  env.QT_QPA_PLATFORM = 'xcb';
  env.DISPLAY = process.env.DISPLAY;
  if (process.env.XAUTHORITY) env.XAUTHORITY = process.env.XAUTHORITY;
  const { server: pulse } = await startPrivatePulse(env, ['module-sine-source source_name=mic rate=48000 frequency=1000']);

  const { ok: call, ended, finished, run: runChecks } = clientSession(helper, sandbox, 'orvik-recordcap-test');
  await runChecks(async () => {
    await call('open_folder', { path: media });
    await call('new_project', { name: 'Capped' });
    const before = filesUnder(media);
    const started = await call('record_screen', { action: 'start', countdown: 0, source: 'display', duration: 6,
      microphone: 'Sine source', computer_audio: true });
    assert.equal(started.status, 'running', JSON.stringify(started));
    if (!kept) {
      const job = await ended(started.job_id);
      const said = `${cap} bytes: ${JSON.stringify(job)}`;
      assert.equal(job.status, 'failed', said);
      assert.match(job.message ?? '', /The recording has no usable video\./, said);
      assert.deepEqual(filesUnder(media), before, `${said}: the torn recording is left behind`);
      console.log(`${cap} bytes: ${job.message}`);
      return;
    }
    const done = await finished(started.job_id);
    const said = `${cap} bytes: ${JSON.stringify(done)}`;
    // A file-size limit is no full disk: the recording ends in the system's own words for it.
    assert.match(done.incomplete ?? '', /^File too large/, said);
    const movie = join(media, done.file);
    assert.ok(existsSync(movie), said);
    assert.equal(decodeWords(movie), '', `${said}: the movie ends in a torn fragment`);
    assert.deepEqual(tracks(movie), ['video', 'audio'], said);
    if (done.microphone_file) {
      const mic = join(media, done.microphone_file);
      assert.equal(decodeWords(mic), '', `${said}: the microphone file ends in a torn fragment`);
      assert.deepEqual(tracks(mic), ['audio'], said);
    } else {
      assert.match(done.incomplete, /The microphone/, `${said}: the missing microphone is not named`);
    }
    console.log(`${cap} bytes: ${done.duration} s, ${done.microphone_file ? 'with' : 'without'} the microphone: ${done.incomplete}`);
  });
  pulse.kill('SIGKILL');
}
process.exit(0);
