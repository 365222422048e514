// The client side of the project-opening benchmark (bench/project_open.cpp): drives the
// application in a sandbox through the official MCP SDK client → orvik-mcp, line by line on its
// standard input and output. It first writes "ready <the application's process id>"; then
//   "make <folder> <file>..." opens the folder, makes a project there holding the files on the
//     main track (one add_clips), saves and closes it, and writes "made <project file>";
//   "open <project file>" opens it, writes "opened <milliseconds of the open_project call>",
//     and leaves it open;
//   "close" closes what the last open opened and writes "closed".
// End of input ends it.
// Usage: node openbench.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, clipsAdded, payload, text } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node openbench.mjs /path/to/orvik-mcp /path/to/orvik');
const sandbox = makeSandbox(app, 'orvik-open-bench-');
const lines = createInterface({ input: process.stdin })[Symbol.asyncIterator]();
const { call, ok, run: runChecks } = clientSession(helper, sandbox, 'orvik-open-bench');

await runChecks(async () => {
  await ok('get_status');
  const pid = Number(readFileSync(sandbox.pidFile, 'utf8').trim());
  process.stdout.write(`ready ${pid}\n`);
  let opened;
  for (;;) {
    const { value, done } = await lines.next();
    if (done) break;
    const [word, ...rest] = value.trim().split(/\s+/);
    if (word === 'make') {
      const [folder, ...files] = rest;
      await ok('open_folder', { path: folder });
      const made = await ok('new_project', { name: 'Opening', folder });
      await clipsAdded(call, { project: made.project, clips: files.map((file) => ({ file: join(folder, file) })) });
      const saved = await ok('save_project', { project: made.project });
      await ok('close_project', { project: made.project });
      process.stdout.write(`made ${saved.saved}\n`);
    } else if (word === 'open') {
      const start = performance.now();
      const result = await call('open_project', { path: rest.join(' ') });
      const milliseconds = performance.now() - start;
      assert.equal(result.isError, false, text(result));
      opened = payload(result).project;
      process.stdout.write(`opened ${milliseconds}\n`);
    } else if (word === 'close') {
      await ok('close_project', { project: opened });
      process.stdout.write('closed\n');
    }
  }
});
