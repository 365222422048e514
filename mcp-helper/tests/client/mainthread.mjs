// One client's heavy or oversized calls must not hold the application for another client, through
// the official MCP SDK client and orvik-mcp against the real application. While one client sends a
// batch over its count bound to every batch tool, fifty add_voiceover calls at once, a long
// title followed by look, and get_subtitles of a project of 20,000 lines, a second client keeps
// calling get_status; every get_status answers well
// within a bound that a held main thread exceeds (a stall, not a speed target). The oversized
// batches are refused with their bound, the voice-overs all land, the long title is drawn.
// Usage: node mainthread.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, clipsAdded, ffmpeg, images, text } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node mainthread.mjs /path/to/orvik-mcp /path/to/orvik');
const missing = ['espeak-ng', 'ffmpeg'].filter((tool) => spawnSync('sh', ['-c', `command -v ${tool}`]).status !== 0);
if (missing.length) {
  if (process.env.CI === 'true') assert.fail(`missing judges: ${missing.join(', ')}`);
  console.log(`skipped: missing ${missing.join(', ')}`);
  process.exit(77);
}

// A main thread held by the other client shows as seconds; a loaded machine stays well below
// this many ms. An instrumented build runs a few times slower and says how much slower.
const STALL = 500 * (Number(process.env.ORVIK_TEST_TIME_SCALE) || 1);

const sandbox = makeSandbox(app, 'orvik-mainthread-sdk-', { logsApp: true, media: true });
const { media } = sandbox;
ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=640x360:rate=30:duration=4', '-pix_fmt', 'yuv420p', '-c:v', 'libx264',
  '-preset', 'ultrafast', join(media, 'clip.mp4'));
const { call, ok, run: runChecks } = clientSession(helper, sandbox, 'orvik-mainthread-worker');

// The second client on the same application, through a helper of its own.
async function watcher() {
  const client = new Client({ name: 'orvik-mainthread-watcher', version: '1.0.0' });
  await client.connect(new StdioClientTransport({ command: helper, env: sandbox.env, stderr: 'ignore' }));
  return client;
}

// Runs `work` while the watcher calls get_status back to back; the slowest get_status in ms.
async function slowestStatusDuring(watching, what, work) {
  const status = () => watching.callTool({ name: 'get_status', arguments: {} });
  // Warm: the first answer after connecting may carry the session's opening.
  await status();
  let done = false;
  let slowest = 0;
  let answers = 0;
  const poll = (async () => {
    while (!done) {
      const started = Date.now();
      const result = await status();
      assert.equal(result.isError, false, `get_status during ${what}: ${text(result)}`);
      slowest = Math.max(slowest, Date.now() - started);
      answers += 1;
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
  })();
  let outcome;
  try {
    outcome = await work();
  } finally {
    done = true;
    await poll;
  }
  console.log(`${what}: ${answers} get_status, the slowest ${slowest} ms`);
  assert.ok(answers > 0, `no get_status answered during ${what}`);
  assert.ok(slowest < STALL, `get_status waited ${slowest} ms while the other client ran ${what}`);
  return outcome;
}

await runChecks(async () => {
  await ok('open_folder', { path: media });
  await ok('new_project', { name: 'Held' });
  const clip = (await clipsAdded(call, { clips: [{ file: 'clip.mp4' }] })).added[0].id;
  const watching = await watcher();
  try {
    // Over the count bound: refused with it, before any entry is read.
    const times = (count, entry) => Array.from({ length: count }, (_, i) => entry(i));
    const title = (i) => ({ text: `Title ${i} `.repeat(900), start: i % 4, duration: 1 });
    const oversized = [
      ['set_texts', { texts: times(200, title) }, 'texts accepts at most 100 entries per batch.'],
      ['set_shapes', { shapes: times(200, () => ({ kind: 'blur', start: 0, duration: 1 })) },
        'shapes accepts at most 100 entries per batch.'],
      ['edit_clips', { clips: times(200, () => ({ clip_id: clip, volume_db: -6 })) },
        'clips accepts at most 100 entries per batch.'],
      ['sync_voiceover', { language: 'en', paragraphs: times(101, (i) => ({ from: i, to: i + 1, voiceover_id: 'v1' })) },
        'paragraphs accepts at most 100 entries per batch.'],
      ['add_clips', { clips: times(201, () => ({ file: 'clip.mp4' })) }, 'Add at most 200 clips per call.'],
      ['add_voiceover', { lines: times(51, (i) => ({ text: `Line ${i}` })) },
        'lines is required: give 1\u201350 voiceover lines.'],
      ['look', { files: times(25, () => 'clip.mp4') }, 'Look at most 24 files per call, then call again for the rest.'],
      ['compress_videos', { files: times(51, () => 'clip.mp4') }, 'At most 50 files per call.'],
      ['convert_subtitles', { files: times(201, (i) => `cues${i}.srt`) }, 'At most 200 files per call.'],
      ['burn_subtitles', { items: times(51, () => ({ video: 'clip.mp4', subtitles: 'cues.srt' })) },
        'Burn at most 50 videos per call.'],
    ];
    const before = JSON.stringify(await ok('get_timeline'));
    for (const [tool, args, words] of oversized) {
      const result = await slowestStatusDuring(watching, `${tool} over its bound`, () => call(tool, args));
      assert.equal(result.isError, true, `${tool} over its bound was not refused: ${text(result)}`);
      assert.equal(text(result), words, `${tool}: ${text(result)}`);
    }
    assert.equal(JSON.stringify(await ok('get_timeline')), before, 'an oversized call changed the timeline');

    // Fifty voice-overs at once: all land, one file each, while the other client is answered.
    const said = await slowestStatusDuring(watching, '50 add_voiceover at once', () => Promise.all(
      Array.from({ length: 50 }, (_, i) => call('add_voiceover', { lines: [{ text: `Line number ${i + 1} of fifty` }] }))));
    const files = said.map((result) => {
      assert.equal(result.isError, false, text(result));
      return JSON.parse(text(result)).added[0].file;
    });
    assert.equal(new Set(files).size, 50, 'each voice-over has a file of its own');

    // A long title, then look at it: laid out once, not again for every frame drawn.
    const long = Array.from({ length: 1600 }, (_, i) => `word${i % 97}`).join(' ').slice(0, 10000);
    assert.equal(long.length, 10000);
    const looked = await slowestStatusDuring(watching, 'a 10,000-character title, then look', async () => {
      await ok('set_text', { text: long, start: 0, duration: 4 });
      const results = [];
      const took = [];
      for (const time of [0.5, 1.5, 2.5]) {
        const began = Date.now();
        results.push(await call('look', { time }));
        took.push(Date.now() - began);
      }
      // For the record, not a bound: the first look draws the laid-out title, the others too.
      console.log(`look after the 10,000-character title: ${took.join(', ')} ms`);
      return results;
    });
    for (const result of looked) {
      assert.equal(result.isError, false, text(result));
      assert.ok(images(result).length > 0, 'look gave no picture');
    }

    // A project of 10,000 lines on each track (written here, as a project saves them), read
    // through get_subtitles: the first 300 of each listed with their boxes while the other client
    // is answered, however many lines the project holds.
    const lines = 10000;
    const cue = (track, i) => ({
      id: `${track}${String(i).padStart(7, '0')}-5555-4555-8555-555555555555`, index: i + 1, start: i * 2, end: i * 2 + 1.8,
      text: `${track === 'a' ? 'Line' : 'Línea'} ${i}, said at the market`, styleName: 'Default', layer: 0, name: '',
      marginL: 0, marginR: 0, marginV: 0, effect: '',
    });
    const documentOf = (track) => ({
      cues: Array.from({ length: lines }, (_, i) => cue(track, i)), styles: [], format: 'srt', title: 'Untitled',
      scriptInfo: {}, eventsFormat: 'Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text',
      stylesFormat: 'Name, Fontname, Fontsize',
    });
    const many = join(media, 'many-lines.orvik');
    writeFileSync(many, JSON.stringify({ formatVersion: 34, timeline: {
      mainClips: [{ id: '22222220-2222-4222-8222-222222222222', sourceURL: `file://${encodeURI(join(media, 'clip.mp4'))}`,
        sourceStart: 0, sourceDuration: 4, timelineStart: 0, info: { duration: 4, displaySize: [640, 360], frameRate: 30, hasAudio: false } }],
      subtitle: documentOf('a'), subtitleCompanion: { translation: documentOf('b'), targetLanguage: 'es' },
    } }));
    const opened = await ok('open_project', { path: many });
    const read = await slowestStatusDuring(watching, `get_subtitles of ${2 * lines} lines`,
      () => call('get_subtitles', { project: opened.project }));
    assert.equal(read.isError, false, text(read));
    const answer = JSON.parse(text(read));
    for (const track of ['original', 'translation']) {
      assert.equal(answer[track].total, lines, `${track}: ${JSON.stringify(answer[track]).slice(0, 200)}`);
      assert.equal(answer[track].truncated, true, track);
      assert.equal(answer[track].lines.length, 300, track);
      assert.ok(answer[track].lines.every((line) => Array.isArray(line.box) && line.box.length === 4), `${track}: a listed line without its box`);
    }
    assert.ok(answer.box_note, 'no box_note');
  } finally {
    await watching.close().catch(() => {});
  }
});
console.log('mainthread: all checks passed');
