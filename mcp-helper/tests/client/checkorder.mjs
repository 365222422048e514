// Which check answers first, through the official MCP SDK client → orvik-mcp → the real
// application: a list over its tool's count is answered with its count only once the argument
// names and the project have passed. One row per call: what is sent and the answer's first words.
// Usage: node checkorder.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, text } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node checkorder.mjs /path/to/orvik-mcp /path/to/orvik');

const sandbox = makeSandbox(app, 'orvik-check-order-', { logsApp: true });
const session = clientSession(helper, sandbox, 'orvik-check-order');

const times = (count, entry) => Array.from({ length: count }, (_, i) => entry(i));
const texts = times(101, (i) => ({ text: `Title ${i}`, start: 0, duration: 1 }));
const shapes = times(101, () => ({ kind: 'blur', start: 0, duration: 1 }));
const clips = times(101, () => ({ clip_id: 'c1', volume_db: -6 }));
const added = times(201, () => ({ file: 'none.mp4' }));
const notOpen = 'Not done: no project p9 is open in Orvik (it was closed, or the id is wrong). Nothing was changed.';

await session.run(async () => {
  const { call, ok } = session;
  await ok('new_project', { name: 'Order' });

  const rows = [
    ['set_texts', { texts, bogus: 1 }, 'set_texts has no parameter "bogus", so nothing was done. Its parameters: project, texts.'],
    ['set_shapes', { shapes, bogus: 1 }, 'set_shapes has no parameter "bogus", so nothing was done. Its parameters: project, shapes.'],
    ['edit_clips', { clips, bogus: 1 }, 'edit_clips has no parameter "bogus", so nothing was done. Its parameters: clips, project.'],
    ['edit_clips', { clips: [...clips.slice(0, 100), { clip_id: 'c1', bogus: 1 }] },
      'edit_clips has no field "bogus" in clips[100], so nothing was done.'],
    ['add_clips', { clips: added, bogus: 1 }, 'add_clips has no parameter "bogus", so nothing was done.'],
    ['edit_clips', { clips, project: 'p9' }, notOpen],
    ['set_texts', { texts, project: 'p9' }, notOpen],
    ['set_shapes', { shapes, project: 'p9' }, notOpen],
    ['add_clips', { clips: added, project: 'p9' }, notOpen],
    // Past the names and the project, the count.
    ['edit_clips', { clips }, 'clips accepts at most 100 entries per batch.'],
    ['set_texts', { texts }, 'texts accepts at most 100 entries per batch.'],
    ['set_shapes', { shapes }, 'shapes accepts at most 100 entries per batch.'],
    ['add_clips', { clips: added }, 'Add at most 200 clips per call.'],
  ];
  const before = JSON.stringify(await ok('get_timeline'));
  const failures = [];
  for (const [tool, args, first] of rows) {
    const result = await call(tool, args);
    const said = text(result);
    if (result.isError !== true || !said.startsWith(first))
      failures.push(`${tool} ${Object.keys(args).join(', ')}: wanted "${first}…", got ${result.isError ? 'the refusal' : 'success'} "${said.slice(0, 300)}"`);
  }
  assert.equal(JSON.stringify(await ok('get_timeline')), before, 'a refused call changed the timeline');
  assert.deepEqual(failures, [], failures.join('\n'));
});
console.log('check order: all checks passed');
