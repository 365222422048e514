// An export whose ffmpeg fails, as an agent meets it through the official MCP SDK client →
// orvik-mcp → the running application: the job's message is ffmpeg's own last lines, where the same
// project exported a moment before. The ffmpeg the application finds is a stand-in that runs the
// real one and fails the encode of an export while a marker file exists. (A starting engine is met
// in startingengine.mjs, where the test holds it back.)
// Usage: node exportfailure.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { chmodSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, clipsAdded, engineSettled, ffmpeg, payload, run, text } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node exportfailure.mjs /path/to/orvik-mcp /path/to/orvik');

const sandbox = makeSandbox(app, 'orvik-export-failure-sdk-', { media: true });
const { folder, env, media } = sandbox;
const realFFmpeg = String(run('sh', ['-c', 'command -v ffmpeg'])).trim();
const failing = join(folder, 'fail-exports');
const standIn = join(folder, 'ffmpeg');
writeFileSync(standIn, `#!/bin/sh
case "$*" in *export-output*)
  if [ -e '${failing}' ]; then
    echo 'Error initializing complex filters.' >&2
    echo 'Unable to parse option value "inf" as duration' >&2
    exit 1
  fi;;
esac
exec '${realFFmpeg}' "$@"
`);
chmodSync(standIn, 0o755);
env.TAVLEN_FFMPEG = standIn;
ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=320x240:rate=24:duration=2', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=2',
  '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest', join(media, 'movie.mp4'));

const { call, ok, ended, run: runChecks } = clientSession(helper, sandbox, 'orvik-export-failure-test');

await runChecks(async () => {
  await ok('open_folder', { path: media });
  await ok('new_project', { name: 'Engine' });
  await clipsAdded(call, { clips: [{ file: 'movie.mp4' }] });

  // ffmpeg works: the project exports.
  // The engine may still be being found when the application has just started.
  const first = await engineSettled(call, 'export_video', { name: 'Working' });
  assert.equal(first.isError, false, text(first));
  const job = payload(first);
  assert.equal((await ended(job.job_id)).status, 'done');

  // ffmpeg fails: the job says so in ffmpeg's own lines.
  writeFileSync(failing, '');
  const broken = await ok('export_video', { name: 'Broken' });
  const failed = await ended(broken.job_id);
  rmSync(failing);
  assert.equal(failed.status, 'failed', JSON.stringify(failed));
  assert.equal(failed.message, 'Error initializing complex filters.\nUnable to parse option value "inf" as duration');
  // Its detail is the timer report and the settings, as for any job that ended.
  assert.equal(failed.ffmpeg_error_output, undefined, JSON.stringify(failed));
  assert.equal(failed.phase, 'finished', JSON.stringify(failed));
  assert.ok(failed.export_settings, JSON.stringify(failed));
  console.log('an export whose ffmpeg fails, through orvik-mcp: all checks passed');
});
