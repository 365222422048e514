// What stands at the bridge socket's short name in /tmp, through the official MCP SDK client →
// orvik-mcp → the real application of a data folder too deep for the socket: a file, a link that
// leads nowhere, a link to another folder's live socket, another user's socket (stale or live) or
// this user's stale one. The client is told in words what holds the name and what to do, at once
// and without a launch that could not help; the helper never talks through a link; the running
// application says once in its log that the name is taken and listens as soon as the entry is
// gone. This user's own stale socket is simply replaced. And a running Orvik whose socket entry a
// cleaner of /tmp removes, or replaces by a stale socket, listens there again by itself: the
// next call is answered by the same Orvik within seconds.
// Usage: node socketname.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, lchownSync, lstatSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { makeSandbox, removeOnExit, running } from './sandbox.mjs';
import { clientSession, payload, text } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node socketname.mjs /path/to/orvik-mcp /path/to/orvik');
const root = process.getuid() === 0;
const nobody = 65534;
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// A data folder so deep that the socket's path is longer than the 104 bytes an address holds.
const sandbox = makeSandbox(app, 'orvik-socket-name-', { logsApp: true });
const data = join(sandbox.folder, `data-${'d'.repeat(80)}`);
mkdirSync(data, { recursive: true, mode: 0o700 });
sandbox.env.XDG_DATA_HOME = data;
delete sandbox.env.XDG_RUNTIME_DIR;
const longPath = join(data, 'com.tavlen.Tavlen', 'mcp.sock');
assert.ok(Buffer.byteLength(longPath) >= 104);

// The short name both ends compute: /tmp/tavlen-mcp-<uid>-<64-bit FNV-1a of the long path>.sock.
function fnv1a64(text) {
  let hash = 14695981039346656037n;
  for (const byte of Buffer.from(text, 'utf8')) hash = ((hash ^ BigInt(byte)) * 1099511628211n) & 0xffffffffffffffffn;
  return hash;
}
const name = `/tmp/tavlen-mcp-${process.getuid()}-${fnv1a64(longPath)}.sock`;
const clear = () => rmSync(name, { force: true, recursive: true });
clear();
process.on('exit', clear);

// Another folder of this user, with a live socket that answers every request as a bridge would,
// for a project of its own: a helper that reaches it works on the wrong folder's projects.
const elsewhere = mkdtempSync(join(tmpdir(), 'orvik-socket-name-other-'));
removeOnExit(elsewhere);
const otherSocket = join(elsewhere, 'mcp.sock');
let reachedElsewhere = 0;
const other = createServer((connection) => {
  reachedElsewhere++;
  let line = '';
  connection.on('data', (chunk) => {
    line += chunk;
    if (!line.includes('\n')) return;
    const { id } = JSON.parse(line.slice(0, line.indexOf('\n')));
    const result = { content: [{ type: 'text', text: JSON.stringify({ projects: [{ name: 'Elsewhere' }] }) }], isError: false };
    connection.end(`${JSON.stringify({ bridge: 1, id, result })}\n`);
  });
  connection.on('error', () => {});
});
await new Promise((done) => other.listen(otherSocket, done));

// A socket file that nothing serves any more: its listener was killed, as a crash leaves it.
function staleSocket(path) {
  const made = spawnSync(process.execPath, ['-e',
    `require('net').createServer().listen(${JSON.stringify(path)}, () => process.kill(process.pid, 'SIGKILL'))`]);
  assert.ok(lstatSync(path).isSocket(), `no stale socket at ${path}: ${made.stderr}`);
}

// A listener run as another user, answering every request as a bridge would.
let foreignListener;
async function foreignLiveSocket(path) {
  const script = `require('net').createServer((c) => c.on('data', () => c.end('{"bridge":1,"id":"","result":{"content":[],"isError":false}}\\n')))
    .listen(${JSON.stringify(path)}, () => { require('fs').chmodSync(${JSON.stringify(path)}, 0o777); console.log('ready'); })`;
  foreignListener = spawn(process.execPath, ['-e', script], { uid: nobody, gid: nobody, stdio: ['ignore', 'pipe', 'inherit'] });
  await new Promise((done, failed) => {
    foreignListener.stdout.once('data', done);
    foreignListener.once('exit', (code) => failed(new Error(`the listener of another user ended (${code})`)));
  });
}
// Ends a process this test started and waits until it has gone: SIGTERM first when it is given
// `graceMs` to quit in, else SIGKILL at once.
async function end(child, graceMs = 0) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const ended = new Promise((done) => child.once('exit', done));
  child.kill(graceMs > 0 ? 'SIGTERM' : 'SIGKILL');
  const killing = graceMs > 0 ? setTimeout(() => child.kill('SIGKILL'), graceMs) : undefined;
  await ended;
  clearTimeout(killing);
}
async function endForeignListener() {
  const listener = foreignListener;
  foreignListener = undefined;
  await end(listener);
}

const taken = (what) => `Orvik cannot be reached: the name of its socket, ${name}, is taken by ${what}, so nothing was `
  + 'sent. Ask the user to remove that entry; Orvik starts listening there within a few seconds once the name is free '
  + '(ask them to open Orvik if it is not running).';
const foreign = 'Orvik is not running as this user: a process of another user holds its socket, so nothing was sent. '
  + 'Ask the user to quit that process and open Orvik.';

const rows = [
  { what: 'a file', make: () => writeFileSync(name, 'not a socket\n'), answer: taken('a file') },
  { what: 'a link that leads nowhere', make: () => symlinkSync(join(elsewhere, 'gone.sock'), name),
    answer: taken(`a link to ${join(elsewhere, 'gone.sock')} that leads nowhere, which is not followed`) },
  { what: "a link to another folder's live socket", make: () => symlinkSync(otherSocket, name),
    answer: taken(`a link to ${otherSocket}, which is not followed`) },
  { what: "another user's stale socket", needsRoot: true,
    make: () => { staleSocket(name); lchownSync(name, nobody, nobody); },
    answer: taken('a socket of another user that nothing listens on') },
  { what: "another user's live socket", needsRoot: true, make: () => foreignLiveSocket(name), answer: foreign,
    free: endForeignListener },
  // Nothing to say: the helper starts Orvik, which replaces the file.
  { what: "this user's stale socket", make: () => staleSocket(name), launched: true },
];

const appLog = () => (existsSync(sandbox.appLog) ? readFileSync(sandbox.appLog, 'utf8') : '');
const pidNow = () => (existsSync(sandbox.pidFile) ? Number(readFileSync(sandbox.pidFile, 'utf8').trim()) : undefined);
const startedNote = (result) => (result.content ?? []).some((item) => item.type === 'text' && item.text.startsWith('Note: Orvik was not running'));
const lines = (log, part) => log.split('\n').filter((line) => line.startsWith('Tavlen AI bridge: ') && line.includes(part));

// Starts the folder's application as a person would, and waits until its bridge has met the name.
// The row ends it, whatever a failed check left the pid file naming.
let started;
async function startApplication(logFrom) {
  started = spawn(join(sandbox.folder, 'bundle', 'orvik'), [], { env: sandbox.env, stdio: 'ignore' });
  started.on('error', () => {});
  for (let look = 0; look < 600; look++) {
    if (lines(appLog().slice(logFrom), name).length > 0) return;
    await sleep(100);
  }
  assert.fail(`the application never tried ${name}:\n${appLog().slice(logFrom)}`);
}
async function endApplication() {
  const application = started;
  started = undefined;
  await end(application, 10000);
}
process.on('exit', () => started?.kill('SIGKILL'));

for (const row of rows) {
  if (row.needsRoot && !root) {
    console.log(`skipped - ${row.what}: only root can make a file of another user (chown to ${nobody})`);
    continue;
  }
  clear();
  rmSync(sandbox.pidFile, { force: true });
  reachedElsewhere = 0;
  await row.make();
  const logFrom = appLog().length;
  const session = clientSession(helper, { ...sandbox, folder: undefined }, 'orvik-socket-name-test');
  try {
    await checkRow(row, session, logFrom);
  } finally {
    await endForeignListener();
    await endApplication();
  }
}
other.close();
await checkLostEntry();
console.log('what stands at the socket name: all checks passed');

// The helper finds nothing listening at the name and launches a second Orvik, which hands over
// to the running one and ends; the running one, which looks at its name every few seconds,
// listens there again, and the helper's call reaches it long before its wait for a launch ends.
// The answer names the folder opened before the entry went: it came from the same process.
async function checkLostEntry() {
  clear();
  rmSync(sandbox.pidFile, { force: true });
  const kept = join(sandbox.folder, 'kept');
  mkdirSync(kept, { recursive: true });
  const session = clientSession(helper, { ...sandbox, folder: undefined }, 'orvik-socket-lost-test');
  await session.run(async () => {
    assert.equal((await session.call('open_folder', { path: kept })).isError, false);
    const pid = pidNow();
    assert.ok(running(pid), 'the helper started no Orvik');
    const rows = [
      { what: 'removed by a cleaner', spoil: clear },
      { what: 'replaced by a stale socket', spoil: () => { clear(); staleSocket(name); } },
    ];
    for (const row of rows) {
      const logFrom = appLog().length;
      row.spoil();
      const asked = Date.now();
      const status = await session.call('get_status');
      const took = Date.now() - asked;
      assert.equal(status.isError, false, `${row.what}: ${text(status)}`);
      assert.ok(payload(status)?.folders?.includes(kept), `${row.what}: another Orvik answered: ${text(status)}`);
      assert.ok(running(pid), `${row.what}: the running Orvik ended`);
      // The second Orvik, if the helper launched one, handed over and is gone.
      const second = pidNow();
      for (let look = 0; look < 300 && second !== pid && running(second); look++) await sleep(100);
      assert.ok(second === pid || !running(second), `${row.what}: a second Orvik stays`);
      writeFileSync(sandbox.pidFile, `${pid}\n`);
      const log = appLog().slice(logFrom);
      assert.equal(lines(log, `${name} was removed or replaced; listening there again`).length, 1, `${row.what}:\n${log}`);
      console.log(`ok - a running Orvik's socket ${row.what}: the same Orvik answers after ${took} ms`);
    }
  });
}

async function checkRow(row, session, logFrom) {
  await session.run(async () => {
    if (row.launched) {
      // The helper finds nothing that listens, starts Orvik, and Orvik takes the name.
      const status = await session.call('get_status');
      assert.equal(status.isError, false, `${row.what}: ${text(status)}`);
      assert.ok(startedNote(status), `${row.what}: ${text(status)}`);
      assert.ok(lstatSync(name).isSocket() && lstatSync(name).uid === process.getuid(), `${row.what}: the name is Orvik's now`);
      console.log(`ok - ${row.what}: replaced, and the started Orvik answers`);
      return;
    }
    await startApplication(logFrom);
    const pid = pidNow();
    const refused = await session.call('get_status');
    assert.equal(refused.isError, true, `${row.what}: ${text(refused)}`);
    assert.equal(text(refused), row.answer, row.what);
    assert.equal(reachedElsewhere, 0, `${row.what}: the helper talked to another folder's socket`);
    assert.equal(pidNow(), pid, `${row.what}: the helper started another Orvik`);

    // The entry goes; the running Orvik takes the name on its next try, by itself, and answers.
    await row.free?.();
    clear();
    const isSocket = () => { try { return lstatSync(name).isSocket(); } catch { return false; } };
    for (let look = 0; look < 200 && !isSocket(); look++) await sleep(100);
    assert.ok(isSocket(), `${row.what}: Orvik never listened once the name was free:\n${appLog().slice(logFrom)}`);
    const status = await session.call('get_status');
    assert.equal(status.isError, false, `${row.what}: ${text(status)}`);
    assert.ok(!startedNote(status), `${row.what}: ${text(status)}`);
    assert.ok(Array.isArray(payload(status)?.projects), `${row.what}: ${text(status)}`);
    assert.equal(pidNow(), pid, `${row.what}: the answer came from another Orvik`);
    const log = appLog().slice(logFrom);
    assert.equal(lines(log, 'is taken by').length + lines(log, 'already listening').length, 1,
      `${row.what}: the reason is logged once, however often the bridge tries again:\n${log}`);
    assert.equal(lines(log, `listening on ${name}`).length, 1, `${row.what}:\n${log}`);
    console.log(`ok - ${row.what}: told in words, and Orvik listens once the name is free`);
  });
}
