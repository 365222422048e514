// The client side of the sync_voiceover benchmark (bench/ai_sync_voiceover.cpp): makes the
// narrated project of the sync test in a sandbox through the official MCP SDK client → orvik-mcp →
// the application, then answers the benchmark line by line on its standard input and output.
// It first writes "ready" and the raw 16 kHz files of the three new narrations (for the
// benchmark's own pocketsphinx_continuous runs); then each "sync" runs one three-paragraph
// sync_voiceover with cues to done and writes "synced", then undoes it and writes "ready".
// End of input ends it.
// Usage: node syncbench.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { createInterface } from 'node:readline';
import { join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, clipsAdded } from './session.mjs';
import { buildNarrationProject, syncArguments } from './narrationproject.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node syncbench.mjs /path/to/orvik-mcp /path/to/orvik');
const sandbox = makeSandbox(app, 'orvik-sync-voiceover-bench-', { ownHome: true, media: true });
const { media } = sandbox;
const made = buildNarrationProject(media);
const lines = createInterface({ input: process.stdin })[Symbol.asyncIterator]();
const { call, ok, finished, run: runChecks } = clientSession(helper, sandbox, 'orvik-sync-voiceover-bench');

await runChecks(async () => {
  await ok('open_folder', { path: media });
  await ok('new_project', { name: 'Narrated' });
  for (const batch of made.clips) await clipsAdded(call, { clips: batch });
  const ids = made.idsFrom(await ok('get_timeline'));
  const title = await ok('set_text', { text: 'Morning', start: made.title.start, duration: made.title.duration });
  const shape = await ok('set_shape', { kind: 'circle', x: 0.85, y: 0.2, width: 0.08, color: '#00FF00',
    start: made.shape.start, duration: made.shape.duration });
  const cues = (await ok('get_subtitles')).original.lines;
  const cueIDs = made.bounds.slice(0, 3).map((from, p) =>
    cues.filter((c) => c.start >= from - 1e-6 && c.end <= made.bounds[p + 1] + 1e-6).map((c) => c.id));
  const args = syncArguments(made.bounds, ids, made.fits, { title: title.text_id, shape: shape.id, cues: cueIDs });
  process.stdout.write(`ready ${made.narrations.map((n) => join(media, `${n.name}.raw`)).join(' ')}\n`);
  for (;;) {
    const { value, done } = await lines.next();
    if (done) break;
    if (value.trim() !== 'sync') continue;
    const started = await ok('sync_voiceover', args);
    const job = await finished(started.job_id);
    assert.equal(job.applied, true, JSON.stringify(job));
    process.stdout.write('synced\n');
    assert.equal((await ok('undo', { steps: 1 })).undone_steps, 1);
    process.stdout.write('ready\n');
  }
});
