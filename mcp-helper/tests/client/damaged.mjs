// Damaged project files through the official MCP SDK client and orvik-mcp, against the real
// application: a frame size of 1e308 (once an export that ended the application in the painter),
// and source lengths, speeds, starts and rotations no edit makes. Each file opens with its repair
// said in words, get_timeline shows a main track whose clips follow one another without overlap,
// and the export either ends in a file ffprobe judges (its length the timeline's, its frame the
// media's) or, for a frame no export paints, is refused in words; get_status answers after each.
// Usage: node damaged.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, ffmpeg, payload, text } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node damaged.mjs /path/to/orvik-mcp /path/to/orvik');

const sandbox = makeSandbox(app, 'orvik-damaged-sdk-', { logsApp: true, ownHome: true, media: true });
const { call, ok, run: runChecks } = clientSession(helper, sandbox, 'orvik-damaged-test');
const media = sandbox.media;
const at = (name) => join(media, name);
const movie = at('two-seconds.mp4');
ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=320x180:rate=25:duration=2', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=2',
  '-pix_fmt', 'yuv420p', '-c:v', 'libx264', '-c:a', 'aac', '-shortest', movie);

// Three 2 s clips of the movie back to back, with one clip's saved fields replaced by `damage`.
function project(index, damage) {
  const clip = (i) => ({
    id: `2222222${i}-2222-4222-8222-222222222222`, sourceURL: `file://${encodeURI(movie)}`, sourceStart: 0, sourceDuration: 2,
    timelineStart: 2 * i, info: { duration: 2, displaySize: [320, 180], frameRate: 25, hasAudio: true },
  });
  const clips = [0, 1, 2].map(clip);
  clips[index] = { ...clips[index], ...damage(clips[index]) };
  return JSON.stringify({ formatVersion: 34, timeline: { mainClips: clips } });
}
const rows = [
  { name: 'size', index: 0, damage: (c) => ({ info: { ...c.info, displaySize: [1e308, 1e308] } }), refused: /^Not exported: the video’s frame would be 16384×16384 pixels, larger than Orvik paints an export frame \(at most 8192 pixels a side\)/ },
  { name: 'negative-length', index: 1, damage: () => ({ sourceDuration: -5 }), said: /source length -5\.0 s was not above 0/, seconds: 6 },
  { name: 'endless-length', index: 0, damage: () => ({ sourceDuration: 1e308 }), said: /ran past the end of its 2\.0 s file/, seconds: 6 },
  { name: 'no-speed', index: 0, damage: () => ({ speed: 1e-308 }), said: /speed 1e-308 was outside 0\.1 to 8/, seconds: 6 },
  { name: 'before-zero', index: 2, damage: () => ({ timelineStart: -1e308 }), said: /before the timeline's start/, seconds: 6 },
  { name: 'spun', index: 1, damage: () => ({ rotationDegrees: 1e308 }), said: /rotation of .* degrees was more than one turn/, seconds: 6 },
];

function probe(file) {
  const result = spawnSync('ffprobe', ['-v', 'error', '-show_format', '-show_streams', '-of', 'json', file], { encoding: 'utf8' });
  assert.equal(result.status, 0, `ffprobe ${file}: ${result.stderr}`);
  return JSON.parse(result.stdout);
}
async function ended(jobID) {
  for (let look = 0; look < 20; look++) {
    const job = await ok('get_job', { job_id: jobID, wait_seconds: 30 });
    if (job.status !== 'running' && job.status !== 'queued') return job;
  }
  assert.fail(`${jobID} did not end`);
}
async function statusAnswers(after) {
  const status = await call('get_status');
  assert.equal(status.isError, false, `get_status after ${after}: ${text(status)}`);
}

await runChecks(async () => {
  await ok('get_status');
  await ok('open_folder', { path: media });
  for (const row of rows) {
    const file = at(`${row.name}.orvik`);
    writeFileSync(file, project(row.index, row.damage));
    const opened = await ok('open_project', { path: file });
    if (row.said) assert.ok((opened.repaired ?? []).some((s) => row.said.test(s)), `${row.name}: ${JSON.stringify(opened)}`);

    // The main track: in order, each clip after the one before, none before 0, all finite.
    const timeline = await ok('get_timeline', { project: opened.project });
    const clips = timeline.tracks[0].clips;
    assert.equal(clips.length, 3, row.name);
    clips.forEach((clip, i) => {
      assert.ok(Number.isFinite(clip.start) && Number.isFinite(clip.end) && clip.start >= 0 && clip.end > clip.start, `${row.name}: ${JSON.stringify(clip)}`);
      if (i > 0) assert.ok(clip.start >= clips[i - 1].end - 0.002, `${row.name}: clip ${i + 1} overlaps: ${JSON.stringify(clips)}`);
    });

    const asked = await call('export_video', { project: opened.project, name: row.name });
    if (row.refused) {
      // Refused at once, or as the job's end: in words either way, and the application lives on.
      const said = asked.isError ? text(asked) : (await ended(payload(asked).job_id)).message;
      assert.match(said ?? '', row.refused, `${row.name}: ${text(asked)}`);
    } else {
      assert.equal(asked.isError, false, `${row.name}: ${text(asked)}`);
      const job = await ended(payload(asked).job_id);
      assert.equal(job.status, 'done', `${row.name}: ${JSON.stringify(job)}`);
      const facts = probe(job.path);
      const video = facts.streams.find((s) => s.codec_type === 'video');
      assert.ok(facts.streams.some((s) => s.codec_type === 'audio'), `${row.name}: no sound`);
      assert.equal(video.width, 320, row.name);
      assert.equal(video.height, 180, row.name);
      const seconds = Number(facts.format.duration);
      const expected = clips[clips.length - 1].end;
      assert.ok(Math.abs(seconds - expected) < 0.15, `${row.name}: ${seconds} s exported for a ${expected} s timeline`);
      assert.ok(Math.abs(seconds - row.seconds) < 0.15, `${row.name}: ${seconds} s, not ${row.seconds} s`);
    }
    await statusAnswers(row.name);
    await ok('close_project', { project: opened.project });
  }
  console.log('damaged project files through orvik-mcp: each opened repaired and exported or refused in words');
});
