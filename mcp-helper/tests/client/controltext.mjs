// NULs, other control characters and lone UTF-16 surrogates in arguments, through the official
// MCP SDK client and orvik-mcp against the real application. First one row per text argument of
// every tool (read from the schemas tools/list gives) and per hostile text: each call is answered
// before the application counts as frozen, a refusal shows the control characters it repeats escaped (never a raw
// NUL, BEL or ESC), a lone surrogate is refused in words under the call's own id, and get_status
// answers after every row. Then the cases that froze or misnamed before: a voice-over line of two
// NULs, one with a NUL inside, one with BEL and ESC (kept in its file's name, which the file
// system takes), an export named with a NUL, and a file argument with a NUL in the tools that
// read files, and a language with a control character, which starts no job. Throughout, no file
// appears that no answer named, nor one whose name holds a control character, apart from a
// voice-over line's file, which is named from the line's own words.
// Usage: node controltext.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, readdirSync } from 'node:fs';
import { basename, join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { argumentsAt, parameterName, schemaTypes, walkSchema } from './schemawalk.mjs';
import { FROZEN_MS, clientSession, clipsAdded, ffmpeg, payload, text } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node controltext.mjs /path/to/orvik-mcp /path/to/orvik');
const missing = ['espeak-ng', 'ffmpeg'].filter((tool) => spawnSync('sh', ['-c', `command -v ${tool}`]).status !== 0);
if (missing.length) {
  if (process.env.CI === 'true') assert.fail(`missing judges: ${missing.join(', ')}`);
  console.log(`skipped: missing ${missing.join(', ')}`);
  process.exit(77);
}

const sandbox = makeSandbox(app, 'orvik-controltext-sdk-', { logsApp: true, ownHome: true, media: true });
const { media } = sandbox;
ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=320x180:rate=30:duration=2', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=2',
  '-pix_fmt', 'yuv420p', '-c:v', 'libx264', '-preset', 'ultrafast', '-c:a', 'aac', '-shortest', join(media, 'clip.mp4'));
const { client, call, ok, run: runChecks } = clientSession(helper, sandbox, 'orvik-controltext-test');

const NUL = 'a\u0000b and more';
const BELL = 'bell\u0007 esc\u001b[31m';
const LONE = 'lone \ud800 surrogate';
const LONE_REFUSAL = "Not done: the call's arguments hold a lone UTF-16 surrogate (an escape from \\ud800 to " +
  '\\udfff without its pair), which is no character. Send the text without it.';

const rawControl = /[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f-\u009f]/;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const timed = (tool, args) => client.callTool({ name: tool, arguments: args }, undefined, { timeout: FROZEN_MS });

// Every text property of a schema at any depth, as the path to it; the entries of a batch tool
// ("Arguments of edit_clip.") take the single tool's properties.
function textPaths(schema, tools) {
  const out = [];
  walkSchema(schema, tools, (property, path) => { if (schemaTypes(property).includes('string')) out.push(path); });
  return out;
}

// The files under the sandbox's media folder and home, by path; the run's own caches, settings
// and temporary files are not what a tool writes for the user.
const ownFolders = new Set(['bundle', 'run', 'config', 'data', 'state', 'cache', 'tmp']);
function files(folder = sandbox.folder, top = true, out = new Set()) {
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    if (top && ownFolders.has(entry.name)) continue;
    const path = join(folder, entry.name);
    if (entry.isDirectory()) files(path, false, out);
    else out.add(path);
  }
  return out;
}
const answers = [];
let known = new Set();
// Every file that appeared since the last look has a name that an answer gave (raw or as the
// answer's JSON escapes it), and a clean one unless it is a voice-over line's. A save's
// ".partial-" file beside its document is there only while the write runs (an autosave's, say):
// its name is judged too, but no answer names it.
const voiceovers = () => join(media, 'Orvik', 'Voiceovers');
function judgeNewFiles(what) {
  const now = files();
  for (const path of now) {
    if (known.has(path)) continue;
    const name = basename(path);
    if (!path.startsWith(`${voiceovers()}/`))
      assert.ok(!rawControl.test(path), `${what}: a file holds a control character: ${JSON.stringify(path)}`);
    if (/^\.partial-|\.partial-[0-9a-f-]{36}$/i.test(name)) continue;
    const escaped = JSON.stringify(name).slice(1, -1).toLowerCase();
    assert.ok(answers.some((said) => said.includes(name) || said.toLowerCase().includes(escaped)),
      `${what}: ${JSON.stringify(path)} was named by no answer`);
  }
  known = now;
}

// The call's answer; one that does not come within FROZEN_MS fails the row.
async function answered(tool, args, what) {
  const started = Date.now();
  try {
    return await timed(tool, args);
  } catch (error) {
    assert.fail(`${what}: ${tool} not answered within ${FROZEN_MS} ms (${Date.now() - started} ms): ${error.message}`);
  }
}

async function row(tool, args, what) {
  const result = await answered(tool, args, what);
  const said = (result.content ?? []).map((item) => item.text ?? '').join('\n');
  answers.push(said);
  assert.ok(said.length > 0, `${what}: an empty answer`);
  if (result.isError) assert.ok(!rawControl.test(said), `${what}: the refusal holds a raw control character: ${JSON.stringify(said)}`);
  const status = await answered('get_status', {}, `after ${what}`);
  assert.equal(status.isError, false, `get_status after ${what}: ${text(status)}`);
  judgeNewFiles(what);
  return result;
}

await runChecks(async () => {
  await ok('open_folder', { path: media });
  await ok('new_project', { name: 'Hostile' });
  const clip = (await clipsAdded(call, { clips: [{ file: 'clip.mp4' }] })).added[0].id;
  known = files();
  const { tools: listed } = await client.listTools();
  const tools = new Map(listed.map((tool) => [tool.name, tool]));

  // 1. Every text argument of every tool, with each hostile text.
  let rows = 0;
  for (const tool of listed) {
    for (const path of textPaths(tool.inputSchema, tools)) {
      for (const [label, value] of [['NUL', NUL], ['BEL/ESC', BELL], ['lone surrogate', LONE]]) {
        const what = `${tool.name} ${parameterName(path)} (${label})`;
        const result = await row(tool.name, argumentsAt(path, value), what);
        if (value === LONE) {
          assert.equal(result.isError, true, what);
          assert.equal(text(result), LONE_REFUSAL, what);
        }
        ++rows;
      }
    }
  }
  assert.ok(rows > 400, `${rows} rows: the schemas were not read`);
  console.log(`${listed.length} tools: ${rows} rows answered, get_status answered after each`);

  // 2. Voice-over lines: named from their words, a NUL parting them as a space (a path would end
  //    at it), other control characters kept as the file system takes them; never frozen.
  for (const [line, name] of [['\u0000\u0000', 'Voiceover.m4a'], [NUL, 'a b and more.m4a'],
    ['ring\u0007bell\u001b', 'ring\u0007bell\u001b.m4a']]) {
    const what = `add_voiceover ${JSON.stringify(line)}`;
    const result = await row('add_voiceover', { lines: [{ text: line }], voice: 'English (America)' }, what);
    assert.equal(result.isError, false, `${what}: ${text(result)}`);
    const added = payload(result).added;
    assert.equal(added.length, 1, text(result));
    assert.match(basename(added[0].file), new RegExp(`^${name.replace('.m4a', '')}( \\d+)?\\.m4a$`), what);
    assert.ok(existsSync(join(voiceovers(), basename(added[0].file))), `${what}: no ${added[0].file}`);
  }

  // 3. Names a tool writes, with a control character or a mark that reverses how the name shows
  //    ("bidi<U+202E>evil.exe.mp4" shows as "bidi4pm.exe.live"): refused in one rule's words, the
  //    a name given whole quoted escaped; a path to save at with a NUL is refused before anything
  //    opens.
  const REVERSED = 'bidi\u202Eevil.exe';
  for (const [tool, args, shown] of [['export_video', { name: NUL }], ['export_video', { name: BELL }],
    ['export_video', { name: REVERSED }], ['new_project', { name: NUL, version: 'v2' }],
    ['new_project', { name: REVERSED, version: 'v3' }], ['new_project', { name: 'Film', version: '\u2067v2' }],
    ['save_project', { path: join(media, `${NUL}.orvik`) }, 'a\\u0000b']]) {
    const what = `${tool} ${JSON.stringify(args)}`;
    const result = await row(tool, args, what);
    assert.equal(result.isError, true, `${what}: ${text(result)}`);
    if (tool === 'save_project') assert.match(text(result), /^path holds a control character .*Nothing was opened/, what);
    else assert.match(text(result), /control character \(a line break, a tab, a mark that reorders the text or the like\), which Orvik does not put in file or folder names/, what);
    if (shown) assert.ok(text(result).includes(shown), `${what}: ${text(result)}`);
  }
  // An editing style's file is named by its normalised id, so a name holding a control is saved
  // as any other and no mark reaches the disk.
  for (const [name, id] of [[REVERSED, 'bidievilexe'], [NUL, 'ab-and-more']]) {
    const saved = await row('save_recipe', { name, use_for: 'Reels', text: 'Cut fast.' }, `save_recipe ${JSON.stringify(name)}`);
    assert.equal(saved.isError, false, text(saved));
    assert.equal(payload(saved).saved, id, text(saved));
    assert.equal(payload(saved).title, name, text(saved));
  }
  const reordered = readdirSync(sandbox.folder, { recursive: true }).filter((entry) => /[\u202A-\u202E\u2066-\u2069\u200E\u200F\u061C]/.test(entry));
  assert.deepEqual(reordered, [], 'a name on disk holds a reordering mark');

  // 4. A file argument with a NUL: the refusal quotes all of it, the NUL escaped.
  for (const [tool, args] of [['read_document', { file: NUL }], ['look', { file: NUL }], ['listen', { file: NUL }],
    ['transcribe', { file: NUL }], ['edit_clip', { clip_id: clip, file: NUL }]]) {
    const what = `${tool} ${JSON.stringify(args)}`;
    const result = await row(tool, args, what);
    assert.equal(result.isError, true, `${what}: ${text(result)}`);
    assert.ok(text(result).includes('a\\u0000b and more'), `${what}: ${JSON.stringify(text(result))}`);
  }

  // 5. A language with a control character: transcribe and generate_subtitles refuse it in words,
  //    quoted escaped, and no job starts.
  for (let i = 0; i < 20 && (await ok('get_status')).jobs?.some((job) => job.status === 'running'); ++i) await sleep(500);
  const jobsBefore = ((await ok('get_status')).jobs ?? []).length;
  for (const [tool, args, shown] of [['transcribe', { clip_ids: [clip], language: `en${NUL}` }, 'ena\\u0000b'],
    ['transcribe', { language: BELL }, 'bell\\u0007 esc\\u001B[31m'],
    ['generate_subtitles', { language: 'en\n' }, 'en\\u000A'],
    ['generate_subtitles', { language: '\u202Een', translate_to: 'es' }, '\\u202Een'],
    ['generate_subtitles', { language: 'en', translate_to: 'es\u0000' }, 'es\\u0000']]) {
    const what = `${tool} ${JSON.stringify(args)}`;
    const result = await row(tool, args, what);
    assert.equal(result.isError, true, `${what}: ${text(result)}`);
    assert.match(text(result), /^The language ".*" holds a control character \(a line break, a tab, a mark that reorders the text or the like\), which no language code holds\. Nothing was started/, what);
    assert.ok(text(result).includes(shown), `${what}: ${JSON.stringify(text(result))}`);
  }
  assert.equal(((await ok('get_status')).jobs ?? []).length, jobsBefore, 'a refused language started a job');

  // Jobs that the rows started may write after their answer: their files are judged too.
  for (let i = 0; i < 20 && (await ok('get_status')).jobs?.some((job) => job.status === 'running'); ++i) await sleep(500);
  judgeNewFiles('the jobs that ran');
});
console.log('NULs, control characters and lone surrogates: every call answered, no file misnamed');
