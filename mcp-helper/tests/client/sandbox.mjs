// One temporary world for a run of the real application through its helper: private XDG
// folders, a stand-in bundle whose "orvik" notes its process id (so the run can end it) and
// starts the real one, and the environment the helper is started with. `appLog`, when given,
// collects the application's standard error. `ownHome` makes the sandbox the home folder too (the
// Trash and "~" of the answers are the run's own), `locale` runs the application under that
// locale, and `media` makes a folder for the run's media files. The application's temporary
// folder lies in the sandbox too.
// The folder goes when the process ends, however it ends (see removeOnExit).
import { chmodSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { constants, tmpdir } from 'node:os';
import { basename, dirname, join, resolve } from 'node:path';

// Folders to remove when the process ends, each with the application that may still write into it.
const owned = new Map();

// The application the stand-in bundle started, if it still runs: its pid file names it, and its
// program must be `app` (a pid of a long-gone run may since name another program).
function endApplication({ pidFile, app }) {
  if (!pidFile || !app) return;
  let pid;
  try { pid = Number(readFileSync(pidFile, 'utf8').trim()); } catch { return; }
  try { if (!pid || readlinkSync(`/proc/${pid}/exe`) !== realpathSync(app)) return; } catch { return; }
  try { process.kill(pid, 'SIGKILL'); } catch { return; }
  const pause = new Int32Array(new SharedArrayBuffer(4));
  for (let i = 0; i < 100; ++i) {
    try { process.kill(pid, 0); } catch { return; }
    Atomics.wait(pause, 0, 0, 20);
  }
}

function removeOwned() {
  for (const [folder, running] of owned) {
    endApplication(running);
    try { rmSync(folder, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 }); } catch {}
  }
  owned.clear();
}

// Removes `folder` when the process exits: also when a check fails before a session could clear
// it, on process.exit, and on SIGINT, SIGTERM or SIGHUP (the process then exits as that signal
// would have ended it). `app` and `pidFile` name an application to end first, which would
// otherwise write into the folder again. A session that clears the folder itself leaves nothing.
export function removeOnExit(folder, { app, pidFile } = {}) {
  if (owned.size === 0) {
    process.on('exit', removeOwned);
    for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP'])
      process.once(signal, () => process.exit(128 + constants.signals[signal]));
  }
  owned.set(folder, { app, pidFile });
}

export function makeSandbox(app, prefix, { logsApp = false, ownHome = false, locale, media = false } = {}) {
  const folder = mkdtempSync(join(tmpdir(), prefix));
  const pidFile = join(folder, 'orvik.pid');
  removeOnExit(folder, { app, pidFile });
  const xdg = (name) => { const path = join(folder, name); mkdirSync(path, { recursive: true, mode: 0o700 }); return path; };
  const bundle = xdg('bundle');
  const appLog = logsApp ? join(folder, 'orvik.log') : undefined;
  const redirect = appLog ? ` 2>>'${appLog}'` : '';
  writeFileSync(join(bundle, 'orvik'), `#!/bin/sh\necho $$ > '${pidFile}'\nexec '${app}' "$@"${redirect}\n`);
  chmodSync(join(bundle, 'orvik'), 0o755);
  const env = {
    PATH: process.env.PATH ?? '/usr/bin:/bin',
    HOME: process.env.HOME ?? folder,
    QT_QPA_PLATFORM: 'offscreen',
    XDG_RUNTIME_DIR: xdg('run'),
    XDG_CONFIG_HOME: xdg('config'),
    XDG_DATA_HOME: xdg('data'),
    XDG_STATE_HOME: xdg('state'),
    XDG_CACHE_HOME: xdg('cache'),
    // The application's temporary folder: what it leaves there on purpose (the auditions of a
    // finished inspection) goes with the sandbox.
    TMPDIR: xdg('tmp'),
    TAVLEN_MCP_APP: bundle,
    TAVLEN_MCP_PROVIDERS: join(folder, 'providers.json'),
    TAVLEN_STALL_LOG: '0',
  };
  if (ownHome) env.HOME = folder;
  if (locale) env.LC_ALL = locale;
  const sanitizerLog = sanitizerLogPlace(folder);
  Object.assign(env, sanitizerEnvironment(sanitizerLog));
  return { folder, xdg, pidFile, appLog, env, sanitizerLog, media: media ? xdg('media') : undefined };
}

// Whether process `pid` still runs. One that has ended is not running, also while it waits as a
// zombie for whoever reaps it: an orphan's reaper (init) may take a second or two to come.
export function running(pid) {
  let stat;
  try { stat = readFileSync(`/proc/${pid}/stat`, 'utf8'); } catch { return false; }
  const state = stat.slice(stat.lastIndexOf(')') + 2).split(' ')[0];
  return state !== 'Z' && state !== 'X';
}

// The memory in MB of the application whose process id `pidFile` holds, from /proc/<pid>/status:
// `resident` (VmRSS, what the system counts) and `anonymous` (RssAnon and RssShmem: what the
// application allocated itself, without the pages of its libraries and fonts, which the kernel
// drops under load and reads in again as they are touched).
export function memoryMB(pidFile) {
  const pid = Number(readFileSync(pidFile, 'utf8').trim());
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const kB = (key) => {
    const match = new RegExp(`^${key}:\\s+(\\d+) kB$`, 'm').exec(status);
    if (!match) throw new Error(`no ${key} for process ${pid}`);
    return Number(match[1]);
  };
  return { resident: kB('VmRSS') / 1024, anonymous: (kB('RssAnon') + kB('RssShmem')) / 1024 };
}
export const residentMB = (pidFile) => memoryMB(pidFile).resident;

// In a build with the sanitizers, the helper and the application keep the run's settings (the
// leak suppressions among them), and whatever either reports is written to files of this
// sandbox's own name, which sanitizerReports reads: their standard error is not always kept, and
// a report on it would be lost. A run that collects its reports in a folder of its own (its
// log_path) gets them there too, beside every other process's; otherwise they are kept in the
// sandbox (`sanitizer.<pid>`). A build without the sanitizers reads none of this.
function sanitizerLogPlace(folder) {
  const given = lastLogPath(process.env.ASAN_OPTIONS) ?? lastLogPath(process.env.UBSAN_OPTIONS);
  if (!given || given === 'stderr' || given === 'stdout') return { folder, prefix: 'sanitizer' };
  const path = resolve(given);
  return { folder: dirname(path), prefix: `${basename(path)}.${basename(folder)}` };
}

// The log_path an option string names, the last one winning as with the sanitizers themselves.
function lastLogPath(options) {
  let path;
  for (const [, value] of (options ?? '').matchAll(/(?:^|[:,\s])log_path=([^:,\s]+)/g)) path = value;
  return path;
}

function sanitizerEnvironment({ folder, prefix }) {
  const log = `log_path=${join(folder, prefix)}`;
  const withLog = (given) => (given ? `${given}:${log}` : log);
  const env = { ASAN_OPTIONS: withLog(process.env.ASAN_OPTIONS), UBSAN_OPTIONS: withLog(process.env.UBSAN_OPTIONS) };
  if (process.env.LSAN_OPTIONS) env.LSAN_OPTIONS = process.env.LSAN_OPTIONS;
  return env;
}

// The reports of the sanitizers that the sandbox's processes wrote so far, one after another;
// '' when none. A file may hold only the list of leak suppressions used, which reports nothing.
export function sanitizerReports({ sanitizerLog }) {
  if (!sanitizerLog) return '';
  const { folder, prefix } = sanitizerLog;
  let names = [];
  try { names = readdirSync(folder).filter((name) => name.startsWith(`${prefix}.`)).sort(); } catch { return ''; }
  return names
    .map((name) => ({ name, text: readFileSync(join(folder, name), 'utf8') }))
    .filter(({ text }) => /ERROR: \w+Sanitizer|runtime error:/.test(text))
    .map(({ name, text }) => `${name}:\n${text}`)
    .join('\n');
}
