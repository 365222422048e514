// Several calls at once while Orvik is not running, through the official MCP SDK client →
// orvik-mcp → the real application: every call starts Orvik and waits on its own, and each answer
// begins with the relaunch note. Of the launches made at one moment the first serves and the
// others hand over to it and end, so one Orvik stays, and a later call reaches it without a note.
// Usage: node launches.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { chmodSync, existsSync, readFileSync, readlinkSync, realpathSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { makeSandbox, running } from './sandbox.mjs';
import { clientSession, payload } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node launches.mjs /path/to/orvik-mcp /path/to/orvik');
const calls = 4;
const sandbox = makeSandbox(app, 'orvik-launches-', { logsApp: true });
// The stand-in bundle notes every launch; the pid file names the one that stays.
const launches = join(sandbox.folder, 'launches');
writeFileSync(join(sandbox.folder, 'bundle', 'orvik'),
  `#!/bin/sh\necho $$ >> '${launches}'\nexec '${app}' "$@" 2>>'${sandbox.appLog}'\n`);
chmodSync(join(sandbox.folder, 'bundle', 'orvik'), 0o755);
const launched = () => (existsSync(launches) ? readFileSync(launches, 'utf8').trim().split('\n').map(Number) : []);
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const relaunchNote = (result) => (result.content ?? [])[0]?.text?.startsWith('Note: Orvik was not running') === true;

// Whatever a failed check leaves running of the launches ends with the test.
process.on('exit', () => {
  for (const pid of launched()) {
    try { if (readlinkSync(`/proc/${pid}/exe`) === realpathSync(app)) process.kill(pid, 'SIGKILL'); } catch {}
  }
});

const session = clientSession(helper, sandbox, 'orvik-launches-test');
await session.run(async () => {
  const answers = await Promise.all(Array.from({ length: calls }, () => session.call('get_status')));
  for (const [i, answer] of answers.entries()) {
    assert.equal(answer.isError, false, `call ${i}: ${JSON.stringify(answer)}`);
    assert.ok(relaunchNote(answer), `call ${i} carries no relaunch note: ${JSON.stringify(answer.content)}`);
    assert.ok(payload(answer)?.app_version, `call ${i}: ${JSON.stringify(answer.content)}`);
  }
  assert.equal(launched().length, calls, 'every call that found Orvik absent starts it');
  // The launches that handed over end; one Orvik stays.
  let staying = [];
  for (let look = 0; look < 200; look++) {
    staying = launched().filter(running);
    if (staying.length === 1) break;
    await sleep(100);
  }
  assert.equal(staying.length, 1, `Orvik processes still running: ${staying.join(', ')}`);
  writeFileSync(sandbox.pidFile, `${staying[0]}\n`);
  const later = await session.call('get_status');
  assert.equal(later.isError, false);
  assert.equal(relaunchNote(later), false, 'a call to the running Orvik notes a launch');
  assert.equal(launched().length, calls, 'a call to the running Orvik launched it again');
  assert.ok(running(staying[0]), 'the serving Orvik ended');
});
console.log(`launches: ${calls} calls at once, ${calls} launches, one Orvik stays: all checks passed`);
