// Oversized arguments through the official MCP SDK client and orvik-mcp, against the real
// application: one row per text (paths, names, ids, free text) and per time of every tool, read
// from the schemas tools/list gives, so a new tool is covered as it comes. Each row is refused
// in a few words (a time its tool clamps or refuses itself is that tool's to answer), and get_status is answered after it, the application never frozen. The session lives
// through arguments of 10 MiB, and add_clips refuses a start before 0 and a window outside its
// file with the invalid_parameter refusal.
// Usage: node bounds.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { argumentsAt, keyOf, parameterName, walkSchema } from './schemawalk.mjs';
import { FROZEN_MS, clientSession, ffmpeg, payload, text } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node bounds.mjs /path/to/orvik-mcp /path/to/orvik');

const sandbox = makeSandbox(app, 'orvik-bounds-sdk-', { logsApp: true, ownHome: true, media: true });
const { client, call, ok, patient, run: runChecks } = clientSession(helper, sandbox, 'orvik-bounds-test');

// Longer than any text an argument may hold (the longest, a whole editing style, is 100,000
// characters), yet quick to send some two hundred times.
const OVERSIZED = 'x'.repeat(256 * 1024);
const FAR = 1e300;  // seconds
const SMALL = 1000;  // bytes of a refusal that repeats nothing whole

const types = (schema) => [].concat(schema?.type ?? []);
const isTimeKey = (key) => /^(start|end|duration|time|times|from|to|at|source_in|source_out|fade_in|fade_out|seconds|delay|countdown|min_silence|pause_left|remove_pauses|hit_at|clone_start|wait_seconds)$|_(duration|seconds|time|times)$/.test(key);
// A number is a time when its key or its description says so; a rolling number's from and to
// are the values it counts between.
function isTime(schema, key, parent) {
  if (parent === 'number' && (key === 'from' || key === 'to')) return false;
  const description = schema.description ?? '';
  return isTimeKey(key) || (/\bseconds?\b/i.test(description) && !/per second/i.test(description));
}

const schemaBound = (schema, member) => {
  if (schema[member] !== undefined) return schema[member];
  for (const option of [...(schema.anyOf ?? []), ...(schema.oneOf ?? [])]) if (option[member] !== undefined) return option[member];
  return undefined;
};
// A time past the bound that its tool clamps or refuses itself reaches it held to the bound: one its
// schema bounds within the bound, and a seek, which lands on the timeline's end.
const heldByTool = (tool, path, schema) =>
  schemaBound(schema, 'maximum') < 360000 || (tool === 'seek' && path.length === 1 && path[0] === 'time');

// Every text and time property of a schema, at any depth, as the path to it; the entries of a
// batch tool ("Arguments of edit_clip.") take the single tool's properties.
// The range a time's refusal quotes: the 100 hours every time keeps, narrowed to the schema's own
// bounds where they are tighter, so that the value it suggests is one the tool takes.
function timeRange(schema) {
  const bound = (member) => schemaBound(schema, member);
  let minimum = 0;
  let maximum = 360000;
  const low = bound('minimum');
  const high = bound('maximum');
  if (Number.isFinite(low) && low > minimum && low <= maximum) minimum = low;
  if (Number.isFinite(high) && high < maximum && high >= minimum) maximum = high;
  return { minimum, maximum };
}

function rows(schema, tools) {
  const out = [];
  walkSchema(schema, tools, (property, path, parent) => {
    const kinds = types(property);
    if (kinds.includes('string')) out.push({ path, kind: 'text' });
    if ((kinds.includes('number') || kinds.includes('integer')) && isTime(property, keyOf(path), parent)) out.push({ path, kind: 'time', schema: property });
  });
  return out;
}

async function statusAnswers(after) {
  const started = Date.now();
  const status = await call('get_status');
  const took = Date.now() - started;
  assert.equal(status.isError, false, `get_status after ${after}: ${text(status)}`);
  assert.ok(took < FROZEN_MS, `get_status took ${took} ms after ${after}`);
}

await runChecks(async () => {
  await ok('get_status');
  const { tools: listed } = await client.listTools();
  const tools = new Map(listed.map((tool) => [tool.name, tool]));

  let texts = 0;
  let times = 0;
  let held = 0;
  for (const tool of listed) {
    for (const row of rows(tool.inputSchema, tools)) {
      const name = parameterName(row.path);
      const what = `${tool.name} ${name}`;
      const result = await call(tool.name, argumentsAt(row.path, row.kind === 'text' ? OVERSIZED : FAR));
      const said = text(result);
      if (row.kind === 'time' && heldByTool(tool.name, row.path, row.schema)) {
        // The tool's own answer; a range refusal of its own names the time asked.
        ++held;
        assert.ok(said.length > 0 && (!result.isError || said.length < SMALL), `${what} answered: ${said.slice(0, 300)}`);
        const refusal = result.isError ? payload(result) : undefined;
        if (refusal?.status === 'invalid_parameter') assert.equal(refusal.requested, FAR, `${what}: ${said}`);
        await statusAnswers(what);
        continue;
      }
      assert.equal(result.isError, true, `${what} was taken: ${said.slice(0, 300)}`);
      assert.ok(said.length < SMALL, `${what} answered ${said.length} bytes: ${said.slice(0, 300)}`);
      if (row.kind === 'text') {
        ++texts;
        assert.match(said, new RegExp(`^${name.replace(/[[\].]/g, '\\$&')} is too long \\(`), what);
      } else {
        ++times;
        const refusal = payload(result);
        assert.equal(refusal?.status, 'invalid_parameter', `${what}: ${said}`);
        assert.equal(refusal.parameter, name, what);
        assert.deepEqual(refusal.allowed, timeRange(row.schema), what);
        assert.equal(refusal.changed, false, what);
      }
      await statusAnswers(what);
    }
  }
  // Far fewer would mean that the schemas were not read.
  assert.ok(texts > 150 && times > 70 && held > 10, `${texts} texts, ${times} times and ${held} held`);
  console.log(`${listed.length} tools: ${texts} texts and ${times} times refused, ${held} times answered by their tools, get_status answered after each`);

  // The times of the issue, and one given as text, refused in the same shape.
  for (const [tool, args, parameter] of [['edit_clip', { clip_id: 'c1', start: 1e15 }, 'start'],
    ['set_text', { text: 'Title', start: 1e300 }, 'start'],
    ['set_keyframes', { clip_id: 'c1', position: [{ time: 1, x: 0.5, y: 0.5 }, { time: 2e6, x: 0.5, y: 0.5 }] }, 'position[1].time']]) {
    const refusal = payload(await call(tool, args));
    assert.equal(refusal?.status, 'invalid_parameter', `${tool}: ${JSON.stringify(refusal)}`);
    assert.equal(refusal.parameter, parameter);
  }
  // A time given as text is read as the number it spells, and past the bound refused as that number.
  const spelled = payload(await call('set_text', { text: 'Title', start: '1e300' }));
  assert.equal(spelled?.status, 'invalid_parameter', JSON.stringify(spelled));
  assert.equal(spelled.parameter, 'start');
  assert.equal(spelled.requested, 1e300);

  // 10 MiB arguments: refused in a few words, and the session carries on.
  const tenMiB = 'y'.repeat(10 << 20);
  for (const [tool, args] of [['open_folder', { path: tenMiB }], ['set_text', { text: tenMiB }],
    ['export_video', { name: tenMiB }], ['get_job', { job_id: tenMiB }], ['seek', { [tenMiB]: 1 }]]) {
    const result = await call(tool, args);
    assert.equal(result.isError, true, tool);
    assert.ok(text(result).length < SMALL, `${tool} answered ${text(result).length} bytes`);
    await statusAnswers(`10 MiB to ${tool}`);
  }

  // add_clips: a start before 0 and a window outside the file, in the invalid_parameter shape.
  const movie = join(sandbox.media, 'one-second.mp4');
  ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=320x180:rate=30:duration=1', '-pix_fmt', 'yuv420p', movie);
  await ok('open_folder', { path: sandbox.media });
  // Media facts wait for the video engine, which the application locates after it starts.
  const addClips = (clips) => patient.call('add_clips', { clips });
  // A start is refused before the entry is read as a batch entry; a window as entry 0 of "clips".
  for (const [entry, parameter, allowed, batch] of [[{ file: movie, start: -1 }, 'clips[0].start', { minimum: 0 }],
    [{ file: movie, source_in: 5 }, 'source_in', { minimum: 0, maximum: 0.9 }, 'clips'],
    [{ file: movie, source_in: 0.5, source_out: 0.55 }, 'source_out', { minimum: 0.6, maximum: 1 }, 'clips']]) {
    const refusal = payload(await addClips([entry]));
    assert.equal(refusal?.status, 'invalid_parameter', JSON.stringify(refusal));
    assert.equal(refusal.parameter, parameter);
    assert.equal(refusal.batch, batch, JSON.stringify(refusal));
    assert.equal(refusal.index, batch ? 0 : undefined, JSON.stringify(refusal));
    for (const [bound, value] of Object.entries(allowed)) assert.ok(Math.abs(refusal.allowed[bound] - value) < 0.02, JSON.stringify(refusal));
    assert.equal(refusal.retryable, false);
  }
  const added = await addClips([{ file: movie, start: 0 }]);
  assert.equal(added.isError, false, text(added));
  assert.equal(payload(added).added.length, 1, text(added));
  await statusAnswers('add_clips');

  // An export's file name is checked whole before any job is queued: 252 bytes of name are
  // 256 with ".mp4"; a line break is no part of a file name.
  for (const [name, refusal] of [['n'.repeat(252), /^Not exported: the name "n+.*\.mp4" is 256 bytes long; the file system takes at most 255 bytes/],
    ['Cut\nTwo', /^Not exported: the path holds a control character/]]) {
    // The video engine may still be starting on a slow machine.
    const result = await patient.call('export_video', { name });
    assert.equal(result.isError, true, text(result));
    assert.match(text(result), refusal);
  }
  assert.deepEqual((await ok('get_status')).jobs, []);
});
