// sync_voiceover through the official MCP SDK client → orvik-mcp → the running application. The
// project is made here: an old narration that espeak-ng speaks at 140 words a minute over three
// paragraphs, a testsrc2 picture per paragraph, a title, a shape and one cue per sentence; then new
// narrations at 180 words a minute for the first two paragraphs and a longer one (110) for the
// third, whose picture must be held by a freeze tail. Judged: the spans end to end from "start",
// the pictures' speeds and source windows and the overlays' times by the re-timing formulas, the
// tail's still beside the project against the picture's last frame, the cue edges against the word
// edges that pocketsphinx_continuous and silencedetect find in the new narration, one undo, an
// edit during a job (it fails, applying nothing and leaving no still), a cancel, and an export in
// which ffmpeg's scdet finds the cuts at the span starts.
// Usage: node syncvoiceover.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { existsSync, readdirSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, clipsAdded, ffmpeg, run } from './session.mjs';
import { buildNarrationProject, syncArguments } from './narrationproject.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node syncvoiceover.mjs /path/to/orvik-mcp /path/to/orvik');
for (const tool of ['espeak-ng', 'ffmpeg', 'ffprobe', 'pocketsphinx_continuous']) {
  if (spawnSync('sh', ['-c', `command -v ${tool}`]).status !== 0) {
    if (process.env.CI === 'true') assert.fail(`${tool} is missing`);
    console.log(`skipped: ${tool} is missing`);
    process.exit(0);
  }
}

const sandbox = makeSandbox(app, 'orvik-sync-voiceover-sdk-', { ownHome: true, media: true, logsApp: true });
const { media } = sandbox;
const made = buildNarrationProject(media);
const { bounds, fits } = made;
const judged = made.heard;

const { call, ok, patient, ended, finished, run: runChecks } = clientSession(helper, sandbox, 'orvik-sync-voiceover-test');
const changedMessage =
  'The project or timeline changed while Orvik prepared the synchronization. Nothing was applied; get_timeline and retry.';
const near = (a, b, tolerance, what) => assert.ok(Math.abs(a - b) <= tolerance, `${what}: ${a} against ${b}`);
// The timeline without the playhead and the selection, which edits and undo move to show what they did.
const withoutPlayhead = (t) => { const { playhead, selected, ...rest } = t; return rest; };
const pngsIn = (folder) => readdirSync(folder).filter((f) => f.endsWith('.png'));

const clipOf = (timeline, id) => {
  for (const track of timeline.tracks) {
    const clip = track.clips.find((c) => c.id === id || c.id.startsWith(id) || id.startsWith(c.id));
    if (clip) return { clip, track };
  }
  return undefined;
};

await runChecks(async () => {
  await ok('open_folder', { path: media });
  const project = await ok('new_project', { name: 'Narrated' });
  const projectFolder = dirname(project.created);
  assert.ok(project.created.endsWith('Narrated.orvik'), JSON.stringify(project));

  for (const batch of made.clips) {
    const added = await clipsAdded(call, { clips: batch });
    assert.equal(added.added.length, batch.filter((c) => !c.file.endsWith('.srt')).length, JSON.stringify(added));
  }
  let timeline = await ok('get_timeline');
  const ids = made.idsFrom(timeline);
  const title = await ok('set_text', { text: 'Morning', font_size: 40, start: made.title.start, duration: made.title.duration });
  const shape = await ok('set_shape', { kind: 'circle', x: 0.85, y: 0.2, width: 0.08, color: '#00FF00',
    start: made.shape.start, duration: made.shape.duration });
  const cues = (await ok('get_subtitles')).original.lines;
  assert.equal(cues.length, 9, JSON.stringify(cues));
  const cueIDs = bounds.slice(0, 3).map((from, p) =>
    cues.filter((c) => c.start >= from - 1e-6 && c.end <= bounds[p + 1] + 1e-6).map((c) => c.id));
  assert.deepEqual(cueIDs.map((l) => l.length), [3, 3, 3], JSON.stringify(cues));
  const args = syncArguments(bounds, ids, fits, { title: title.text_id, shape: shape.id, cues: cueIDs });
  const original = withoutPlayhead(await ok('get_timeline'));
  const originalCues = (await ok('get_subtitles')).original.lines;

  // An edit while the job reads the narration: the job fails, nothing is applied and no still stays.
  const first = await ok('sync_voiceover', args);
  assert.equal(first.status, 'started', JSON.stringify(first));
  assert.match(first.job_id, /^voiceover-\d+$/);
  await ok('set_text', { text_id: title.text_id, start: made.title.start + 0.25 });
  const spoiled = await ended(first.job_id);
  assert.equal(spoiled.status, 'failed', JSON.stringify(spoiled));
  assert.equal(spoiled.message, changedMessage);
  assert.equal(spoiled.applied, false);
  assert.equal(spoiled.operation, 'sync_voiceover');
  assert.ok(['reading_audio', 'subtitle_alignment', 'validation', 'freeze_preparation', 'commit'].includes(spoiled.failure_stage),
    JSON.stringify(spoiled));
  assert.deepEqual(pngsIn(projectFolder), [], 'a failed sync leaves no still');
  const edited = withoutPlayhead(await ok('get_timeline'));
  near(edited.texts.find((t) => t.id === title.text_id).start, made.title.start + 0.25, 0.001, 'the edit made meanwhile');
  assert.deepEqual(edited.tracks, original.tracks, 'the failed sync applied nothing');
  assert.equal((await ok('undo', { steps: 1 })).undone_steps, 1);
  assert.deepEqual(withoutPlayhead(await ok('get_timeline')), original);

  // A cancel ends the job as cancelled, and nothing changes.
  const second = await ok('sync_voiceover', args);
  const stopping = await ok('cancel_job', { job_id: second.job_id });
  assert.ok(['running', 'cancelled'].includes(stopping.status), JSON.stringify(stopping));
  const stopped = await ended(second.job_id);
  assert.equal(stopped.status, 'cancelled', JSON.stringify(stopped));
  assert.equal(stopped.applied, false);
  assert.deepEqual(withoutPlayhead(await ok('get_timeline')), original);
  assert.deepEqual(pngsIn(projectFolder), []);

  // The sync itself, followed through its phases to done.
  const third = await ok('sync_voiceover', args);
  const phases = new Set();
  for (let look = 0; look < 400; look++) {
    const job = await ok('get_job', { job_id: third.job_id });
    if (job.status !== 'running') break;
    if (job.phase) phases.add(job.phase);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  const done = await finished(third.job_id);
  console.log(`phases seen: ${[...phases].join(', ')}`);
  assert.ok([...phases].every((p) => ['reading_audio', 'subtitle_alignment', 'validation', 'freeze_preparation', 'commit'].includes(p)));
  // The job's status carries the commit's payload.
  const result = done;
  assert.equal(result.operation, 'sync_voiceover');
  assert.equal(result.applied, true, JSON.stringify(result));
  assert.equal(result.linkage_reapplied, false);
  // The spans: end to end from "start", each as long as its narration file.
  let at = 0;
  for (const [p, span] of result.paragraphs.entries()) {
    assert.equal(span.index, p);
    near(span.from, bounds[p], 1e-9, `from ${p}`);
    near(span.to, bounds[p + 1], 1e-9, `to ${p}`);
    near(span.start, at, 1e-9, `span ${p} start`);
    near(span.end - span.start, made.narrations[p].duration, 0.03, `span ${p} length`);
    at = span.end;
  }
  const spans = result.paragraphs;
  console.log(`spans: ${spans.map((s) => `${s.start.toFixed(3)}–${s.end.toFixed(3)}`).join(', ')}`);
  near(result.timeline_duration, spans[2].end, 0.002, 'timeline duration');

  timeline = await ok('get_timeline');
  const scale = spans.map((s, p) => (s.end - s.start) / (bounds[p + 1] - bounds[p]));
  const map = (t, p) => spans[p].start + (t - bounds[p]) * scale[p];
  // The narration on its spans, the old narration gone.
  for (const [p, span] of spans.entries()) {
    const { clip } = clipOf(timeline, ids.narrations[p]);
    near(clip.start, span.start, 0.0015, `narration ${p} start`);
    near(clip.end, span.end, 0.0015, `narration ${p} end`);
    assert.equal(clip.speed, undefined);
    assert.equal(clipOf(timeline, ids.old[p]), undefined, `old narration ${p} removed`);
  }
  // Paragraph 0 ("speed"): the whole source at the speed that fits its span.
  const p0 = clipOf(timeline, ids.pictures[0]).clip;
  const old0 = bounds[1] - bounds[0];
  near(p0.start, spans[0].start, 0.0015, 'picture 0 start');
  near(p0.end, spans[0].end, 0.0015, 'picture 0 end');
  near(p0.speed, old0 / (old0 * scale[0]), 1e-6, 'picture 0 speed');
  near(p0.source_out - p0.source_in, old0, 0.0015, 'picture 0 source');
  // Paragraph 1 ("trim"): speed 1, the source window cut to the span.
  const p1 = clipOf(timeline, ids.pictures[1]).clip;
  const old1 = bounds[2] - bounds[1];
  assert.equal(p1.speed, undefined);
  near(p1.start, spans[1].start, 0.0015, 'picture 1 start');
  near(p1.source_out, old1 * scale[1], 0.0015, 'picture 1 source out');
  near(p1.end, spans[1].end, 0.0015, 'picture 1 end');
  // Paragraph 2 ("freeze"): the picture plays its old length, a still holds it to the span's end.
  const { clip: p2, track: p2Track } = clipOf(timeline, ids.pictures[2]);
  const old2 = bounds[3] - bounds[2];
  assert.ok(scale[2] > 1, `the longer narration grows its paragraph (${scale[2]})`);
  near(p2.start, spans[2].start, 0.0015, 'picture 2 start');
  near(p2.end, spans[2].start + old2, 0.0015, 'picture 2 end');
  near(p2.source_out, old2, 0.0015, 'picture 2 source out');
  const tail = p2Track.clips.find((c) => c.start >= p2.end - 0.002 && c.id !== p2.id);
  assert.ok(tail, JSON.stringify(p2Track));
  near(tail.start, p2.end, 0.0015, 'freeze tail start');
  near(tail.end, spans[2].end, 0.0015, 'freeze tail end');
  assert.equal(tail.muted, true);
  const stills = pngsIn(projectFolder);
  assert.equal(stills.length, 1, stills.join(', '));
  assert.match(stills[0], /^pic-2-freeze-.*\.png$/);
  assert.ok(tail.file.endsWith(stills[0]), JSON.stringify(tail));
  // The still is the picture's last frame (the one showing half a frame before its end): the first
  // frame that ffmpeg decodes from a frame and a half before the end.
  const lastFrame = join(sandbox.folder, 'last-frame.png');
  ffmpeg('-i', join(media, 'pic-2.mp4'), '-ss', String(old2 - 1.5 / 24), '-frames:v', '1', '-update', '1', lastFrame);
  const compared = String(spawnSync('ffmpeg', ['-nostdin', '-i', join(projectFolder, stills[0]), '-i', lastFrame,
    '-lavfi', '[0]format=rgb24[a];[1]format=rgb24[b];[a][b]psnr', '-f', 'null', '-'], { encoding: 'utf8' }).stderr);
  const psnr = compared.match(/average:([0-9.]+|inf)/);
  assert.ok(psnr && (psnr[1] === 'inf' || Number(psnr[1]) >= 30), `still against the last frame: ${compared.slice(-1500)}`);
  console.log(`freeze still ${stills[0]}: PSNR ${psnr[1]} dB against the picture's last frame`);
  // The title and the shape in proportion.
  const titled = timeline.texts.find((t) => t.id === title.text_id);
  near(titled.start, map(made.title.start, 0), 0.0015, 'title start');
  near(titled.end, map(made.title.start + made.title.duration, 0), 0.0015, 'title end');
  const shaped = timeline.shapes.find((s) => s.id === shape.id);
  near(shaped.start, map(made.shape.start, 1), 0.0015, 'shape start');
  near(shaped.end, map(made.shape.start + made.shape.duration, 1), 0.0015, 'shape end');

  // Each cue on its own words, as the judges hear them in the new narration.
  const lines = (await ok('get_subtitles')).original.lines;
  let worst = 0;
  for (const [p, list] of cueIDs.entries()) {
    for (const [j, id] of list.entries()) {
      const cue = lines.find((l) => l.id === id);
      const heard = judged[p].sentences[j];
      const wanted = originalCues.find((c) => c.id === id);
      assert.equal(cue.text, wanted.text, 'the text stays');
      for (const [edge, word, silence] of [['start', heard.wordStart, heard.speechStart], ['end', heard.wordEnd, heard.speechEnd]]) {
        const got = cue[edge] - spans[p].start;
        worst = Math.max(worst, Math.abs(got - word), Math.abs(got - silence));
        near(got, word, 0.15, `cue ${p}.${j} ${edge} against pocketsphinx_continuous`);
        near(got, silence, 0.15, `cue ${p}.${j} ${edge} against silencedetect`);
      }
    }
  }
  console.log(`cue edges: at most ${worst.toFixed(3)} s from the judges' word edges`);

  // An export of the synced project: a cut at every span start, within one frame.
  const exported = await patient.ok('export_video', { project: project.project, preset: 'quick_review', name: 'Synced' });
  const file = (await finished(exported.job_id)).path;
  const rate = String(run('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-show_entries', 'stream=r_frame_rate',
    '-of', 'csv=p=0', file], { encoding: 'utf8' })).trim().split('/').map(Number);
  const frame = rate[1] / rate[0];
  const cuts = [...String(spawnSync('ffmpeg', ['-nostdin', '-i', file, '-vf', 'scdet=threshold=10,metadata=print:file=-',
    '-an', '-f', 'null', '-'], { encoding: 'utf8', maxBuffer: 1 << 26 }).stdout).matchAll(/lavfi\.scd\.time=([0-9.]+)/g)]
    .map((m) => Number(m[1]));
  console.log(`scdet cuts: ${cuts.map((c) => c.toFixed(3)).join(', ')}; span starts ${spans.slice(1).map((s) => s.start.toFixed(3)).join(', ')}`);
  for (const span of spans.slice(1))
    assert.ok(cuts.some((c) => Math.abs(c - span.start) <= frame + 1e-6), `no cut within a frame of ${span.start}: ${cuts}`);

  // One undo takes the whole sync back; the still stays on disk, as voice files do.
  assert.equal((await ok('undo', { steps: 1 })).undone_steps, 1);
  assert.deepEqual(withoutPlayhead(await ok('get_timeline')), original);
  assert.deepEqual((await ok('get_subtitles')).original.lines, originalCues);
  assert.ok(existsSync(join(projectFolder, stills[0])));
});
console.log('sync_voiceover through orvik-mcp: all checks passed');
