// Damaged project files through the official MCP SDK client and orvik-mcp, against the real
// application: a frame size of 1e308 (once an export that ended the application in the painter),
// source lengths, speeds, starts and rotations no edit makes, and past-bound numbers in every kind
// of item (clips' placements, crops and gains, texts, shapes, looks, markers, keyframes, fades,
// transitions, subtitles and their translation, the frame rate). Each file opens with its repair
// said in words, get_timeline shows a main track whose clips follow one another without overlap,
// and the export either ends in a file ffprobe judges (its length the timeline's, picture and sound
// of one length, its frame the media's) or, for a frame no export paints, is refused in words; get_status answers after each.
// Usage: node damaged.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { subtitleDocument } from './projectfiles.mjs';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, ffmpeg, payload, text } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node damaged.mjs /path/to/orvik-mcp /path/to/orvik');

const sandbox = makeSandbox(app, 'orvik-damaged-sdk-', { logsApp: true, ownHome: true, media: true });
const { call, ok, patient, ended, run: runChecks } = clientSession(helper, sandbox, 'orvik-damaged-test');
const media = sandbox.media;
const at = (name) => join(media, name);
const movie = at('two-seconds.mp4');
ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=320x180:rate=25:duration=2', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=2',
  '-pix_fmt', 'yuv420p', '-c:v', 'libx264', '-c:a', 'aac', '-shortest', movie);
// A voice-over of 1.1 s, as an added voice-over line saves one.
const voice = at('voice.m4a');
ffmpeg('-f', 'lavfi', '-i', 'sine=frequency=330:duration=1.1', '-c:a', 'aac', voice);
const voiceOver = (length) => ({ audioTracks: [{ id: '66666666-6666-4666-8666-666666666666', clips: [{ id: '77777777-7777-4777-8777-777777777777', sourceURL: `file://${encodeURI(voice)}`, isAudioOnly: true, sourceStart: 0, sourceDuration: length, timelineStart: 1, audioAssetDuration: length }] }] });

// Three 2 s clips of the movie back to back, with one clip's saved fields replaced by `damage`
// and the timeline's other items (texts, shapes, looks, markers) from `items`.
// A subtitle document as a project saves one.
const subtitles = subtitleDocument;
const cueID = (n) => `5555555${n}-5555-4555-8555-555555555555`;

function project(index, damage, items = {}) {
  const clip = (i) => ({
    id: `2222222${i}-2222-4222-8222-222222222222`, sourceURL: `file://${encodeURI(movie)}`, sourceStart: 0, sourceDuration: 2,
    timelineStart: 2 * i, info: { duration: 2, displaySize: [320, 180], frameRate: 25, hasAudio: true },
  });
  const clips = [0, 1, 2].map(clip);
  clips[index] = { ...clips[index], ...damage(clips[index]) };
  return JSON.stringify({ formatVersion: 34, timeline: { mainClips: clips, ...items } });
}
const rows = [
  { name: 'size', index: 0, damage: (c) => ({ info: { ...c.info, displaySize: [1e308, 1e308] } }), said: /mainClips\[0\]\.info\.displaySize\.width of 1e\+308/, refused: /^Not exported: the video’s frame would be 16384×16384 pixels, larger than Orvik paints an export frame \(at most 8192 pixels a side\)/ },
  { name: 'negative-length', index: 1, damage: () => ({ sourceDuration: -5 }), said: /source length -5\.0 s was not above 0/, seconds: 6 },
  { name: 'endless-length', index: 0, damage: () => ({ sourceDuration: 1e308 }), said: /ran past the end of its 2\.0 s file/, seconds: 6 },
  { name: 'no-speed', index: 0, damage: () => ({ speed: 1e-308 }), said: /speed 1e-308 was below 0\.05; it now plays at 0\.05\./, seconds: 6 },
  { name: 'before-zero', index: 2, damage: () => ({ timelineStart: -1e308 }), said: /timelineStart of -1e\+308 was outside what Orvik can play; it is now 0\.0\./, seconds: 6 },
  // A clip's rotation of many turns is read as saved and drawn by its remainder within a turn.
  { name: 'spun', index: 1, damage: () => ({ rotationDegrees: 1e308 }), unsaid: [/rotation/], seconds: 6 },
  // Every other saved number of every item kind: bounded on opening, and each repair said.
  { name: 'source-start', index: 1, damage: () => ({ sourceStart: 1e308 }), said: /mainClips\[1\]\.sourceStart of 1e\+308 .*now 0\.0/, seconds: 6 },
  { name: 'source-past-end', index: 1, damage: () => ({ sourceStart: 500 }), said: /source start 500\.0 s was past the end of its 2\.0 s file/, seconds: 6 },
  { name: 'opacity-volume', index: 0, damage: () => ({ opacity: 1e308, volume: -1e308 }), said: [/mainClips\[0\]\.opacity of 1e\+308 .*now 100\.0/, /mainClips\[0\]\.volume of -1e\+308 .*now -100\.0/], seconds: 6 },
  // An opacity past 0 to 1 is read as saved and drawn within it.
  { name: 'opacity-beyond', index: 0, damage: () => ({ opacity: 3 }), unsaid: [/opacity/], seconds: 6 },
  { name: 'opacity-below', index: 1, damage: () => ({ opacity: -3 }), unsaid: [/opacity/], seconds: 6 },
  // A gain past silence to +6 dB is read as saved and mixed within it.
  { name: 'volume-beyond', index: 2, damage: () => ({ volume: 5 }), unsaid: [/volume/], seconds: 6 },
  { name: 'volume-below', index: 0, damage: () => ({ volume: -1 }), unsaid: [/volume/], seconds: 6 },
  { name: 'fades-transition', index: 0, damage: () => ({ fadeInDuration: -1e308, fadeOutDuration: 1e308, transitionAfter: 'crossfade', transitionDuration: -5 }), said: [/mainClips\[0\]\.fadeInDuration/, /mainClips\[0\]\.fadeOutDuration/, /mainClips\[0\]\.transitionDuration of -5\.0 .*now 0\.0/], seconds: 6 },
  { name: 'keyframes-markers', index: 2, damage: () => ({ animation: { opacity: { keys: [{ time: 1e308, value: 1 }] } }, markers: [{ id: '33333333-3333-4333-8333-333333333333', sourceTime: 1e308 }] }), items: { rulerMarkers: [{ id: '44444444-4444-4444-8444-444444444444', sourceTime: -1e308 }] }, said: [/mainClips\[2\]\.animation\.opacity\.keys\[0\]\.time of 1e\+308/, /mainClips\[2\]\.markers\[0\]\.sourceTime of 1e\+308/, /rulerMarkers\[0\]\.sourceTime of -1e\+308/], seconds: 6 },
  // A text's rotation, its length of no time and its start before 0 are read as saved: any finite angle draws.
  { name: 'text-spun', index: 0, damage: () => ({}), items: { textOverlays: [{ text: 'Title', timelineStart: 1, duration: 2, rotationDegrees: 1e308 }] }, unsaid: [/rotationDegrees/], seconds: 6 },
  { name: 'text-endless', index: 0, damage: () => ({}), items: { textOverlays: [{ text: 'Title', timelineStart: 0.5, duration: 1e308 }] }, said: /textOverlays\[0\]\.duration of 1e\+308 .*now 3\.0/, seconds: 6 },
  { name: 'text-before', index: 0, damage: () => ({}), items: { textOverlays: [{ text: 'Title', timelineStart: -1e308, duration: -3 }] }, said: [/textOverlays\[0\]\.timelineStart of -1e\+308 .*now 0\.0/], unsaid: [/textOverlays\[0\]\.duration/], seconds: 6 },
  { name: 'text-early', index: 0, damage: () => ({}), items: { textOverlays: [{ text: 'Title', timelineStart: -1, duration: 0, rotationDegrees: 400 }, { text: 'Narrow', timelineStart: 1, duration: 2, boxWidth: -0.5 }] }, unsaid: [/textOverlays/], seconds: 6 },
  // A rolling number's ends and decimals are read as saved, of any size: an end too large to write shows its sign.
  { name: 'number-huge', index: 0, damage: () => ({}), items: { textOverlays: [{ text: '', timelineStart: 0, duration: 2, number: { from: 1e16, to: -1e19, fractionDigits: 12 } }] }, unsaid: [/number/], seconds: 6 },
  { name: 'shape', index: 0, damage: () => ({}), items: { shapes: [{ kind: 'rectangle', timelineStart: 1e308, duration: 1e308, rotationDegrees: -1e308 }] }, said: [/shapes\[0\]\.timelineStart of 1e\+308 .*now 0\.0/, /shapes\[0\]\.duration of 1e\+308 .*now 3\.0/, /shapes\[0\]\.rotationDegrees of -1e\+308/], seconds: 6 },
  // A clip's fixed placement and crop, and the values of its keys, within what a frame can show.
  { name: 'placement-crop', index: 0, damage: () => ({ placement: { centerX: 1e308, centerY: -1e308, width: 1e308, height: -2 }, crop: { top: 1e308, bottom: 0, leading: -1e308, trailing: 0 } }), said: [/mainClips\[0\]\.placement\.centerX of 1e\+308 .*now 100\.0/, /mainClips\[0\]\.placement\.centerY of -1e\+308 .*now -100\.0/, /mainClips\[0\]\.placement\.width of 1e\+308/, /mainClips\[0\]\.placement\.height of -2\.0 .*now 0\.0/, /mainClips\[0\]\.crop\.top of 1e\+308 .*now 0\.45/, /mainClips\[0\]\.crop\.leading of -1e\+308/], seconds: 6 },
  { name: 'keyframe-values', index: 1, damage: () => ({ animation: { opacity: { keys: [{ time: 0, value: 1e308 }, { time: 1, value: -2 }] }, centerX: { keys: [{ time: 0, value: -1e308 }] }, width: { keys: [{ time: 0, value: 1e308 }] }, rotation: { keys: [{ time: 0, value: 810 }] } } }), said: [/mainClips\[1\]\.animation\.opacity\.keys\[0\]\.value of 1e\+308 .*now 1\.0/, /mainClips\[1\]\.animation\.opacity\.keys\[1\]\.value of -2\.0 .*now 0\.0/, /mainClips\[1\]\.animation\.centerX\.keys\[0\]\.value of -1e\+308 .*now -100\.0/, /mainClips\[1\]\.animation\.width\.keys\[0\]\.value of 1e\+308 .*now 100\.0/, /mainClips\[1\]\.animation\.rotation\.keys\[0\]\.value of 810\.0 .*now 90\.0/], seconds: 6 },
  // Gains from silence to +6 dB: the clip's, its curve's, its preset's strength, and the mix's.
  { name: 'gains', index: 1, damage: () => ({ volume: 1e308, presetAnimation: { entrance: 'fade', exit: 'none', intensity: 1e308 }, videoFadeInDuration: 0.5, volumeCurve: { keys: [{ time: 0, value: 1e308 }, { time: 1, value: -1e308 }] } }), items: { mainVolume: 1e308, masterVolume: -1e308 }, said: [/mainClips\[1\]\.volume of 1e\+308 .*now 100\.0/, /mainClips\[1\]\.presetAnimation\.intensity of 1e\+308 .*now 1\.0/, /mainClips\[1\]\.volumeCurve\.keys\[0\]\.value of 1e\+308/, /mainClips\[1\]\.volumeCurve\.keys\[1\]\.value of -1e\+308/, /mainVolume of 1e\+308 .*now 2\.0/, /masterVolume of -1e\+308 .*now 0\.0/], seconds: 6 },
  // The subtitles and the translation saved beside them: each cue from 0 to a day, said with its
  // index; one ending before its start stays so, as a subtitle file's reader keeps it, unsaid.
  { name: 'subtitles-translation', index: 0, damage: () => ({}), items: { subtitle: subtitles([{ id: cueID(1), start: 1e308, end: 1, text: 'One' }, { id: cueID(2), start: 2, end: 1, text: 'Two' }]), subtitleCompanion: { translation: subtitles([{ id: cueID(3), start: -1e308, end: 1, text: 'Eins' }, { id: cueID(4), start: 3, end: -5, text: 'Zwei' }]), targetLanguage: 'de' } }, said: [/subtitle\.cues\[0\]\.start of 1e\+308/, /subtitleCompanion\.translation\.cues\[0\]\.start of -1e\+308 .*now 0\.0/, /subtitleCompanion\.translation\.cues\[1\]\.end of -5\.0 .*now 0\.0/], unsaid: [/subtitle\.cues\[1\]/, /translation\.cues\[1\]\.end of 0\.0/], seconds: 6 },
  // A frame rate is a whole number: a fraction is no rate a timeline keeps, and the file is no project.
  { name: 'frame-rate', index: 0, damage: () => ({}), items: { frameRate: 29.97 }, unopened: '“frame-rate.orvik” isn’t a Orvik project file.' },
  // Any other whole number reads as 24 fps: the rate's own reading, not a repair, so unsaid.
  { name: 'frame-rate-absurd', index: 0, damage: () => ({}), items: { frameRate: -1e308 }, unsaid: [/frameRate/], seconds: 6 },
  { name: 'frame-rate-25', index: 0, damage: () => ({}), items: { frameRate: 25 }, unsaid: [/frameRate/], seconds: 6 },
  // A text's and a shape's place, size and line; a look's strength. A colour is read as saved,
  // and drawn within 0 to 1.
  { name: 'text-place-style', index: 0, damage: () => ({}), items: { textOverlays: [{ text: 'Title', timelineStart: 1, duration: 2, centerX: 1e308, boxWidth: -1e308, style: { fontSize: 1e308, letterSpacing: -1e308 } }] }, said: [/textOverlays\[0\]\.centerX of 1e\+308 .*now 100\.0/, /textOverlays\[0\]\.boxWidth of -1e\+308 .*now -100\.0/, /textOverlays\[0\]\.style\.fontSize of 1e\+308/, /textOverlays\[0\]\.style\.letterSpacing of -1e\+308/], seconds: 6 },
  { name: 'shape-size-colour', index: 0, damage: () => ({}), items: { shapes: [{ kind: 'rectangle', timelineStart: 1, duration: 2, width: 1e308, height: -1e308, lineWidth: 1e308, color: { red: 1e308, green: -1e308, blue: 0, opacity: 1 } }] }, said: [/shapes\[0\]\.width of 1e\+308 .*now 100\.0/, /shapes\[0\]\.height of -1e\+308/, /shapes\[0\]\.lineWidth of 1e\+308/], unsaid: [/color/], seconds: 6 },
  { name: 'look-strength', index: 0, damage: () => ({}), items: { filters: [{ timelineStart: 0, duration: 2, strength: 1e308 }] }, said: /filters\[0\]\.strength of 1e\+308 .*now 100\.0/, seconds: 6 },
  { name: 'look', index: 0, damage: () => ({}), items: { filters: [{ timelineStart: 1e308, duration: 1e308 }] }, said: [/filters\[0\]\.timelineStart of 1e\+308 .*now 0\.0/, /filters\[0\]\.duration of 1e\+308 .*now 3\.0/], seconds: 6 },
  // A voice-over saved a day long beside its 1.1 s file: held to its file, so the export is the
  // timeline's 6 s and no day of mixed sound fills the disk.
  { name: 'voice-over-endless', index: 0, damage: () => ({}), items: voiceOver(1e308), said: [/Audio track 1 clip 1 \("voice\.m4a"\): its saved sound length 360000\.0 s was longer than its file, which plays 1\.1 s; it is now 1\.1 s\./, /its saved source length 360000\.0 s ran past the end of its 1\.1 s file/], seconds: 6 },
  { name: 'voice-over-long', index: 0, damage: () => ({}), items: voiceOver(500), said: /its saved sound length 500\.0 s was longer than its file/, seconds: 6 },
  // A shape's negative size, zero length, start before 0 and turn past 360° are taken as stored,
  // unsaid; a cue's confidence is a share.
  { name: 'shape-negative', index: 0, damage: () => ({}), items: { shapes: [{ kind: 'rectangle', timelineStart: -1, duration: 0, width: -0.3, height: -0.2, rotationDegrees: 400 }] }, unsaid: [/shapes\[0\]/], seconds: 6 },
  { name: 'cue-confidence', index: 0, damage: () => ({}), items: { subtitle: subtitles([{ id: cueID(1), start: 0, end: 1, text: 'One' }, { id: cueID(2), start: 2, end: 3, text: 'Two' }]), subtitleCompanion: { cueMeta: { [cueID(1)]: { recognitionConfidence: 1e308 }, [cueID(2)]: { recognitionConfidence: -1e308 } }, targetLanguage: 'de' } }, unsaid: [/recognitionConfidence/], seconds: 6 },
  // Two clips under one id: the later gets its own (the main track's three ids are distinct below).
  { name: 'duplicate-clip-id', index: 1, damage: () => ({ id: '22222220-2222-4222-8222-222222222222' }), said: /mainClips\[1\] had the id 22222220-2222-4222-8222-222222222222, which mainClips\[0\] holds too/, seconds: 6 },
  // A cue of 100 KB keeps its first 10,000 characters, said.
  { name: 'long-cue', index: 0, damage: () => ({}), items: { subtitle: subtitles([{ id: cueID(1), start: 0, end: 1, text: 'word '.repeat(20000) }]) }, said: /subtitle\.cues\[0\]\.text held 100000 characters, more than the 10000 a saved text may hold/, seconds: 6 },
];

function probe(file) {
  const result = spawnSync('ffprobe', ['-v', 'error', '-show_format', '-show_streams', '-of', 'json', file], { encoding: 'utf8' });
  assert.equal(result.status, 0, `ffprobe ${file}: ${result.stderr}`);
  return JSON.parse(result.stdout);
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
    writeFileSync(file, project(row.index, row.damage, row.items));
    if (row.unopened) {
      const refused = await call('open_project', { path: file });
      assert.equal(refused.isError, true, `${row.name}: ${text(refused)}`);
      assert.equal(text(refused), row.unopened, row.name);
      await statusAnswers(row.name);
      continue;
    }
    const opened = await ok('open_project', { path: file });
    for (const said of [].concat(row.said ?? [])) assert.ok((opened.repaired ?? []).some((s) => said.test(s)), `${row.name}: ${said}: ${JSON.stringify(opened)}`);
    for (const unsaid of row.unsaid ?? []) assert.ok(!(opened.repaired ?? []).some((s) => unsaid.test(s)), `${row.name}: ${unsaid}: ${JSON.stringify(opened)}`);

    // The main track: in order, each clip after the one before, none before 0, all finite; every
    // number read back finite.
    const timeline = await ok('get_timeline', { project: opened.project });
    const numbers = (value) => (typeof value === 'number' ? [value] : value && typeof value === 'object' ? Object.values(value).flatMap(numbers) : []);
    assert.ok(numbers(timeline).every((n) => Number.isFinite(n)), `${row.name}: ${JSON.stringify(timeline).slice(0, 400)}`);
    const clips = timeline.tracks[0].clips;
    assert.equal(clips.length, 3, row.name);
    assert.equal(new Set(clips.map((c) => c.id)).size, 3, `${row.name}: ${JSON.stringify(clips)}`);
    clips.forEach((clip, i) => {
      assert.ok(Number.isFinite(clip.start) && Number.isFinite(clip.end) && clip.start >= 0 && clip.end > clip.start, `${row.name}: ${JSON.stringify(clip)}`);
      if (i > 0) assert.ok(clip.start >= clips[i - 1].end - 0.002, `${row.name}: clip ${i + 1} overlaps: ${JSON.stringify(clips)}`);
    });

    // The first export may come while the video engine is still being found: asked again then.
    const asked = await patient.call('export_video', { project: opened.project, name: row.name });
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
      const audio = facts.streams.find((s) => s.codec_type === 'audio');
      assert.ok(audio, `${row.name}: no sound`);
      // Picture and sound end together: no picture cut short under its sound.
      assert.ok(Math.abs(Number(video.duration) - Number(audio.duration)) < 0.15, `${row.name}: picture ${video.duration} s, sound ${audio.duration} s`);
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
