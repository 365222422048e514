// The client side of the import benchmark (bench/media_import_reads.cpp): opens a project in a
// sandbox through the official MCP SDK client → orvik-mcp → the application, then answers the
// benchmark line by line on its standard input and output. It first writes "ready <the
// application's process id>"; then
//   "import <folder> <file>..." opens the folder and adds the files to the main track in one
//     add_clips, and writes "added <timeline seconds>";
//   "edit" puts a 1 s crossfade after the first clip and a title over the first 3 s, and writes
//     "edited <timeline seconds>";
//   "export" runs one export_video of the timeline (quick review) to done and writes
//     "exported <path>" (with ORVIK_BENCH_IMPORT_SHOW set, the finished job goes to standard error);
//     "export final" does the same with the default (final) export.
// End of input ends it.
// Usage: node importbench.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, clipsAdded } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node importbench.mjs /path/to/orvik-mcp /path/to/orvik');
const sandbox = makeSandbox(app, 'orvik-import-bench-', { media: true });
const lines = createInterface({ input: process.stdin })[Symbol.asyncIterator]();
const { call, ok, patient, finished, run: runChecks } = clientSession(helper, sandbox, 'orvik-import-bench');

await runChecks(async () => {
  await ok('open_folder', { path: sandbox.media });
  await ok('new_project', { name: 'Import' });
  const pid = Number(readFileSync(sandbox.pidFile, 'utf8').trim());
  process.stdout.write(`ready ${pid}\n`);
  let exports = 0;
  for (;;) {
    const { value, done } = await lines.next();
    if (done) break;
    const [word, ...rest] = value.trim().split(/\s+/);
    if (word === 'import') {
      const [folder, ...files] = rest;
      await ok('open_folder', { path: folder });
      const added = await clipsAdded(call, { clips: files.map((file) => ({ file })) });
      process.stdout.write(`added ${added.timeline_duration}\n`);
    } else if (word === 'edit') {
      const timeline = await ok('get_timeline');
      const first = timeline.tracks.find((track) => track.track === 'V1')?.clips?.[0];
      assert.ok(first, JSON.stringify(timeline).slice(0, 500));
      await ok('set_transition', { type: 'crossFade', after_clip_id: first.id, duration: 1 });
      await ok('set_text', { text: 'Orvik', start: 0, duration: 3 });
      const edited = await ok('get_timeline');
      process.stdout.write(`edited ${edited.duration}\n`);
    } else if (word === 'export') {
      const final = rest[0] === 'final';
      const started = await patient.ok('export_video', final ? { name: `Final ${++exports}` }
                                                     : { preset: 'quick_review', name: `Bench ${++exports}` });
      const job = await finished(started.job_id);
      if (process.env.ORVIK_BENCH_IMPORT_SHOW) console.error(JSON.stringify(job));
      process.stdout.write(`exported ${job.path}\n`);
    }
  }
});
