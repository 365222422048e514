// Two data folders of one user, each so deep that the bridge socket cannot lie in it, each with
// its own application: the helper of each folder starts that folder's Orvik and sees only its
// projects, while the other folder's application runs on.
// Usage: node longfolders.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, payload, text } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node longfolders.mjs /path/to/orvik-mcp /path/to/orvik');

// Without a runtime folder the socket goes into the data folder, whose path here makes the
// socket's path far longer than the 104 bytes a socket address holds.
function longSandbox(prefix) {
  const sandbox = makeSandbox(app, prefix, { logsApp: true, media: true });
  const data = join(sandbox.folder, `data-${'d'.repeat(80)}`);
  mkdirSync(data, { recursive: true, mode: 0o700 });
  sandbox.env.XDG_DATA_HOME = data;
  delete sandbox.env.XDG_RUNTIME_DIR;
  assert.ok(Buffer.byteLength(join(data, 'com.tavlen.Tavlen', 'mcp.sock')) >= 104);
  return sandbox;
}

const first = longSandbox('orvik-long-folders-one-');
const second = longSandbox('orvik-long-folders-two-');
const pidOf = (sandbox) => Number(readFileSync(sandbox.pidFile, 'utf8').trim());
const alive = (pid) => { try { process.kill(pid, 0); return true; } catch { return false; } };
const startedNote = (result) => (result.content ?? []).some((item) => item.type === 'text' && item.text.startsWith('Note: Orvik was not running'));
const names = (status) => (status.projects ?? []).map((p) => p.name);

// Each folder's first call starts that folder's application and makes a project named for it.
async function startAndMake(session, sandbox, name) {
  const status = await session.call('get_status');
  assert.equal(status.isError, false, text(status));
  assert.ok(startedNote(status), `the helper of ${sandbox.folder} found an application already running: ${text(status)}`);
  assert.ok(existsSync(sandbox.pidFile), `the helper of ${sandbox.folder} started no application of its own`);
  assert.ok(!names(payload(status)).includes('Alpha') && !names(payload(status)).includes('Beta'), text(status));
  await session.ok('open_folder', { path: sandbox.media });
  const made = await session.ok('new_project', { name });
  assert.ok(made.created.startsWith(sandbox.media), JSON.stringify(made));
  return pidOf(sandbox);
}

const one = clientSession(helper, first, 'orvik-long-folders-one');
const two = clientSession(helper, second, 'orvik-long-folders-two');
await one.run(async () => {
  const firstApp = await startAndMake(one, first, 'Alpha');
  await two.run(async () => {
    const secondApp = await startAndMake(two, second, 'Beta');
    assert.notEqual(secondApp, firstApp);
    assert.ok(alive(firstApp) && alive(secondApp), 'both applications run side by side');
    assert.deepEqual(names(await two.ok('get_status')), ['Beta']);
    assert.deepEqual(names(await one.ok('get_status')), ['Alpha']);
  });
  // The second folder's application has quit; the first one's still answers, as before.
  const status = await one.call('get_status');
  assert.equal(status.isError, false, text(status));
  assert.ok(!startedNote(status), text(status));
  assert.deepEqual(names(payload(status)), ['Alpha']);
  assert.equal(pidOf(first), firstApp);
});
console.log('two long data folders: each helper reached its own application');
