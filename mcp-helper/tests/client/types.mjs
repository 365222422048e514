// Arguments of every type and of numbers outside their schema's range, through the official MCP
// SDK client and orvik-mcp, against the real application: one row per typed property of every
// tool (read from the schemas tools/list gives, so a new tool is covered as it comes) and per
// bound a schema states. The router steps aside for a value's type and range: what the typed
// readers take (a number as its text, 0, 1 and "TRUE" as Booleans, "12" and " 3.5 " as numbers)
// is never refused in those readers' type words, and numbers outside the schema's range reach
// the tool, which clamps, snaps or refuses them in its own words. Every row is answered in
// words, get_status answers after each (the application is never frozen), and every path with a NUL is still refused
// before anything opens, though a decoy file stands at the cut name. The rows run `rounds` times
// over one application; its resident memory is read after each round, and from four rounds on
// it must stay nearly level over the later half. After several rounds every project is closed,
// and what the application then keeps may be little more than after the first round.
// Usage: node types.mjs /path/to/orvik-mcp /path/to/orvik [rounds=1]
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { makeSandbox, memoryMB, residentMB } from './sandbox.mjs';
import { argumentsAt, parameterName, walkSchema } from './schemawalk.mjs';
import { FROZEN_MS, clientSession, payload, text } from './session.mjs';

const [helper, app, roundsText = '1'] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node types.mjs /path/to/orvik-mcp /path/to/orvik [rounds=1]');
const rounds = Math.min(20, Math.max(1, Math.trunc(Number(roundsText)) || 1));

const sandbox = makeSandbox(app, 'orvik-types-sdk-', { logsApp: true, ownHome: true, media: true });
const { client, call, ok, run: runChecks } = clientSession(helper, sandbox, 'orvik-types-test');

const SMALL = 1000;  // bytes of a refusal
// ms after a round's last call before its memory is read: a second after an agent's last call,
// Orvik gives back what the calls freed.
const SETTLE = 2500;
// Over the later half of several rounds (the first ones load what is loaded once: the models
// that read speech and text, caches up to their size), resident memory may grow by at most this
// many MB per 1,000 calls: what the accepted rows add to the project (texts, voice-over tracks,
// their undo steps and decoders) stays well below it, a little kept by every call does not.
const GROWTH_PER_THOUSAND_MB = 6;
// ms of idleness after the last project closed before memory is read: a second after a close,
// Orvik lets go of what only the closed projects used and gives it back.
const CLOSED_IDLE = 13000;
// Once every project is closed, the memory the application allocated itself (anonymous) may
// exceed that after the first round by at most this share plus these MB: the first round has
// loaded what is loaded once, and caches that outlive the projects they served (their files'
// waveforms, the text-reading models their looks loaded on each worker) add to it round by round.
const CLOSED_OVER_FIRST_SHARE = 0.25;
const CLOSED_OVER_FIRST_MB = 10;

const types = (schema) => [].concat(schema?.type ?? [], ...(schema?.anyOf ?? []).map((s) => [].concat(s.type ?? [])));
const pathKeys = new Set(['path', 'file', 'files', 'folder', 'to', 'clone_from', 'video', 'subtitles', 'image', 'last_image', 'audio', 'document', 'web_url', 'reference_images', 'reference_videos', 'reference_audio', 'resume', 'asset_url']);
const isPath = (key, schema) => !schema?.enum && (pathKeys.has(key) || schema?.pattern === '^/');
// Values of every JSON type, and the texts and numbers the typed readers read as another type.
const candidates = [true, 'abc', [1], { a: 1 }, 2.5, 12345, 0, 1, '12', ' 3.5 ', 'TRUE', null];
// Whether the typed reader of a schema type takes the value: then it is never refused in that
// reader's type words.
function readerTakes(kind, value) {
  const numeric = typeof value === 'number' || (typeof value === 'string' && value.trim() !== '' && Number.isFinite(Number(value.trim())));
  if (kind === 'string') return typeof value === 'string' || typeof value === 'number';
  if (kind === 'boolean') return typeof value === 'boolean' || value === 0 || value === 1 || (typeof value === 'string' && /^(true|false)$/i.test(value));
  if (kind === 'number') return numeric;
  if (kind === 'integer') return numeric && Number.isInteger(Number(typeof value === 'string' ? value.trim() : value));
  return false;
}
const typeWords = { string: 'a string', boolean: 'true or false', number: 'a number', integer: 'a whole number' };

// Every typed property of a schema, at any depth, as the path to it and its schema; the entries
// of a batch tool ("Arguments of edit_clip.") take the single tool's properties.
function rows(schema, tools) {
  const out = [];
  walkSchema(schema, tools, (property, path) => { if (path.length > 0 && types(property).length > 0) out.push({ path, schema: property }); });
  return out;
}

async function statusAnswers(after) {
  const started = Date.now();
  const status = await call('get_status');
  const took = Date.now() - started;
  assert.equal(status.isError, false, `get_status after ${after}: ${text(status)}`);
  assert.ok(took < FROZEN_MS, `get_status took ${took} ms after ${after}`);
  return payload(status);
}

// Every row is answered in words: a refusal says what is wrong, briefly.
function expectWords(result, what) {
  const said = text(result);
  assert.ok(said.length > 0, `${what} answered without words`);
  if (result.isError) assert.ok(said.length < SMALL, `${what} answered ${said.length} bytes: ${said.slice(0, 300)}`);
  return said;
}
// A null reads as leaving the argument out, for every tool alike: the call is refused in words
// (what it lacks), or answered as without the argument, with no adjustment that asked for null.
function expectNullAsLeftOut(result, name, what) {
  const said = text(result);
  if (result.isError) {
    assert.ok(said.length > 0 && said.length < SMALL, `${what}: ${said}`);
    return;
  }
  const named = (payload(result)?.adjustments ?? []).find((entry) => entry.parameter === name && entry.requested === null);
  assert.equal(named, undefined, `${what}: ${said.slice(0, 300)}`);
}
// A value its reader takes is not refused in that reader's type words, at the router or anywhere.
// A body names an entry's key alone or after the entry ("clips[0]: hidden must be ...").
function expectNotRefusedAsType(said, key, kinds, value, what) {
  for (const kind of kinds) {
    if (!typeWords[kind] || !readerTakes(kind, value)) continue;
    assert.ok(!said.includes(`${key} must be ${typeWords[kind]}.`), `${what}: ${said}`);
  }
}

// One round: every row of every tool, get_status after each; what it counted, calls included.
async function hostileRound(listed, tools, cutPath) {
  const counted = { typeRows: 0, rangeRows: 0, pathRows: 0, calls: 0 };
  const answered = async (tool, args, what) => {
    const result = await call(tool, args);
    await statusAnswers(what);
    counted.calls += 2;
    return result;
  };
  for (const tool of listed) {
    for (const row of rows(tool.inputSchema, tools)) {
      const name = parameterName(row.path);
      const key = row.path[row.path.length - 1];
      const kinds = types(row.schema);
      for (const value of candidates) {
        if (value === null && kinds.includes('null')) continue;
        const what = `${tool.name} ${name}=${JSON.stringify(value)}`;
        const result = await answered(tool.name, argumentsAt(row.path, value), what);
        const said = expectWords(result, what);
        if (value === null) expectNullAsLeftOut(result, name, what);
        else expectNotRefusedAsType(said, key, kinds, value, what);
        ++counted.typeRows;
      }
      if (kinds.includes('string') && isPath(key, row.schema)) {
        // A decoy stands at the name the NUL would cut the path to.
        const what = `${tool.name} ${name} with a NUL`;
        const result = await answered(tool.name, argumentsAt(row.path, cutPath), what);
        assert.equal(result.isError, true, `${what} was taken: ${text(result).slice(0, 300)}`);
        assert.match(text(result), new RegExp(`^${name.replace(/[[\].]/g, '\\$&')} holds a control character .*Nothing was opened`), what);
        assert.ok(text(result).includes(cutPath.replace('\0', '\\u0000')), `${what}: ${text(result)}`);
        ++counted.pathRows;
      }
      if (!kinds.includes('number') && !kinds.includes('integer')) continue;
      const step = kinds.includes('integer') ? 1 : 0.5;
      const outside = [-1e308, 1e308, -1];
      if (row.schema.minimum !== undefined) {
        outside.push(row.schema.minimum - step, row.schema.minimum - 0.03);
        if (row.schema.minimum > 0 && !kinds.includes('integer')) outside.push(5e-324);
      }
      if (row.schema.maximum !== undefined) outside.push(row.schema.maximum + step, row.schema.maximum + 0.5);
      for (const value of new Set(outside)) {
        const what = `${tool.name} ${name}=${value}`;
        expectWords(await answered(tool.name, argumentsAt(row.path, value), what), what);
        ++counted.rangeRows;
      }
    }
  }
  return counted;
}

// Ends the jobs that a round's rows started, so that what a running job holds (a speech model)
// is not read as kept.
async function endJobs() {
  const { jobs = [] } = await ok('get_status');
  for (const job of jobs) {
    if (job.status === 'running' || job.status === 'queued') await call('cancel_job', { job_id: job.job_id });
  }
}

await runChecks(async () => {
  await ok('get_status');
  const { tools: listed } = await client.listTools();
  const tools = new Map(listed.map((tool) => [tool.name, tool]));

  const cutPath = join(sandbox.media, 'a\0b.mp4');
  writeFileSync(join(sandbox.media, 'a'), 'decoy');
  await sleep(SETTLE);
  const resident = [[0, residentMB(sandbox.pidFile)]];
  let afterFirst;
  for (let round = 1; round <= rounds; ++round) {
    const { typeRows, rangeRows, pathRows, calls } = await hostileRound(listed, tools, cutPath);
    await endJobs();
    await sleep(SETTLE);
    const memory = memoryMB(sandbox.pidFile);
    resident.push([resident.at(-1)[0] + calls, memory.resident]);
    afterFirst ??= memory;
    const { projects = [], jobs = [] } = await ok('get_status');
    console.log(`round ${round}: ${resident.at(-1)[0]} calls, ${resident.at(-1)[1].toFixed(1)} MB resident, ${projects.length} projects open, ${jobs.length} jobs listed`);
    if (round > 1) continue;
    // Far fewer would mean that the schemas were not read.
    assert.ok(typeRows > 500 && rangeRows > 100 && pathRows > 20, `${typeRows} types, ${rangeRows} ranges and ${pathRows} paths`);
    console.log(`${listed.length} tools: ${typeRows} values of every type, ${rangeRows} numbers out of range and ${pathRows} paths with a NUL answered in words, get_status answered after each`);
  }
  if (rounds >= 4) {
    const [fromCalls, fromMB] = resident[Math.floor(rounds / 2)];
    const [toCalls, toMB] = resident[rounds];
    const perThousand = ((toMB - fromMB) * 1000) / (toCalls - fromCalls);
    console.log(JSON.stringify({ rounds, resident_mb: resident.map(([at, mb]) => [at, Math.round(mb * 10) / 10]), later_half_mb_per_1000_calls: Math.round(perThousand * 100) / 100 }));
    assert.ok(perThousand <= GROWTH_PER_THOUSAND_MB,
      `resident memory grew ${perThousand.toFixed(2)} MB per 1,000 calls from call ${fromCalls} (${fromMB.toFixed(1)} MB) to ${toCalls} (${toMB.toFixed(1)} MB); bound ${GROWTH_PER_THOUSAND_MB} MB`);
  }

  // The project a call names is read by the text reader: one it refuses is refused in its words
  // rather than taken as absent, which would act on the session's latest project instead.
  const before = await ok('get_timeline');
  for (const project of [['p1'], { id: 'p1' }, true]) {
    for (const tool of ['get_timeline', 'undo']) {
      const result = await call(tool, { project });
      assert.equal(result.isError, true, `${tool} project=${JSON.stringify(project)}: ${text(result)}`);
      assert.equal(text(result), 'project must be a string.');
    }
  }
  const unnamed = await call('get_timeline', { project: null });
  assert.equal(unnamed.isError, false, text(unnamed));
  assert.equal(payload(unnamed).adjustments, undefined, text(unnamed));
  const numbered = await call('get_timeline', { project: 12345 });
  assert.equal(numbered.isError, true, text(numbered));
  assert.match(text(numbered), /12345/, 'a number names the project of that text');

  // Nothing of it reached the project the rows named: its timeline is as it was.
  assert.deepEqual(await ok('get_timeline', { project: before.project }), before);

  if (rounds === 1) return;
  // Every project closed, nothing running: what the rounds kept goes back.
  await endJobs();
  const { projects: open = [] } = await ok('get_status');
  for (const project of open.filter((p) => p.yours)) await ok('close_project', { project: project.id });
  await sleep(CLOSED_IDLE);
  const closed = memoryMB(sandbox.pidFile);
  const { projects: left = [], jobs = [] } = await ok('get_status');
  console.log(JSON.stringify({
    after_first_round_mb: { resident: Math.round(afterFirst.resident * 10) / 10, anonymous: Math.round(afterFirst.anonymous * 10) / 10 },
    after_closing_mb: { resident: Math.round(closed.resident * 10) / 10, anonymous: Math.round(closed.anonymous * 10) / 10 },
    closed: open.filter((p) => p.yours).length, projects_left: left.length, jobs_listed: jobs.length,
  }));
  const bound = afterFirst.anonymous * (1 + CLOSED_OVER_FIRST_SHARE) + CLOSED_OVER_FIRST_MB;
  assert.ok(closed.anonymous <= bound,
    `after ${resident.at(-1)[0]} calls and closing ${open.length} projects Orvik kept ${closed.anonymous.toFixed(1)} MB of its own memory; after the first round it had ${afterFirst.anonymous.toFixed(1)} MB (bound ${bound.toFixed(1)} MB)`);
});
