// Memory comes back: official MCP SDK clients, each through its own orvik-mcp, run project
// cycles with clips against one offscreen Orvik (new_project, add_clips, get_timeline, edit_clip,
// save_project, close_project), and the application's resident memory is read from
// /proc/<pid>/status. It is read when nothing is open: after the first 100 cycles (the clients
// wait for that reading), after the last one, and after an idle wait, each time a few seconds
// after the last close so that the closed projects' windows are gone. A closed project must
// leave nothing behind: the growth from the 100th cycle to the end, and after the idle wait,
// stays within the bound.
// The cycles also pause every twentieth of the run for a reading with nothing open, and the
// slope through those readings, once the heap has settled, of the memory the application
// allocated itself (anonymous resident memory: the pages of its libraries and fonts come and go
// with the kernel's load) is held to the bound spread over a 20-minute soak (about 10,000
// cycles): a few kilobytes kept by every cycle stay within the bound over a short run, not over
// hours.
// Usage: node soak.mjs /path/to/orvik-mcp /path/to/orvik [cycles=2000] [clients=10] [idle_seconds=45] [bound_mb=50]
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { makeSandbox, memoryMB } from './sandbox.mjs';
import { clientSession, ffmpeg, payload, text } from './session.mjs';

const [helper, app, cyclesText = '2000', clientsText = '10', idleText = '45', boundText = '50'] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node soak.mjs /path/to/orvik-mcp /path/to/orvik [cycles] [clients] [idle_seconds] [bound_mb]');
// Bounded whatever is asked: at most 20,000 cycles, 20 clients and a 10 minute idle wait.
const bounded = (value, low, high, fallback) => Math.min(high, Math.max(low, Number.isFinite(Number(value)) ? Number(value) : fallback));
const cycles = bounded(cyclesText, 101, 20000, 2000);
const clients = bounded(clientsText, 1, 20, 10);
const idleSeconds = bounded(idleText, 0, 600, 45);
const boundMB = bounded(boundText, 1, 4096, 50);
const warmup = 100;
// How long after the last close memory is read.
const settleMs = 3000;
// The cycles after which the clients wait for a reading with nothing open: the warm-up, then
// every twentieth of the rest (at least 50 cycles apart); the last reading is after the last
// cycle. A reading stays as it is for seconds, but moves by a MB or two from one pause to the
// next: the slope needs many of them.
const step = Math.max(50, Math.ceil((cycles - warmup) / 20));
const pauses = [];
for (let at = warmup; at < cycles; at += step) pauses.push(at);
// The slope is judged only over a run long enough for it to stand above the allocator's noise,
// and only through the readings from the 300th cycle on: until about then the heap settles, by
// a few MB at once at a moment that differs from run to run, which a line through those early
// readings would take for growth.
const slopeCycles = 1000;
const settledAt = 3 * warmup;
const slopeBoundKB = boundMB * 1024 / 10000;

const sandbox = makeSandbox(app, 'orvik-soak-', { ownHome: true, media: true, logsApp: true });
const { pidFile, media } = sandbox;
for (const [name, seconds, tone] of [['one.mp4', 1, 440], ['two.mp4', 2, 660]]) {
  ffmpeg('-f', 'lavfi', '-i', `testsrc2=size=160x120:rate=24:duration=${seconds}`,
    '-f', 'lavfi', '-i', `sine=frequency=${tone}:duration=${seconds}`,
    '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest', join(media, name));
}

const residentMB = () => memoryMB(pidFile).resident;
const anonymousMB = () => memoryMB(pidFile).anonymous;
const round = (mb) => Math.round(mb * 10) / 10;

// Every call answers without an error; add_clips is called again while the video engine starts,
// and new_project or open_project while the other clients hold the 8 projects Orvik keeps open.
const callTimes = {};
// (open_project says so in one of two ways: before and after the file is read.)
const full = /^(Not done: Orvik already has|Orvik keeps at most) 8 projects open/;
const opens = new Set(['new_project', 'open_project']);
async function ok(session, tool, args) {
  for (let tries = 0; ; ++tries) {
    const began = Date.now();
    const result = await session.call(tool, args);
    callTimes[tool] = (callTimes[tool] ?? 0) + (Date.now() - began);
    const again = (tool === 'add_clips' && text(result).includes('"retryable"')) || (opens.has(tool) && full.test(text(result)));
    if (result.isError && again && tries < (tool === 'add_clips' ? 60 : 400)) {
      await sleep(tool === 'add_clips' ? 500 : 50);
      continue;
    }
    assert.equal(result.isError, false, `${tool}: ${text(result)}`);
    const body = payload(result);
    assert.ok(body !== undefined, `${tool} answered no JSON: ${text(result)}`);
    return body;
  }
}

// The least-squares slope of [cycle, MB] readings, in KB a cycle.
function slopeKB(points) {
  const n = points.length;
  const mx = points.reduce((sum, [x]) => sum + x, 0) / n;
  const my = points.reduce((sum, [, y]) => sum + y, 0) / n;
  const sxx = points.reduce((sum, [x]) => sum + (x - mx) ** 2, 0);
  const sxy = points.reduce((sum, [x, y]) => sum + (x - mx) * (y - my), 0);
  return sxx > 0 ? (sxy / sxx) * 1024 : 0;
}

// The readings with their one largest rise from a reading to the next taken out: the heap also
// settles by a few MB at once after the 300th cycle now and then, where a leak rises at every
// reading and keeps its slope without its largest step.
function withoutLargestRise(points) {
  let at = -1;
  let most = 0;
  for (let i = 1; i < points.length; ++i) {
    const rise = points[i][1] - points[i - 1][1];
    if (rise > most) [at, most] = [i, rise];
  }
  return at < 0 ? points : points.map(([x, y], i) => [x, i >= at ? y - most : y]);
}

const figures = { cycles, clients, idle_seconds: idleSeconds, bound_mb: boundMB, rss_mb: {} };
let done = 0;
let next = 0;
let stopped = false;
const samples = [];
const quiet = [];
const quietAnonymous = [];
let pause = 0;
let resume;
let resumed = new Promise((resolve) => { resume = resolve; });
function release() {
  const waiting = resume;
  resumed = new Promise((resolve) => { resume = resolve; });
  waiting();
}

async function cycle(session, index, number) {
  const made = await ok(session, 'new_project', { name: `Soak ${index}`, version: `c${number}` });
  const project = made.project;
  const added = await ok(session, 'add_clips', { project, clips: [{ file: 'one.mp4' }, { file: 'two.mp4' }] });
  const [first] = added.added.map((clip) => clip.id);
  const timeline = await ok(session, 'get_timeline', { project });
  assert.equal(timeline.tracks.find((track) => track.track === 'V1').clips.length, 2, JSON.stringify(timeline));
  await ok(session, 'edit_clip', { project, clip_id: first, source_out: 0.5, volume_db: -3 });
  await ok(session, 'save_project', { project });
  const closed = await ok(session, 'close_project', { project });
  assert.equal(closed.closed, project, JSON.stringify(closed));
  // The saved project opened again, looked at and closed: what an open keeps goes with it too.
  const opened = await ok(session, 'open_project', { path: made.created });
  const status = await ok(session, 'get_status', { project: opened.project });
  assert.ok(status.projects.some((entry) => entry.id === opened.project && entry.yours), JSON.stringify(status.projects));
  await ok(session, 'edit_clip', { project: opened.project, clip_id: first, volume_db: -6 });
  const again = await ok(session, 'close_project', { project: opened.project });
  assert.equal(again.closed, opened.project, JSON.stringify(again));
}

// One client takes cycle numbers until all are handed out.
async function worker(session, index) {
  try {
    await work(session, index);
  } catch (error) {
    // The others stop too instead of waiting for a reading that never comes.
    stopped = true;
    release();
    throw error;
  }
}
async function work(session, index) {
  await ok(session, 'open_folder', { path: media });
  while (!stopped && next < cycles) {
    if (pause < pauses.length && next >= pauses[pause]) {
      await resumed;
      continue;
    }
    const number = next++;
    await cycle(session, index, number);
    done += 1;
    if (pause < pauses.length && done === pauses[pause]) {
      // The client that ended the last cycle before the pause reads; the others wait for it.
      await sleep(settleMs);
      quiet.push([done, round(residentMB())]);
      quietAnonymous.push([done, round(anonymousMB())]);
      if (pause === 0) figures.rss_mb.after_100 = quiet[0][1];
      pause += 1;
      release();
    }
    // With projects open: shows the trend, not the bound.
    if (done % 100 === 0) samples.push([done, round(residentMB())]);
  }
}

const sessions = Array.from({ length: clients }, (_, i) => clientSession(helper, i === 0 ? sandbox : { env: sandbox.env }, `orvik-soak-${i}`));
const started = Date.now();
// The first session starts the application and, when it ends, stops it and clears the sandbox;
// the others only connect to it.
await sessions[0].run(async () => {
  await ok(sessions[0], 'get_status', {});
  figures.rss_mb.started = round(residentMB());
  const others = sessions.slice(1).map((session, i) => session.run(() => worker(session, i + 1)));
  const results = await Promise.allSettled([worker(sessions[0], 0), ...others]);
  stopped = true;
  release();
  const failed = results.find((result) => result.status === 'rejected');
  if (failed) throw failed.reason;
  figures.took_s = Math.round((Date.now() - started) / 100) / 10;
  await sleep(settleMs);
  figures.rss_mb.after_cycles = round(residentMB());
  quietAnonymous.push([cycles, round(anonymousMB())]);

  // Nothing is left open or held.
  const status = await ok(sessions[0], 'get_status', {});
  figures.open_after = (status.projects ?? []).length;
  await sleep(idleSeconds * 1000);
  figures.rss_mb.after_idle = round(residentMB());
  figures.growth_mb = round(figures.rss_mb.after_cycles - figures.rss_mb.after_100);
  figures.growth_idle_mb = round(figures.rss_mb.after_idle - figures.rss_mb.after_100);
  figures.kb_per_cycle = Math.round((figures.rss_mb.after_cycles - figures.rss_mb.after_100) * 1024 / (cycles - warmup) * 10) / 10;
  quiet.push([cycles, figures.rss_mb.after_cycles]);
  figures.quiet = quiet;
  figures.quiet_anonymous = quietAnonymous;
  const settled = (readings) => readings.filter(([at]) => at >= settledAt);
  figures.slope_from_cycle = settledAt;
  figures.resident_slope_kb_per_cycle = Math.round(slopeKB(settled(quiet)) * 10) / 10;
  figures.slope_kb_per_cycle = Math.round(slopeKB(withoutLargestRise(settled(quietAnonymous))) * 10) / 10;
  figures.samples = samples;
  // Mean milliseconds per cycle each tool took, tries included.
  figures.ms_per_cycle = Object.fromEntries(Object.entries(callTimes).map(([tool, ms]) => [tool, Math.round(ms / cycles)]));
  console.log(JSON.stringify(figures));
  assert.ok(figures.open_after <= 1, `projects left open: ${JSON.stringify(status.projects)}`);
  assert.ok(figures.growth_mb <= boundMB, `resident memory grew ${figures.growth_mb} MB after the first ${warmup} cycles (bound ${boundMB} MB)`);
  if (cycles - warmup >= slopeCycles) {
    assert.ok(figures.slope_kb_per_cycle <= slopeBoundKB,
      `anonymous resident memory rose ${figures.slope_kb_per_cycle} KB a cycle through the readings with nothing open from cycle ${settledAt} on, its largest single rise left out (bound ${Math.round(slopeBoundKB * 10) / 10} KB: ${boundMB} MB over 10,000 cycles)`);
  }
  assert.ok(figures.growth_idle_mb <= boundMB, `resident memory stayed ${figures.growth_idle_mb} MB above the first ${warmup} cycles after ${idleSeconds} s idle (bound ${boundMB} MB)`);
});
console.log('orvik soak: all checks passed');
