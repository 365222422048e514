// sync_voiceover on narration that Orvik itself spoke, through the official MCP SDK client →
// orvik-mcp → the running application: a 20 s project of two pictures, a title and two cues
// written as the script writes them; add_voiceover speaks the script's two lines after the
// edit, and sync_voiceover maps each old paragraph to its new line with its cue. Judged: the
// job succeeds, each cue lies within 0.1 s of its line's speech as ffmpeg's silencedetect finds
// it, the texts stay, and one undo restores the timeline and the cues.
// Usage: node syncownvoice.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, clipsAdded, ffmpeg } from './session.mjs';
import { seconds, speech } from './narrationproject.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node syncownvoice.mjs /path/to/orvik-mcp /path/to/orvik');
for (const tool of ['ffmpeg', 'ffprobe']) {
  if (spawnSync('sh', ['-c', `command -v ${tool}`]).status !== 0) {
    if (process.env.CI === 'true') assert.fail(`${tool} is missing`);
    console.log(`skipped: ${tool} is missing`);
    process.exit(77);
  }
}

const sandbox = makeSandbox(app, 'orvik-sync-own-voice-sdk-', { ownHome: true, media: true, logsApp: true });
const { media } = sandbox;
// The script: each line is one cue of the old edit and one line of the new narration.
const script = ['Today we will talk about the weather.', 'It is going to rain tomorrow.'];
const paragraphs = [{ from: 0, to: 10, cue: [1, 4] }, { from: 10, to: 20, cue: [12, 15] }];
for (const [p, look] of ['null', 'negate'].entries())
  ffmpeg('-f', 'lavfi', '-i', `testsrc2=size=320x240:rate=24:duration=10,${look}`, '-c:v', 'libx264', '-pix_fmt', 'yuv420p',
    join(media, `pic-${p}.mp4`));
const srtTime = (t) => `00:00:${String(Math.floor(t)).padStart(2, '0')},${String(Math.round((t % 1) * 1000)).padStart(3, '0')}`;
writeFileSync(join(media, 'script.srt'),
  paragraphs.map((p, i) => `${i + 1}\n${srtTime(p.cue[0])} --> ${srtTime(p.cue[1])}\n${script[i]}\n`).join('\n'));

const { call, ok, finished, run: runChecks } = clientSession(helper, sandbox, 'orvik-sync-own-voice-test');
const withoutPlayhead = (t) => { const { playhead, selected, ...rest } = t; return rest; };
const near = (a, b, tolerance, what) => assert.ok(Math.abs(a - b) <= tolerance, `${what}: ${a} against ${b}`);

await runChecks(async () => {
  await ok('open_folder', { path: media });
  await ok('new_project', { name: 'Weather' });
  await clipsAdded(call, { clips: [
    { file: 'pic-0.mp4', track: 'V1', start: 0 }, { file: 'pic-1.mp4', track: 'V1', start: 10 }, { file: 'script.srt' }] });
  const title = await ok('set_text', { text: 'Weather', font_size: 40, start: 0.5, duration: 2 });

  // Orvik speaks the script after the edit, one clip per line.
  const spoken = await ok('add_voiceover', { lines: script.map((text, i) => ({ text, start: 22 + 8 * i })) });
  assert.equal(spoken.added.length, 2, JSON.stringify(spoken));
  assert.deepEqual(spoken.added.map((a) => a.text), script);
  console.log(`voice: ${JSON.stringify(spoken.voice)}`);

  const timeline = await ok('get_timeline');
  const clips = timeline.tracks.flatMap((t) => t.clips);
  const picture = (p) => clips.find((c) => (c.file ?? '').endsWith(`pic-${p}.mp4`)).id;
  const cues = (await ok('get_subtitles')).original.lines;
  assert.deepEqual(cues.map((c) => c.text), script, 'the cues are the script as written');
  const original = withoutPlayhead(timeline);
  const originalCues = cues;

  const job = await ok('sync_voiceover', {
    language: 'en',
    start: 0,
    paragraphs: paragraphs.map((p, i) => ({
      from: p.from, to: p.to,
      voiceover_id: spoken.added[i].id,
      clips: [{ clip_id: picture(i), fit: 'trim' }],
      texts: i === 0 ? [title.text_id] : [],
      subtitles: [cues[i].id],
    })),
  });
  assert.equal(job.status, 'started', JSON.stringify(job));
  const done = await finished(job.job_id);
  assert.equal(done.applied, true, JSON.stringify(done));
  const spans = done.paragraphs;
  assert.equal(spans.length, 2, JSON.stringify(done));

  // Each cue on its line's speech, as silencedetect hears the line's file.
  const synced = (await ok('get_subtitles')).original.lines;
  let worst = 0;
  for (const [i, added] of spoken.added.entries()) {
    const file = join(media, 'Orvik', 'Voiceovers', basename(added.file));
    const stretches = speech(file, seconds(file));
    assert.equal(stretches.length, 1, `${added.file}: ${JSON.stringify(stretches)}`);
    const cue = synced.find((c) => c.id === cues[i].id);
    assert.equal(cue.text, script[i], 'the text stays');
    for (const [edge, at] of [['start', stretches[0].start], ['end', stretches[0].end]]) {
      const got = cue[edge] - spans[i].start;
      worst = Math.max(worst, Math.abs(got - at));
      near(got, at, 0.1, `cue ${i} ${edge} against silencedetect`);
    }
  }
  console.log(`cue edges: at most ${worst.toFixed(3)} s from the speech silencedetect finds`);

  // One undo takes the whole sync back.
  assert.equal((await ok('undo', { steps: 1 })).undone_steps, 1);
  assert.deepEqual(withoutPlayhead(await ok('get_timeline')), original);
  assert.deepEqual((await ok('get_subtitles')).original.lines, originalCues);
});
console.log('sync_voiceover of Orvik\'s own narration through orvik-mcp: all checks passed');
