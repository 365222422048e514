// Arguments of the wrong type and numbers outside their range, through the official MCP SDK
// client and orvik-mcp, against the real application: one row per typed property of every tool
// (read from the schemas tools/list gives, so a new tool is covered as it comes) and per bound a
// schema states. Each row is refused in words that name the argument, before the tool does
// anything: a wrong type in the typed readers' words (a number is no text, 0 and 1 are no
// Boolean, "12" is no number; a null reads as absent and is said), a number out of
// range with the schema's own bounds (-1 and 5e-324 below a minimum included), or, where the
// tool brings such a number into its range itself, the change named under "adjustments". Every
// path with a NUL is refused before anything opens, though a decoy file stands at the cut name.
// get_status answers after every row, and the rows the fault was found with change nothing.
// Usage: node types.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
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
const pathKeys = new Set(['path', 'file', 'files', 'folder', 'to', 'clone_from', 'video', 'subtitles', 'image', 'last_image', 'audio', 'document', 'web_url', 'reference_images', 'reference_videos', 'reference_audio', 'resume', 'asset_url']);
const isPath = (key, schema) => !schema?.enum && (pathKeys.has(key) || schema?.pattern === '^/');
// The tools that bring a number into range and report it under "adjustments".
const settledByTool = (tool) => ['edit_clip', 'edit_clips', 'set_keyframes', 'set_track', 'set_text', 'set_texts',
  'set_shape', 'set_shapes', 'set_filter', 'set_canvas'].includes(tool);
// The numbers one tool brings into its range itself (max_files 0 lists one file), or refuses in
// its own words (a negative expected_revision).
const settledByBody = (tool, path) => path.length === 1 && [['open_folder', 'max_files'], ['cut_to_beat', 'beats_per_clip'],
  ['add_voiceover', 'speed'], ['seek', 'time'], ['save_project', 'expected_revision'], ['freeze_frame', 'duration']].some(([t, k]) => t === tool && k === path[0]);

// Values of a JSON type the schema does not name: none is read as another type or as absent.
function wrongValues(kinds) {
  const takes = (kind) => kinds.includes(kind);
  const candidates = [true, 'abc', [1], { a: 1 }, 2.5, 12345, 0, 1, '12', null];
  return candidates.filter((value) => {
    if (value === null) return !takes('null');
    if (value === true) return !takes('boolean');
    if (value === 'abc') return !takes('string');
    if (value === '12') return !takes('string') && (takes('number') || takes('integer'));
    if (Array.isArray(value)) return !takes('array');
    if (typeof value === 'object') return !takes('object');
    if (value === 2.5) return takes('integer') && !takes('number') && !takes('string');
    if (value === 0 || value === 1) return takes('boolean') && !takes('number') && !takes('integer');
    return !takes('number') && !takes('integer') && (takes('string') || takes('boolean'));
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
// A null reads as leaving the argument out, for every tool alike, and is never left unsaid: the
// call is refused in words (what it lacks), or its answer names the null under "adjustments".
function expectNullSaid(result, name, what) {
  const said = text(result);
  if (result.isError) {
    assert.ok(said.length > 0 && said.length < SMALL, `${what}: ${said}`);
    return;
  }
  const named = (payload(result)?.adjustments ?? []).find((entry) => entry.parameter === name);
  assert.ok(named && named.requested === null, `${what}: ${said.slice(0, 300)}`);
}
// A number a tool settles itself: refused in words, or taken with the change under "adjustments".
function expectSettled(result, name, value, what) {
  if (result.isError) {
    assert.ok(text(result).length > 0 && text(result).length < SMALL, `${what}: ${text(result)}`);
    return;
  }
  const named = (payload(result)?.adjustments ?? []).find((entry) => entry.parameter === name);
  assert.ok(named && named.requested === value && named.applied !== value, `${what}: ${text(result).slice(0, 300)}`);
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
  let pathRows = 0;
  const cutPath = join(sandbox.media, 'a\0b.mp4');
  writeFileSync(join(sandbox.media, 'a'), 'decoy');
  for (const tool of listed) {
    for (const row of rows(tool.inputSchema, tools)) {
      const name = parameterName(row.path);
      const key = row.path[row.path.length - 1];
      const kinds = types(row.schema);
      for (const value of wrongValues(kinds)) {
        const what = `${tool.name} ${name}=${JSON.stringify(value)}`;
        if (value === null) expectNullSaid(await call(tool.name, argumentsAt(row.path, value)), name, what);
        else expectTypeRefusal(await call(tool.name, argumentsAt(row.path, value)), name, what);
        ++typeRows;
        await promptStatus(what);
      }
      if (kinds.includes('string') && isPath(key, row.schema)) {
        // A decoy stands at the name the NUL would cut the path to.
        const what = `${tool.name} ${name} with a NUL`;
        const result = await call(tool.name, argumentsAt(row.path, cutPath));
        assert.equal(result.isError, true, `${what} was taken: ${text(result).slice(0, 300)}`);
        assert.match(text(result), new RegExp(`^${name.replace(/[[\].]/g, '\\$&')} holds a control character .*Nothing was opened`), what);
        assert.ok(text(result).includes(cutPath.replace('\0', '\\u0000')), `${what}: ${text(result)}`);
        ++pathRows;
        await promptStatus(what);
      }
      if (!kinds.includes('number') && !kinds.includes('integer')) continue;
      if (settledByTool(tool.name)) continue;
      const step = kinds.includes('integer') ? 1 : 0.5;
      const outside = [];
      // A time keeps the one day every time keeps, and its schema's range within it.
      if (isTime(key)) outside.push(-1e308, 1e308);
      if (row.schema.minimum !== undefined) {
        outside.push(row.schema.minimum - step, -1);
        if (!isTime(key)) outside.push(-1e308);
        if (row.schema.minimum > 0 && !kinds.includes('integer')) outside.push(5e-324);
      }
      if (row.schema.maximum !== undefined) {
        outside.push(row.schema.maximum + step);
        if (!isTime(key)) outside.push(1e308);
      }
      for (const value of new Set(outside)) {
        if (row.schema.minimum !== undefined && value >= row.schema.minimum && (row.schema.maximum === undefined || value <= row.schema.maximum)) continue;
        const what = `${tool.name} ${name}=${value}`;
        const result = await call(tool.name, argumentsAt(row.path, value));
        if (settledByBody(tool.name, row.path)) expectSettled(result, name, value, what);
        else expectRangeRefusal(result, name, row.schema, what);
        ++rangeRows;
        await promptStatus(what);
      }
    }
  }
  // Far fewer would mean that the schemas were not read.
  assert.ok(typeRows > 500 && rangeRows > 100 && pathRows > 20, `${typeRows} types, ${rangeRows} ranges and ${pathRows} paths`);
  console.log(`${listed.length} tools: ${typeRows} wrong types, ${rangeRows} numbers out of range and ${pathRows} paths with a NUL answered in words, get_status prompt after each`);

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
    ['look', { from: -1 }, 'from', { minimum: 0 }],
    ['listen', { min_silence: 5e-324 }, 'min_silence', { minimum: 0.1, maximum: 10 }],
    ['get_subtitles', { start: -1 }, 'start', { minimum: 0 }]]) {
    const refusal = payload(await call(tool, args));
    assert.equal(refusal?.status, 'invalid_parameter', `${tool} ${JSON.stringify(args)}: ${JSON.stringify(refusal)}`);
    assert.equal(refusal.parameter, name);
    assert.deepEqual(refusal.allowed, allowed);
  }
  // A number for a text and 0 for a Boolean are no longer read as another type.
  expectTypeRefusal(await call('new_project', { version: 12345 }), 'version', 'new_project version=12345');
  expectTypeRefusal(await call('export_video', { name: 12345 }), 'name', 'export_video name=12345');
  expectTypeRefusal(await call('transcribe', { language: 12345 }), 'language', 'transcribe language=12345');
  expectTypeRefusal(await call('get_status', { screen: 1 }), 'screen', 'get_status screen=1');
  const unnamed = await call('get_timeline', { project: null });
  assert.equal(unnamed.isError, false, text(unnamed));
  assert.deepEqual(payload(unnamed).adjustments, [{ parameter: 'project', requested: null, reason: 'null reads as leaving the argument out' }]);
  // Where its tool brings the number into range, it says so: max_files 0 lists one file, a seek
  // before 0 goes to 0, a negative expected_revision is refused in save_project's own words.
  for (const name of ['one.mp4', 'two.mp4']) writeFileSync(join(sandbox.media, name), 'not a movie');
  const listing = await call('open_folder', { path: sandbox.media, max_files: 0 });
  assert.equal(listing.isError, false, text(listing));
  assert.equal(payload(listing).files.length, 1, text(listing));
  assert.deepEqual(payload(listing).adjustments.map(({ parameter, requested, applied }) => ({ parameter, requested, applied })),
    [{ parameter: 'max_files', requested: 0, applied: 1 }]);
  const seek = await call('seek', { time: -1 });
  assert.equal(seek.isError, false, text(seek));
  assert.equal(payload(seek).playhead, 0);
  assert.deepEqual(payload(seek).adjustments.map(({ parameter, requested, applied }) => ({ parameter, requested, applied })),
    [{ parameter: 'time', requested: -1, applied: 0 }]);
  const revision = await call('save_project', { production: null, expected_revision: -1 });
  assert.equal(revision.isError, true, text(revision));
  assert.match(text(revision), /production needs expected_revision from get_timeline \(0 for an absent plan\)\./);

  // Nothing of it reached a project: the timeline is as it was, and no job runs.
  assert.deepEqual(await ok('get_timeline'), before);
  assert.deepEqual((await promptStatus('the rows of the issue')).jobs, []);
});
