// One temporary world for a run of the real application through its helper: private XDG
// folders, a stand-in bundle whose "orvik" notes its process id (so the run can end it) and
// starts the real one, and the environment the helper is started with. `appLog`, when given,
// collects the application's standard error. `ownHome` makes the sandbox the home folder too (the
// Trash and "~" of the answers are the run's own), `locale` runs the application under that
// locale, and `media` makes a folder for the run's media files.
import { chmodSync, mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export function makeSandbox(app, prefix, { logsApp = false, ownHome = false, locale, media = false } = {}) {
  const folder = mkdtempSync(join(tmpdir(), prefix));
  const xdg = (name) => { const path = join(folder, name); mkdirSync(path, { recursive: true, mode: 0o700 }); return path; };
  const bundle = xdg('bundle');
  const pidFile = join(folder, 'orvik.pid');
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
    TAVLEN_MCP_APP: bundle,
    TAVLEN_MCP_PROVIDERS: join(folder, 'providers.json'),
    TAVLEN_STALL_LOG: '0',
  };
  if (ownHome) env.HOME = folder;
  if (locale) env.LC_ALL = locale;
  return { folder, xdg, pidFile, appLog, env, media: media ? xdg('media') : undefined };
}
