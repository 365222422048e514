// Quitting and relaunching the application of a sandbox between client sessions: SIGTERM to the
// application the helper started (or SIGKILL, a crash) and the milliseconds until its process is
// gone, and one session up to its quit (the sandbox's folders stay for the next one); the rows of
// such a test run one after another, and a paid call asked and then confirmed.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { clientSession, payload } from './session.mjs';

export async function quitApplication(sandbox, signal = 'SIGTERM') {
  const pid = Number(readFileSync(sandbox.pidFile, 'utf8').trim());
  const started = Date.now();
  process.kill(pid, signal);
  for (;;) {
    try { process.kill(pid, 0); } catch { return Date.now() - started; }
    if (Date.now() - started > 30000) return Infinity;
    await sleep(20);
  }
}

export async function sessionOf(helper, sandbox, name, checks) {
  const s = clientSession(helper, { ...sandbox, folder: undefined, pidFile: undefined }, name);
  await s.run(() => checks(s));
}

// The end of a test of quits: the stand-in stopped, an application still running killed, the
// sandbox cleared.
export function endQuitting(sandbox, standIn) {
  standIn.kill('SIGTERM');
  if (existsSync(sandbox.pidFile)) {
    try { process.kill(Number(readFileSync(sandbox.pidFile, 'utf8').trim()), 'SIGKILL'); } catch { /* gone */ }
  }
  rmSync(sandbox.folder, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
}

// A paid call in ask mode: with reasons to ask, the question, then the start with the user's
// token; without (no approval reasons), the start at once.
export async function confirmed(s, tool, args) {
  const asked = payload(await s.call(tool, args));
  if (asked?.status === 'started' && asked.approval_reasons?.length === 0) return asked;
  assert.equal(asked?.status, 'needs_confirmation', JSON.stringify(asked));
  const started = payload(await s.call(tool, { ...args, confirm_token: asked.confirm_token }));
  assert.equal(started?.status, 'started', JSON.stringify(started));
  return started;
}

// The rows whose names hold `only` (all without it), one after another, each failure named by
// its row with the application's log tail; then `after`, and the end of it all.
export async function runRows(rows, { only, sandbox, standIn, after = () => {}, passed }) {
  try {
    for (const row of rows.filter((c) => !only || c.name.includes(only))) {
      try {
        await row.run();
      } catch (error) {
        error.message = `${row.name}: ${error.message}`;
        throw error;
      }
      console.log(`ok: ${row.name}`);
    }
    await after();
    console.log(passed);
  } catch (error) {
    if (existsSync(sandbox.appLog)) console.error(readFileSync(sandbox.appLog, 'utf8').slice(-6000));
    throw error;
  } finally {
    endQuitting(sandbox, standIn);
  }
}
