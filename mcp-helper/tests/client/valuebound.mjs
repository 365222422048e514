// Every number a tool puts into a text, a shape or a look, at and past what a project keeps,
// through the official MCP SDK client and orvik-mcp against the real application: a rolling
// number's ends of ±1e300, 1.5e15 and just within the bound, times of a whole day, a rotation of
// two turns and a font size of 1e300. Each is held where it enters (the answer lists it as an
// adjustment) or kept as given; the project is saved, closed and opened again with nothing to put
// right and the same values.
// Usage: node valuebound.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { makeSandbox } from './sandbox.mjs';
import { clientSession } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node valuebound.mjs /path/to/orvik-mcp /path/to/orvik');

const sandbox = makeSandbox(app, 'orvik-valuebound-sdk-', { logsApp: true, media: true });
const { media } = sandbox;
const { ok, run: runChecks } = clientSession(helper, sandbox, 'orvik-valuebound-test');

const day = 86400;
const timeline = async (project) => ok('get_timeline', { project });
const text = async (project) => (await timeline(project)).texts[0];
const numberEnds = async (project) => {
  const { number } = await text(project);
  return [number.from, number.to];
};
const adjusted = (answer) => (answer.adjustments ?? []).map((a) => a.parameter).sort();

// tool and arguments; what the answer lists as adjusted; what the item holds after it, and again
// after the reopening.
const rows = [
  {
    way: 'set_text number from -1e300 to 1e300',
    tool: 'set_text', args: { text: '', start: 0, number: { from: -1e300, to: 1e300 } },
    adjusted: ['number'], read: numberEnds, holds: [-1e15, 1e15],
  },
  {
    way: 'set_text number from 1.5e15 to -1.5e15',
    tool: 'set_text', args: { text: '', start: 0, number: { from: 1.5e15, to: -1.5e15 } },
    adjusted: ['number'], read: numberEnds, holds: [1e15, -1e15],
  },
  {
    way: 'set_text number at the bound',
    tool: 'set_text', args: { text: '', start: 0, number: { from: -1e15, to: 1e15 } },
    adjusted: [], read: numberEnds, holds: [-1e15, 1e15],
  },
  {
    way: 'set_text number within the bound',
    tool: 'set_text', args: { text: '', start: 0, number: { from: -5, to: 999999999.25 } },
    adjusted: [], read: numberEnds, holds: [-5, 999999999.25],
  },
  {
    way: 'set_text a day from the start, a day long',
    tool: 'set_text', args: { text: 'late', start: day, duration: day },
    adjusted: [], read: async (p) => { const t = await text(p); return [t.start, t.end]; }, holds: [day, 2 * day],
  },
  {
    way: 'set_text rotation of two turns',
    tool: 'set_text', args: { text: 'turned', start: 0, rotation: 725 },
    adjusted: ['rotation'], read: async (p) => (await text(p)).rotation, holds: 5,
  },
  {
    way: 'set_text font_size 1e300',
    tool: 'set_text', args: { text: 'big', start: 0, font_size: 1e300 },
    adjusted: ['font_size'], read: async (p) => (await text(p)).font_size, holds: 1000,
  },
  {
    way: 'set_shape a day from the start, a day long',
    tool: 'set_shape', args: { kind: 'rectangle', start: day, duration: day },
    adjusted: [],
    read: async (p) => { const s = (await timeline(p)).shapes[0]; return [s.start, s.end]; },
    holds: [day, 2 * day],
  },
  {
    way: 'set_filter a day from the start, a day long',
    tool: 'set_filter', args: { preset: 'warmSun', start: day, duration: day },
    read: async (p) => { const f = (await timeline(p)).filters[0]; return [f.start, f.end]; },
    holds: [day, 2 * day],
  },
];

await runChecks(async () => {
  await ok('open_folder', { path: media });
  for (const [n, row] of rows.entries()) {
    const where = (what) => `${row.way}: ${what}`;
    const { project } = await ok('new_project', { name: `Values ${n + 1}` });
    const answer = await ok(row.tool, { project, ...row.args });
    if (row.adjusted) assert.deepEqual(adjusted(answer), row.adjusted, where(`the answer ${JSON.stringify(answer)}`));
    assert.deepEqual(await row.read(project), row.holds, where('after the tool'));

    const { saved } = await ok('save_project', { project });
    await ok('close_project', { project });
    const opened = await ok('open_project', { path: saved });
    assert.deepEqual(opened.repaired ?? [], [], where('opened again'));
    assert.deepEqual(await row.read(opened.project), row.holds, where('opened again'));
    await ok('close_project', { project: opened.project });
  }
  console.log('every number a tool put in was held where it entered or opened again as given');
});
