// Oversized arguments through the official MCP SDK client and orvik-mcp, against the real
// application: one row per text (paths, names, ids, free text) and per time of every tool, read
// from the schemas tools/list gives, so a new tool is covered as it comes. Each row is refused
// in a few words (a time its tool clamps, compares or refuses itself is that tool's to answer), and get_status is answered after it, the application never frozen. The session lives
// through arguments of 10 MiB, and add_clips refuses a start before 0 and a window outside its
// file with the invalid_parameter refusal. Times past the bound that a tool compares with its
// timeline or clip, and long words it looks up, are answered in the tool's own words.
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
// The times each tool compares with the timeline, a clip or its file, or answers as a range, in
// its own words ("opacity[].time": the time of every entry).
const COMPARED = {
  get_subtitles: ['start', 'end'], inspect_video: ['from', 'to'],
  look: ['time', 'times[]', 'from', 'to', 'source_in', 'source_out'], listen: ['from', 'to', 'source_in', 'source_out'],
  split_clip: ['time'], set_keyframes: ['opacity[].time', 'position[].time', 'rotation[].time', 'scale[].time'],
  edit_clip: ['source_in', 'source_out', 'markers[].time', 'volume_curve[].time'],
  edit_clips: ['clips[].source_in', 'clips[].source_out', 'clips[].markers[].time', 'clips[].volume_curve[].time'],
  add_clips: ['clips[].source_in', 'clips[].source_out'], transcribe: ['from', 'to', 'source_in', 'source_out'],
  cut_speech: ['keep[].start', 'keep[].end', 'remove[].start', 'remove[].end'],
};
const shapeOf = (path) => parameterName(path).replace(/\[0\]/g, '[]');
// A time past the bound that its tool clamps, compares or refuses itself reaches it held: one its
// schema bounds within the bound, a seek, which lands on the timeline's end, and the times above.
const heldByTool = (tool, path, schema) =>
  schemaBound(schema, 'maximum') < 360000 || (tool === 'seek' && path.length === 1 && path[0] === 'time') ||
  (COMPARED[tool] ?? []).includes(shapeOf(path));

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
        // The tool's words name the time asked, never the time it read.
        assert.doesNotMatch(said, /\b36000[01]\.\d/, `${what}: ${said.slice(0, 300)}`);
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
  assert.ok(texts > 150 && times > 30 && held > 40, `${texts} texts, ${times} times and ${held} held`);
  console.log(`${listed.length} tools: ${texts} texts and ${times} times refused, ${held} times answered by their tools, get_status answered after each`);

  // The times of the issue, and one given as text, refused in the same shape.
  for (const [tool, args, parameter] of [['edit_clip', { clip_id: 'c1', start: 1e15 }, 'start'],
    ['set_text', { text: 'Title', start: 1e300 }, 'start'],
    ['edit_subtitles', { add: [{ start: 1, end: 2, text: 'One' }, { start: 2, end: 2e6, text: 'Two' }] }, 'add[1].end']]) {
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

  // Times past the bound that the tool compares with its timeline or clip, and words it looks up,
  // answered in the tool's own words quoting what was asked: a clip from 4 to 10 s.
  for (const [name, seconds] of [['four.mp4', 4], ['six.mp4', 6]])
    ffmpeg('-f', 'lavfi', '-i', `testsrc2=size=160x120:rate=24:duration=${seconds}`, '-f', 'lavfi',
      '-i', `sine=frequency=440:duration=${seconds}`, '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest',
      join(sandbox.media, name));
  await ok('new_project', { name: 'Far' });
  assert.equal((await addClips([{ file: join(sandbox.media, 'four.mp4') }, { file: join(sandbox.media, 'six.mp4') }])).isError, false);
  const clip = (await ok('get_timeline')).tracks.find((track) => track.track === 'V1').clips[1].id;
  await ok('edit_subtitles', { add: [{ start: 1, end: 2, text: 'Hello' }] });
  const refusalText = (result) => payload(result)?.error ?? text(result);
  const refusedWith = (words) => (result, what) => {
    assert.equal(result.isError, true, `${what} was taken: ${text(result).slice(0, 300)}`);
    if (words instanceof RegExp) assert.match(refusalText(result), words, what);
    else assert.equal(refusalText(result), words, what);
  };
  const rangeRefused = (words, requested) => (result, what) => {
    refusedWith(words)(result, what);
    assert.equal(payload(result).requested, requested, `${what}: ${text(result)}`);
  };
  const lines = (count) => (result, what) => {
    assert.equal(result.isError, false, `${what}: ${text(result).slice(0, 300)}`);
    assert.equal(payload(result).original.total, count, what);
  };
  const inspectRange = 'Use 0 <= from < to <= timeline duration (10.0 s).';
  const [x300, a300, t300] = ['x', 'a', 't'].map((letter) => letter.repeat(300));
  const quoted = (letter) => `${letter.repeat(99)}\u2026${letter.repeat(98)}`;
  for (const [tool, args, answer] of [
    ['set_keyframes', { clip_id: clip, opacity: [{ time: 80000, value: 1 }] }, refusedWith('Keyframe time 80000.0 s is outside the clip (4.00\u201310.00 s).')],
    ['set_keyframes', { clip_id: clip, opacity: [{ time: 100000, value: 1 }] }, refusedWith('Keyframe time 100000.0 s is outside the clip (4.00\u201310.00 s).')],
    ['set_keyframes', { clip_id: clip, scale: [{ time: 5, value: 1 }, { time: 1e9, value: 1 }] }, refusedWith(/^Keyframe time 1000000000\.0 s is outside the clip/)],
    ['get_subtitles', { end: 86400.5 }, lines(1)],
    ['get_subtitles', { start: 90000 }, lines(0)],
    ['get_subtitles', { start: 0, end: 1e300 }, lines(1)],
    ['inspect_video', { to: 86400 }, refusedWith(inspectRange)],
    ['inspect_video', { to: 86400.5 }, refusedWith(inspectRange)],
    ['inspect_video', { to: 1e9 }, refusedWith(inspectRange)],
    ['inspect_video', { from: 1e9 }, refusedWith(inspectRange)],
    ['look', { time: 100000 }, refusedWith('The timeline is 10.00 s long; 100000.0 s is past the end.')],
    ['look', { times: [1, 1e6] }, refusedWith('The timeline is 10.00 s long; 1000000.0 s is past the end.')],
    ['split_clip', { time: 100000 }, refusedWith('No V1 clip is under 100000.0 s. Pass clip_ids, or pick a time inside a clip.')],
    ['listen', { clip_id: clip, from: 1e5, to: 2e5 }, refusedWith(`${clip} plays from 4.00 to 10.00 s, outside from/to.`)],
    ['edit_clip', { clip_id: clip, markers: [{ time: 100000 }] }, refusedWith('A marker at 100000.0 s is outside the clip or on top of another marker.')],
    ['edit_clip', { clip_id: clip, volume_curve: [{ time: 100000, db: 0 }] }, refusedWith('volume_curve time 100000.0 s is outside the clip (4.00\u201310.00 s).')],
    ['edit_clip', { clip_id: clip, source_in: 100000 }, rangeRefused('source_in must be 0.0 to 5.9; requested 100000.0. Use 5.9. Nothing was applied.', 100000)],
    ['edit_clips', { clips: [{ clip_id: clip, source_in: 100000 }] }, rangeRefused('clips[0]: source_in must be 0.0 to 5.9; requested 100000.0. Use 5.9. Nothing was applied. Nothing in this batch was applied.', 100000)],
    ['add_clips', { clips: [{ file: join(sandbox.media, 'four.mp4'), source_out: 1e6 }] }, rangeRefused('clips[0]: source_out must be 0.1 to 4.0; requested 1000000.0. Use 4.0. Nothing was applied. Nothing in this batch was applied.', 1e6)],
    ['translate_subtitles', { source_language: 'en', target_language: x300 }, refusedWith(new RegExp(`^This computer cannot translate into ${quoted('x')}\\. Languages it can use: `))],
    ['edit_subtitles', { delete: [a300] }, refusedWith(`Nothing in the project has id "${quoted('a')}". Call get_timeline (or get_subtitles) for the current ids.`)],
    ['edit_clip', { clip_id: clip, track: t300 }, refusedWith(`Unknown track "${quoted('t')}". Use V1, V2\u2026 for video or A1, A2\u2026 for audio.`)],
    ['get_job', { job_id: 'j'.repeat(300) }, refusedWith(`There is no job ${quoted('j')}. Jobs are forgotten when Orvik quits.`)],
    ['set_view', { mode: 'm'.repeat(300) }, refusedWith('mode must be one of: visible, background.')],
    ['edit_subtitles', { style: { box: 'b'.repeat(300) } }, refusedWith(`Colour "${quoted('b')}" is not #RRGGBB, #RRGGBBAA or a colour name.`)],
  ]) {
    const what = `${tool} ${JSON.stringify(args).slice(0, 120)}`;
    const result = await call(tool, args);
    assert.ok(text(result).length < SMALL, `${what} answered ${text(result).length} bytes`);
    await answer(result, what);
  }
});
