// Quitting and relaunching the application of a sandbox between client sessions: SIGTERM to the
// application the helper started (or SIGKILL, a crash) and the milliseconds until its process is
// gone, and one session up to its quit (the sandbox's folders stay for the next one).
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { clientSession } from './session.mjs';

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
