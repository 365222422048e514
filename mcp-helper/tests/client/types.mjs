// Arguments of the wrong type and numbers outside their range, through the official MCP SDK
// client and orvik-mcp, against the real application: one row per typed property of every tool
// (read from the schemas tools/list gives, so a new tool is covered as it comes) and per bound a
// schema states. Each row is refused in words that name the argument, before the tool does
// anything: a wrong type in the typed readers' words, a number out of range with the schema's
// own bounds. get_status answers after every row, and the rows the fault was found with (a
// project given as a list, text for times, a number for a folder, a negative undo) change nothing.
// Usage: node types.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import { makeSandbox } from './sandbox.mjs';
import { argumentsAt, parameterName, walkSchema } from './schemawalk.mjs';
import { clientSession, payload, text } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node types.mjs /path/to/orvik-mcp /path/to/orvik');

const sandbox = makeSandbox(app, 'orvik-types-sdk-', { logsApp: true, ownHome: true, media: true });
const { client, call, ok, run: runChecks } = clientSession(helper, sandbox, 'orvik-types-test');

const PROMPT = 2000;  // ms within which get_status answers after a row
const SMALL = 1000;  // bytes of a refusal

const types = (schema) => [].concat(schema?.type ?? [], ...(schema?.anyOf ?? []).map((s) => [].concat(s.type ?? [])));
const pathKeys = new Set(['path', 'file', 'files', 'folder', 'to', 'clone_from', 'video', 'subtitles', 'image', 'last_image', 'audio', 'document', 'web_url', 'reference_images', 'reference_videos', 'reference_audio']);
// The tools that bring a number into range and report it under "adjustments".
const settledByTool = (tool) => ['edit_clip', 'edit_clips', 'set_keyframes', 'set_track', 'set_text', 'set_texts',
  'set_shape', 'set_shapes', 'set_filter', 'set_canvas'].includes(tool);

// Values no reader takes as the type: a text that reads as a number would be taken for one.
function wrongValues(kinds, key, topLevel) {
  const takes = (kind) => kinds.includes(kind);
  const candidates = [true, 'abc', [1], { a: 1 }, 2.5, 12345];
  return candidates.filter((value) => {
    if (value === true) return !takes('boolean');
    if (value === 'abc') return !takes('string');
    if (Array.isArray(value)) return !takes('array');
    if (typeof value === 'object') return !takes('object');
    if (value === 2.5) return takes('integer') && !takes('number') && !takes('string');
    // A number is no file or folder name (a folder "12345" was made from one).
    return topLevel && pathKeys.has(key) && takes('string') && !takes('number') && !takes('integer');
  });
}

// Every typed property of a schema, at any depth, as the path to it and its schema; the entries
// of a batch tool ("Arguments of edit_clip.") take the single tool's properties.
function rows(schema, tools) {
  const out = [];
  walkSchema(schema, tools, (property, path) => { if (path.length > 0 && types(property).length > 0) out.push({ path, schema: property }); });
  return out;
}
const isTime = (key) => /^(start|end|duration|time|times|from|to|at|source_in|source_out|fade_in|fade_out|seconds|delay|countdown|min_silence|pause_left|remove_pauses|hit_at|clone_start|wait_seconds|start_time|end_time)$|_(duration|seconds|time|times)$/.test(key);

async function promptStatus(after) {
  const started = Date.now();
  const status = await call('get_status');
  const took = Date.now() - started;
  assert.equal(status.isError, false, `get_status after ${after}: ${text(status)}`);
  assert.ok(took < PROMPT, `get_status took ${took} ms after ${after}`);
  return payload(status);
}

// A refusal of the argument's type: the readers' words, naming the argument as the call gave it.
function expectTypeRefusal(result, name, what) {
  const said = text(result);
  assert.equal(result.isError, true, `${what} was taken: ${said.slice(0, 300)}`);
  assert.ok(said.length < SMALL, `${what} answered ${said.length} bytes`);
  assert.match(said, new RegExp(`^${name.replace(/[[\].]/g, '\\$&')} must be (a string|a number|a whole number|true or false|a list|an object)( or [a-z ]+)*\\.$`), `${what}: ${said}`);
}
// A refusal of a number out of range, with the schema's bounds.
function expectRangeRefusal(result, name, schema, what) {
  const refusal = payload(result);
  assert.equal(result.isError, true, `${what} was taken: ${text(result).slice(0, 300)}`);
  assert.equal(refusal?.status, 'invalid_parameter', `${what}: ${text(result)}`);
  assert.equal(refusal.parameter, name, what);
  assert.equal(refusal.changed, false, what);
  assert.match(refusal.error, new RegExp(`^${name.replace(/[[\].]/g, '\\$&')} must be `), what);
  if (isTime(name.split('.').pop()) && Math.abs(refusal.requested) > 86400) return;  // the one range every time keeps
  const allowed = {};
  if (schema.minimum !== undefined) allowed.minimum = schema.minimum;
  if (schema.maximum !== undefined) allowed.maximum = schema.maximum;
  assert.deepEqual(refusal.allowed, allowed, what);
}

await runChecks(async () => {
  await ok('get_status');
  const { tools: listed } = await client.listTools();
  const tools = new Map(listed.map((tool) => [tool.name, tool]));

  let typeRows = 0;
  let rangeRows = 0;
  for (const tool of listed) {
    for (const row of rows(tool.inputSchema, tools)) {
      const name = parameterName(row.path);
      const key = row.path[row.path.length - 1];
      const kinds = types(row.schema);
      for (const value of wrongValues(kinds, key, row.path.length === 1)) {
        const what = `${tool.name} ${name}=${JSON.stringify(value)}`;
        expectTypeRefusal(await call(tool.name, argumentsAt(row.path, value)), name, what);
        ++typeRows;
        await promptStatus(what);
      }
      if (!kinds.includes('number') && !kinds.includes('integer')) continue;
      if (settledByTool(tool.name)) continue;
      const step = kinds.includes('integer') ? 1 : 0.5;
      const outside = [];
      // A time keeps the one day every time keeps; nearer its ends its tool judges it.
      if (isTime(key)) outside.push(-1e308, 1e308);
      else {
        if (row.schema.minimum !== undefined) outside.push(row.schema.minimum - step, -1e308);
        if (row.schema.maximum !== undefined) outside.push(row.schema.maximum + step, 1e308);
      }
      for (const value of outside) {
        const what = `${tool.name} ${name}=${value}`;
        expectRangeRefusal(await call(tool.name, argumentsAt(row.path, value)), name, row.schema, what);
        ++rangeRows;
        await promptStatus(what);
      }
    }
  }
  // Far fewer would mean that the schemas were not read.
  assert.ok(typeRows > 500 && rangeRows > 100, `${typeRows} types and ${rangeRows} ranges`);
  console.log(`${listed.length} tools: ${typeRows} wrong types and ${rangeRows} numbers out of range refused, get_status prompt after each`);

  // The rows the fault was found with, and what they must not do.
  const before = await ok('get_timeline');
  for (const project of [['p1'], { id: 'p1' }, true]) {
    expectTypeRefusal(await call('get_timeline', { project }), 'project', `get_timeline project=${JSON.stringify(project)}`);
    expectTypeRefusal(await call('undo', { project }), 'project', `undo project=${JSON.stringify(project)}`);
  }
  for (const key of ['from', 'to', 'source_in', 'source_out'])
    for (const tool of ['listen', 'transcribe']) expectTypeRefusal(await call(tool, { [key]: 'abc' }), key, `${tool} ${key}="abc"`);
  expectTypeRefusal(await call('new_project', { folder: 12345 }), 'folder', 'new_project folder=12345');
  const made = readdirSync(sandbox.folder, { recursive: true }).filter((entry) => entry.split('/').includes('12345'));
  assert.deepEqual(made, [], 'a folder 12345 was made');
  for (const [tool, args, name, allowed] of [['undo', { steps: -1 }, 'steps', { minimum: 1, maximum: 50 }],
    ['undo', { steps: 0 }, 'steps', { minimum: 1, maximum: 50 }],
    ['transcribe', { max_chars: -1e308 }, 'max_chars', { minimum: 1000, maximum: 60000 }],
    ['add_voiceover', { lines: [{ text: 'Hello' }], speed: 0 }, 'speed', { minimum: 0.5, maximum: 2 }],
    ['add_voiceover', { lines: [{ text: 'Hello' }], speed: 1e308 }, 'speed', { minimum: 0.5, maximum: 2 }]]) {
    const refusal = payload(await call(tool, args));
    assert.equal(refusal?.status, 'invalid_parameter', `${tool} ${JSON.stringify(args)}: ${JSON.stringify(refusal)}`);
    assert.equal(refusal.parameter, name);
    assert.deepEqual(refusal.allowed, allowed);
  }
  // Nothing of it reached a project: the timeline is as it was, and no job runs.
  assert.deepEqual(await ok('get_timeline'), before);
  assert.deepEqual((await promptStatus('the rows of the issue')).jobs, []);
});
