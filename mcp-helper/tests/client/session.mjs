// The official MCP SDK client on orvik-mcp, which starts the real application in a sandbox
// (sandbox.mjs): readers of the answers, calls that expect an answer or a refusal, and one ending
// that shows what the helper and the application said when a check failed, stops the
// application and clears the sandbox. Every client test of the bridge is written on it.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { sanitizerReports } from './sandbox.mjs';

// How long an answer may take before the application counts as frozen. How fast it answers is
// for the benchmarks: on a loaded machine a busy application answers seconds late, a frozen one
// never.
export const FROZEN_MS = 30000;

// The answer's first text that is not a note.
export function text(result) {
  const items = (result.content ?? []).filter((item) => item.type === 'text' && !item.text.startsWith('Note: '));
  return items[0]?.text ?? '';
}
// That text read as JSON; nothing when it is not JSON.
export function payload(result) {
  try { return JSON.parse(text(result)); } catch { return undefined; }
}
export function images(result) {
  return (result.content ?? []).filter((item) => item.type === 'image');
}

// Runs a program and fails the check when it fails; its standard output (a Buffer unless the
// options name an encoding).
// Judges that use OpenMP (Tesseract, ImageMagick) run on one thread: their idle threads spin on
// a busy machine.
export function run(command, args, options = {}) {
  const env = options.env ?? { ...process.env, OMP_THREAD_LIMIT: '1' };
  const result = spawnSync(command, args, { maxBuffer: 1 << 28, ...options, env });
  assert.equal(result.status, 0, `${command} ${args.join(' ')}: ${String(result.stderr)}`);
  return result.stdout;
}
export function ffmpeg(...args) { return run('ffmpeg', ['-v', 'error', '-nostdin', '-y', ...args]); }

// The environment of a helper whose bridge the calling test runs itself (in `work`): the helper
// must never start an application of its own.
export function bridgeEnvironment(work) {
  return {
    PATH: process.env.PATH ?? '/usr/bin:/bin',
    HOME: process.env.HOME,
    XDG_RUNTIME_DIR: process.env.XDG_RUNTIME_DIR,
    TAVLEN_MCP_APP: `${work}/no-application-here`,
  };
}

// Whether an answer is a refusal that the application marks as worth another try: its details
// say "retryable": true (media still being read, the video engine still being found), or, where a
// refusal carries no details (export_video's), it says that the video engine is not ready yet.
export function retryable(result) {
  return result.isError === true &&
    (payload(result)?.retryable === true || /video engine is not ready yet/.test(text(result)));
}

// `call` made as an AI client makes it: after a retryable refusal it waits (the refusal's
// retry_after_ms, else half a second) and calls again, at most 40 times; the last answer,
// whatever it is. A refusal that is not retryable is answered at once.
export function patiently(call) {
  return async (tool, args = {}) => {
    for (let tries = 0; ; ++tries) {
      const result = await call(tool, args);
      if (!retryable(result) || tries >= 40) return result;
      if (tries === 0) console.error(`${tool}: a retryable refusal, asked again: ${text(result).slice(0, 200)}`);
      const after = Number(payload(result)?.retry_after_ms);
      await new Promise((resolve) => setTimeout(resolve, after > 0 && after <= 5000 ? after : 500));
    }
  };
}

// A call to a tool that needs the video engine, made patiently (above); its answer.
export async function engineSettled(call, tool, args) {
  return patiently(call)(tool, args);
}

// add_clips with `args`, made patiently (media still being read, an engine still starting); its
// answer, which must be a success.
export async function clipsAdded(call, args) {
  const result = await patiently(call)('add_clips', args);
  assert.equal(result.isError, false, text(result));
  return JSON.parse(text(result));
}

// A client named `name` on the helper, with the sandbox's environment (changes to `sandbox.env`
// made before `session.run` still count). A sandbox without a folder is a bridge that the
// calling test runs itself: nothing is stopped or cleared then.
export function clientSession(helper, sandbox, name) {
  let helperErrors = '';
  let transport;
  const client = new Client({ name, version: '1.0.0' });
  const call = (tool, args = {}) => client.callTool({ name: tool, arguments: args });
  // A success's JSON, and a refusal's text, of a call made by `through`.
  const answers = (through) => ({
    ok: async (tool, args = {}) => {
      const result = await through(tool, args);
      assert.equal(result.isError, false, `${tool}: ${text(result)}`);
      const body = payload(result);
      assert.ok(body !== undefined, `${tool} answered no JSON: ${text(result)}`);
      return body;
    },
    refused: async (tool, args = {}) => {
      const result = await through(tool, args);
      assert.equal(result.isError, true, `${tool} was not refused: ${text(result)}`);
      return text(result);
    },
  });
  const { ok, refused } = answers(call);
  // The same three made patiently, as an AI client calls a tool right after the application
  // started: while the video engine is still being found, or media still being read.
  const patientCall = patiently(call);
  const patient = { call: patientCall, ...answers(patientCall) };
  // The job once it has ended, however it ended.
  const ended = async (jobID) => {
    for (let look = 0; look < 20; look++) {
      const job = await ok('get_job', { job_id: jobID, wait_seconds: 30 });
      if (job.status !== 'running' && job.status !== 'queued') return job;
    }
    assert.fail(`${jobID} did not end`);
  };
  // The job once it has ended, which must be done.
  const finished = async (jobID) => {
    const job = await ended(jobID);
    assert.equal(job.status, 'done', JSON.stringify(job));
    return job;
  };
  // Stops the application the helper started and waits for it to go: until it has quit it may
  // still write (still conversions, autosave) into the sandbox being cleared.
  async function stopApplication() {
    if (!sandbox.pidFile || !existsSync(sandbox.pidFile)) return;
    const pid = Number(readFileSync(sandbox.pidFile, 'utf8').trim());
    try { process.kill(pid, 'SIGTERM'); } catch { return; }
    for (let i = 0; i < 200; ++i) {
      try { process.kill(pid, 0); } catch { return; }
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }
  // Connects, runs the checks, and ends as above whatever they did.
  async function runChecks(checks) {
    try {
      transport = new StdioClientTransport({ command: helper, env: sandbox.env, stderr: 'pipe' });
      transport.stderr?.on('data', (chunk) => { helperErrors += chunk; });
      await client.connect(transport);
      await checks();
    } catch (error) {
      console.error(helperErrors.slice(-8000));
      if (sandbox.appLog && existsSync(sandbox.appLog)) console.error(readFileSync(sandbox.appLog, 'utf8').slice(-8000));
      throw error;
    } finally {
      await client.close().catch(() => {});
      await stopApplication();
      // A report of the sanitizers fails the run, however the checks went.
      const reports = sanitizerReports(sandbox);
      if (sandbox.folder) rmSync(sandbox.folder, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
      if (reports) {
        console.error(reports.slice(-20000));
        throw new Error('the helper or the application reported a memory fault (above)');
      }
    }
  }
  return { client, call, ok, refused, patient, ended, finished, run: runChecks };
}
