// Every tool reads its arguments as its own rules say, through the official MCP SDK client and
// orvik-mcp against the real application: a table of (tool, arguments, the answer) drawn from the
// tools' own edge cases. The typed readers take a number as its text, 0, 1 and "TRUE" as
// Booleans and "20" or " 3.5 " as numbers; a tool's own clamps, snaps and refusal texts are the
// answers for values outside what its schema lists, never a refusal of the router's own.
// Usage: node readings.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, clipsAdded, ffmpeg, images, payload, text } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node readings.mjs /path/to/orvik-mcp /path/to/orvik');

const sandbox = makeSandbox(app, 'orvik-readings-sdk-', { logsApp: true, ownHome: true, media: true });
const { media } = sandbox;
const { call, ok, patient, run: runChecks } = clientSession(helper, sandbox, 'orvik-readings-test');
for (const [name, seconds] of [['two.mp4', 2], ['ten.mp4', 10]])
  ffmpeg('-f', 'lavfi', '-i', `testsrc2=size=160x120:rate=24:duration=${seconds}`, '-f', 'lavfi',
    '-i', `sine=frequency=440:duration=${seconds}`, '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest',
    join(media, name));
ffmpeg('-f', 'lavfi', '-i', 'color=c=0x3060a0:size=160x120', '-frames:v', '1', join(media, 'still.png'));
for (const name of ['one.txt', 'two.txt', 'three.txt']) writeFileSync(join(media, name), 'x');
writeFileSync(join(media, 'notes.txt'), 'hello world '.repeat(100));

const near = (a, b) => Math.abs(a - b) < 0.002;
const mainClips = async () => (await ok('get_timeline')).tracks.find((track) => track.track === 'V1')?.clips ?? [];
// The refusal's text: plain, or the "error" of a refusal with details.
const refusalText = (result) => payload(result)?.error ?? text(result);

// What one row expects: the refusal text exactly, or a check of the answer.
const refusedWith = (words) => (result, what) => {
  assert.equal(result.isError, true, `${what} was taken: ${text(result).slice(0, 300)}`);
  assert.equal(refusalText(result), words, what);
};
const takenAs = (check) => async (result, what) => {
  assert.equal(result.isError, false, `${what}: ${text(result).slice(0, 400)}`);
  await check(payload(result), what);
};
// A source window refused as entry `index` of the clips batch: the text exactly, and the details
// naming the parameter as the entry has it, the batch and the index. An image first waits for
// the video engine, which the application locates after it starts.
const windowRefusal = (clips, words, parameter, index) => ['add_clips', { clips }, async (first, what) => {
  let result = first;
  for (let tries = 0; payload(result)?.retryable === true && tries < 40; ++tries) {
    await new Promise((resolve) => setTimeout(resolve, 500));
    result = await call('add_clips', { clips });
  }
  refusedWith(words)(result, what);
  const details = payload(result);
  assert.deepEqual([details?.parameter, details?.batch, details?.index], [parameter, 'clips', index], `${what}: ${text(result)}`);
}];

await runChecks(async () => {
  await ok('open_folder', { path: media });
  await clipsAdded(call, { clips: [{ file: 'two.mp4' }, { file: 'ten.mp4' }] });
  const [two] = await mainClips();
  const seam = (duration) => ({ type: 'crossFade', after_clip_id: two.id, duration });
  const seamLength = (length) => takenAs((answer, what) => assert.ok(near(answer.seams[0].duration, length), `${what}: ${JSON.stringify(answer)}`));
  const settings = async () => JSON.stringify(await ok('get_settings'));
  const style = (given) => ({ style: given });
  const styleTaken = (check = () => {}) => takenAs((answer, what) => check(answer.style, what));

  const table = [
    // The settings tool: a number written as text is read as the number; its own sentences.
    ['set_settings', { optimized_media_cache_gb: '20' }, takenAs(async (_, what) =>
      assert.match(await settings(), /"optimized_media_cache_gb":20\b/, what))],
    ['set_settings', { optimized_media_cache_gb: 3 }, refusedWith('optimized_media_cache_gb must match a Settings preset: 2, 5, 10, 20 or 50.')],
    ['set_settings', { optimized_media_cache_gb: 2.5 }, refusedWith('optimized_media_cache_gb must be a whole number.')],
    ['set_settings', { daily_ai_credit_limit: 1000000.5 }, refusedWith('daily_ai_credit_limit must be a whole number from 0 to 1000000.')],
    ['set_settings', { daily_ai_credit_limit: -1 }, refusedWith('daily_ai_credit_limit must be a whole number from 0 to 1000000.')],
    ['set_settings', { daily_ai_credit_limit: 1000001 }, refusedWith('daily_ai_credit_limit must be a whole number from 0 to 1000000.')],
    ['set_settings', { daily_ai_credit_limit: '250' }, takenAs(async (answer, what) => {
      // Lower than the limit in force it is applied at once; a raise asks first, naming 250.
      if (answer.status === 'needs_confirmation') assert.match(answer.question, /-> 250\.0 credits/, what);
      else assert.match(await settings(), /"daily_ai_credit_limit":250\b/, what);
    })],
    // The subtitle look: a Boolean shadow, and each bound in the tool's own sentence.
    ['edit_subtitles', style('top'), refusedWith('style must be an object, e.g. {"position": "top", "size": 64}.')],
    ['edit_subtitles', style({ margin: 0.46 }), refusedWith('style.margin is a fraction of the frame height, from 0 to 0.45.')],
    ['edit_subtitles', style({ margin: 0.45 }), styleTaken((look, what) => assert.equal(look.margin, 0.45, what))],
    ['edit_subtitles', style({ size: 19.9 }), refusedWith('style.size must be 20 to 140 (pixels on a frame 1080 pixels tall).')],
    ['edit_subtitles', style({ size: 140.5 }), refusedWith('style.size must be 20 to 140 (pixels on a frame 1080 pixels tall).')],
    ['edit_subtitles', style({ size: 140 }), styleTaken((look, what) => assert.equal(look.size, 140, what))],
    ['edit_subtitles', style({ line_spacing: 0.9 }), refusedWith('style.line_spacing is a multiple of the line height, from 1 (normal) to 2; it cannot go below 1.')],
    ['edit_subtitles', style({ highlight_scale: 1.31 }), refusedWith('style.highlight_scale must be 1 to 1.3.')],
    ['edit_subtitles', style({ shadow: true, box: '#202020' }), refusedWith('Give style.shadow or style.box, not both: a shadow goes with an outline, the bar has none.')],
    ['edit_subtitles', style({ shadow: false, box: '#202020' }), styleTaken((look, what) => assert.ok(look.box, what))],
    ['edit_subtitles', style({ shadow: true, outline: '#000000' }), styleTaken((look, what) => assert.match(look.shadow, /^#000000/i, what))],
    ['edit_subtitles', style({ shadow: false }), styleTaken((look, what) => assert.equal(look.shadow, 'none', what))],
    ['edit_subtitles', style({ bold: 0 }), styleTaken((look, what) => assert.equal(look.bold, false, what))],
    // Transitions: the length is the seam's to settle, not a refusal (2 s into 10 s: 0.4 of 2 s).
    ['set_transition', seam(5), seamLength(0.8)],
    ['set_transition', seam(10), seamLength(0.8)],
    ['set_transition', seam(0.05), seamLength(0.1)],
    ['set_transition', seam('0.5'), seamLength(0.5)],
    // A length past the bound is the tool's too: clamped to 3 s, then to what the seam allows; the
    // seam names the length asked.
    ...[1e308, '1e300'].map((length) => ['set_transition', seam(length), takenAs((answer, what) => {
      assert.ok(near(answer.seams[0].duration, 0.8), `${what}: ${JSON.stringify(answer)}`);
      assert.equal(answer.seams[0].shortened_from, Number(length), what);
    })]),
    ['set_transition', seam(-1e308), seamLength(0.1)],
    // Placing clips: an in a hair before 0 starts at 0; a source window past the file is the refusal
    // of its entry of the batch; a sound effect's own refusals.
    ['add_clips', { clips: [{ file: 'ten.mp4', source_in: -0.03, track: 'V2' }] }, takenAs(async (answer, what) => {
      const placed = (await ok('get_timeline')).tracks.find((track) => track.track === 'V2').clips[0];
      assert.equal(placed.source_in, 0, `${what}: ${JSON.stringify(placed)}`);
    })],
    windowRefusal([{ file: 'ten.mp4', source_in: 10 }], 'clips[0]: source_in must be 0.0 to 9.9; requested 10.0. Use 9.9. '
      + 'Nothing was applied. Nothing in this batch was applied.', 'source_in', 0),
    windowRefusal([{ file: 'two.mp4' }, { file: 'ten.mp4', source_in: 2, source_out: 2.05 }], 'clips[1]: source_out must be '
      + '2.1 to 10.0; requested 2.05. Use 2.1. Nothing was applied. Nothing in this batch was applied.', 'source_out', 1),
    windowRefusal([{ file: 'still.png', source_out: 0.05 }], 'clips[0]: source_out must be 0.1 to 60.0; requested 0.05. '
      + 'Use 0.1. Nothing was applied. Nothing in this batch was applied.', 'source_out', 0),
    ['add_clips', { clips: [{ sound_effect: { preset: 'whoosh', variation: 1000 } }] },
      refusedWith('clips[0].sound_effect: variation must be a whole number from 0 to 999.')],
    ['add_clips', { clips: [{ sound_effect: { preset: 'whoosh', variation: -1 } }] },
      refusedWith('clips[0].sound_effect: variation must be a whole number from 0 to 999.')],
    ['add_clips', { clips: [{ sound_effect: 'whoosh' }] }, refusedWith('clips[0].sound_effect must be an object with a preset.')],
    // The readers: 1 and "TRUE" are true, 2 is no Boolean, " 3.5 " is 3.5, a whole number as text counts.
    ['edit_clip', { clip_id: two.id, hidden: 1 }, takenAs(async (_, what) => assert.equal((await mainClips())[0].hidden, true, what))],
    ['edit_clip', { clip_id: two.id, hidden: 'FALSE' }, takenAs(async (_, what) => assert.ok(!(await mainClips())[0].hidden, what))],
    ['edit_clip', { clip_id: two.id, hidden: 2 }, refusedWith('hidden must be true or false.')],
    ['seek', { time: ' 3.5 ' }, takenAs((answer, what) => assert.equal(answer.playhead, 3.5, what))],
    ['seek', { time: -1 }, takenAs((answer, what) => {
      assert.equal(answer.playhead, 0, what);
      assert.equal(answer.adjustments, undefined, `${what}: the tool says what it did, nothing is added`);
    })],
    ['seek', { time: 'soon' }, refusedWith('time must be a number.')],
    // A time past the bound, as a number or as text, lands on the timeline's end like any past it.
    ...[99999, 399999, 1e300, '1e300'].map((time) => ['seek', { time }, takenAs(async (answer, what) => {
      assert.equal(answer.playhead, (await ok('get_timeline')).duration, `${what}: ${JSON.stringify(answer)}`);
      assert.equal(answer.adjustments, undefined, what);
    })]),
    ['seek', { time: -1e300 }, takenAs((answer, what) => assert.equal(answer.playhead, 0, what))],
    // A listing's length: below 1 counts as 1.
    ['open_folder', { path: media, max_files: 0 }, takenAs((answer, what) => assert.equal(answer.files.length, 1, `${what}: ${JSON.stringify(answer)}`))],
    ['open_folder', { path: media, max_files: '2' }, takenAs((answer, what) => assert.equal(answer.files.length, 2, what))],
    // Status: the flags are read models first; a model id without models=true is not read.
    ['get_status', { model: [1] }, takenAs((answer, what) => assert.equal(answer.generation_models, undefined, what))],
    ['get_status', { models: 'maybe', screen: 'maybe' }, refusedWith('models must be true or false.')],
    // A path that is no folder is the refusal, before max_files is read.
    ['open_folder', { path: join(media, 'missing'), max_files: 'many' }, refusedWith(`${join(media, 'missing')} is not a folder on this computer.`)],
    // A style's three texts are read before its name is judged as a file name.
    ['save_recipe', { name: 'Daily\u0001Vlog', use_for: '  ', text: 'body' }, refusedWith('use_for is required.')],
    // Looking: the range of count is the tool's own sentence; "3" is 3 and "FALSE" no picture.
    ['look', { count: 0 }, refusedWith('count must be between 1 and 12.')],
    ['look', { count: 13, shots: true }, refusedWith('count must be between 1 and 12.')],
    ['look', { count: 2.5 }, refusedWith('count must be a whole number.')],
    ['look', { count: '3', image: 'FALSE' }, async (result, what) => {
      assert.equal(result.isError, false, `${what}: ${text(result).slice(0, 300)}`);
      assert.equal(images(result).length, 0, `${what}: no picture was asked for`);
    }],
    // Listening: from is raised to 0 before it is compared with to.
    ['listen', { from: 10, to: 10 }, refusedWith('to must be after from.')],
    ['listen', { from: -3, to: 0 }, refusedWith('to must be after from.')],
    ['listen', { to: -1 }, refusedWith('Nothing with sound plays between from and to.')],
    ['listen', { from: '-5', to: 10 }, takenAs((answer, what) => assert.ok(answer.clips.length > 0, `${what}: ${JSON.stringify(answer)}`))],
    // Inspecting the export: one sentence names both bounds.
    ['inspect_video', { silence_db: -81 }, refusedWith('silence_db must be -80...-10; min_silence must be 0.1...10.')],
    ['inspect_video', { silence_db: -9 }, refusedWith('silence_db must be -80...-10; min_silence must be 0.1...10.')],
    ['inspect_video', { min_silence: 0.05 }, refusedWith('silence_db must be -80...-10; min_silence must be 0.1...10.')],
    ['inspect_video', { min_silence: 11 }, refusedWith('silence_db must be -80...-10; min_silence must be 0.1...10.')],
    ['inspect_video', { min_silence: 'abc' }, refusedWith('min_silence must be a number.')],
    // Documents: a start before 0 starts at 0; a piece is at least 500 characters.
    ['read_document', { file: 'notes.txt', from_char: -5, max_chars: 10 }, takenAs((answer, what) => {
      assert.equal(answer.from_char, 0, what);
      assert.equal(answer.next_from_char, 500, what);
    })],
    ['read_document', { file: 'notes.txt', from_char: '3' }, takenAs((answer, what) => assert.equal(answer.from_char, 3, what))],
    // Editing styles: a number is looked for as its text; a blank use_for is the reader's refusal.
    ['recipes', { id: 42 }, (result, what) => {
      assert.equal(result.isError, true, what);
      assert.match(refusalText(result), /^There is no editing style called 42\. Styles: /, what);
    }],
    ['save_recipe', { name: 'Daily Vlog', use_for: '  ', text: 'body' }, refusedWith('use_for is required.')],
    // Clips: speed and start keep their limits.
    ['edit_clip', { clip_id: two.id, speed: 8.0001 }, (result, what) => {
      assert.equal(result.isError, true, what);
      assert.equal(payload(result)?.parameter, 'speed', what);
    }],
    ['edit_clip', { clip_id: two.id, start: -0.01 }, (result, what) => {
      assert.equal(result.isError, true, what);
      assert.deepEqual(payload(result)?.allowed, { minimum: 0 }, what);
    }],
    ['edit_clip', { clip_id: two.id, speed: '1' }, takenAs((answer, what) => assert.equal(answer.applied.speed, 1, what))],
    // Keyframes: the easing names keep their case.
    ['set_keyframes', { clip_id: two.id, easing: 'EaseIn', opacity: [{ time: 0, value: 1 }] },
      refusedWith('easing must be one of linear, easeIn, easeOut, easeInOut, snap, overshoot, spring; got EaseIn.')],
    // Tracks: "TRUE" and 0 are Booleans; the master is never hidden.
    ['set_track', { track: 'V1', hidden: 'TRUE' }, takenAs((answer, what) => assert.equal(answer.hidden, true, what))],
    ['set_track', { track: 'V1', hidden: 0 }, takenAs((answer, what) => assert.equal(answer.hidden, false, what))],
    ['set_track', { track: 'master', hidden: false }, refusedWith('The master fader cannot be hidden; hide tracks one by one.')],
    // Canvas: a whole rate of the three, written as a number or its text.
    ['set_canvas', { fps: 29.97 }, refusedWith('fps must be a whole number.')],
    ['set_canvas', { fps: 25 }, refusedWith('fps must be one of 24, 30, 60.')],
    ['set_canvas', { fps: '30', ratio: 'Auto' }, takenAs((answer, what) => {
      assert.equal(answer.fps, 30, what);
      assert.equal(answer.ratio, 'auto', what);
    })],
    // Texts and filters: their own sentences for what is missing or of the wrong shape.
    ['set_text', { font_size: 5 }, refusedWith('text (or number) is required when adding a text.')],
    ['set_text', { text: 'Hi', number: 5 }, refusedWith('number must be an object, e.g. {"from": 0, "to": 100}.')],
    ['set_filter', {}, refusedWith('preset is required when adding a filter.')],
    ['set_transition', { type: 'zoom', after_clip_id: two.id },
      refusedWith('type must be one of: none, crossFade, blackFade, whiteFade, pushLeft, pushRight, pushUp, pushDown, wipeLeft, wipeRight, wipeUp, wipeDown.')],
    // Speech cuts: what to cut, and each range's own words.
    ['cut_speech', { clip_id: two.id, remove_fillers: false }, refusedWith('Say what to cut: remove, keep, remove_pauses, remove_fillers or remove_repeats.')],
    ['cut_speech', { clip_id: two.id, keep: [{ start: 5, end: 5 }] }, refusedWith('keep[0]: end must be after start.')],
    ['cut_speech', { clip_id: two.id, keep: [{ end: 5 }] }, refusedWith('start is required.')],
    // Voice-overs and subtitles: max_lines is 1 or 2 and goes with subtitles; the lines' own words.
    ['add_voiceover', { lines: [{ text: 'hi' }], max_lines: 2 }, refusedWith('max_lines only applies with subtitles=true.')],
    ['add_voiceover', { lines: [{ text: 'hi' }], max_lines: 3, subtitles: true },
      refusedWith('max_lines is how many lines one subtitle may take: 1 (default) or 2.')],
    ['add_voiceover', { lines: [{ text: 'hi' }], track: 'V1' }, refusedWith('A voiceover goes on an audio track (A1, A2… or new_audio).')],
    ['add_voiceover', { lines: ['hi'] }, refusedWith('text is required.')],
    ['add_voiceover', { lines: [{ text: ' \n' }] }, refusedWith('lines[0]: give 1–1000 characters.')],
    ['generate_subtitles', { max_lines: 3 }, refusedWith('max_lines is how many lines one subtitle may take: 1 (default) or 2.')],
    ['generate_subtitles', { max_lines: 1.5 }, refusedWith('max_lines must be a whole number.')],
    // Screen recording: its own bounds, and a stop reads nothing else.
    ['record_screen', { action: 'start', countdown: -1 }, refusedWith('countdown is 0 to 10 seconds.')],
    ['record_screen', { action: 'start', countdown: 2.5 }, refusedWith('countdown must be a whole number.')],
    ['record_screen', { action: 'start', duration: 0.5 }, refusedWith('duration is 1 to 14400 seconds.')],
    ['record_screen', { action: 'start', duration: 14401 }, refusedWith('duration is 1 to 14400 seconds.')],
    ['record_screen', { action: 'start', rect: [1] }, refusedWith('rect must be an object: {x, y, width, height}.')],
    ['record_screen', { action: 'start', source: 'region', rect: { x: 0.5, y: 0, width: 0.6, height: 1 } },
      refusedWith('rect is fractions of the display: x and y from 0, width and height above 0, x + width and y + height at most 1.')],
    ['record_screen', { action: 'stop', countdown: 20 }, refusedWith('No screen recording is running.')],
    // Batch files and settings: an empty list is a missing one; a word in any case.
    ['compress_videos', { files: [] }, refusedWith('files is required.')],
    ['burn_subtitles', { items: [] }, refusedWith('items is required.')],
    ['burn_subtitles', { items: [{ video: '  ', subtitles: 'a.srt' }] }, refusedWith('video is required.')],
    // A burned file keeps its own frame and has no word times: the width first, then the highlight.
    ['burn_subtitles', { items: [{ video: join(media, 'two.mp4'), subtitles: join(media, 'one.txt') }], style: { max_width: 0.5, highlight: '#FFFF00' } },
      refusedWith("style.max_width applies to the project's subtitles (edit_subtitles); files being burned each have their own frame.")],
    ['burn_subtitles', { items: [{ video: join(media, 'two.mp4'), subtitles: join(media, 'one.txt') }], style: { highlight_scale: 1.2 } },
      refusedWith("style.highlight needs word times, which subtitle files do not have. It works on the project's own subtitles (edit_subtitles).")],
    ['convert_subtitles', { files: [join(media, 'one.txt')] }, refusedWith('to is required: one of srt, vtt, ass, ssa, txt.')],
    ['get_settings', { section: 'AI' }, takenAs((answer, what) => assert.deepEqual(Object.keys(answer.sections), ['ai'], what))],
    ['get_settings', { section: 'voices' }, refusedWith('section must be one of: all, general, ai, editing, cache, pellam.')],
    ['set_settings', { clear_optimized_media_cache: false }, (result, what) => {
      assert.equal(result.isError, true, what);
      assert.match(refusalText(result), /^Pass at least one setting/, what);
    }],
    // A still's length is clamped to 0.2 to 60 s and the answer says so.
    ['freeze_frame', { clip_id: two.id, time: 1, duration: 0.05 }, takenAs((answer, what) => {
      assert.equal(answer.applied.duration, 0.2, what);
      assert.equal(answer.adjustments[0].reason, 'native_freeze_duration_limits', what);
    })],
    ['freeze_frame', { clip_id: two.id, time: '0.5', duration: '90' }, takenAs((answer, what) => assert.equal(answer.applied.duration, 60, what))],
    // Past the bound it is clamped the same, and the answer names the length that was asked.
    ['freeze_frame', { clip_id: two.id, time: 0.2, duration: 1e15 }, takenAs((answer, what) => {
      assert.equal(answer.applied.duration, 60, what);
      assert.deepEqual(answer.adjustments.map((entry) => [entry.parameter, entry.requested]), [['duration', 1e15]], what);
      assert.equal(answer.requested.duration, 1e15, what);
    })],
    // A recording's bounds and a rolling number's delay past the bound are the tools' own sentences.
    ['record_screen', { action: 'start', duration: 1e12 }, refusedWith('duration is 1 to 14400 seconds.')],
    ['record_screen', { action: 'start', countdown: '1e300' }, refusedWith('countdown is 0 to 10 seconds.')],
    // What stays of a pause is read only when pauses are shortened: a cut of a range goes ahead.
    ['cut_speech', { clip_id: two.id, remove: [{ start: 0.5, end: 1 }], snap: false, pause_left: 'lots' },
      takenAs((answer, what) => assert.ok(answer, what))],
    // Undo: fewer than 2 steps undo one, more than 50 at most 50.
    ['undo', { steps: 0 }, takenAs((answer, what) => assert.equal(answer.undone_steps, 1, what))],
    ['undo', { steps: '2' }, takenAs((answer, what) => assert.equal(answer.undone_steps, 2, what))],
    ['undo', { steps: 2.5 }, refusedWith('steps must be a whole number.')],
    // A version given as a number is its text.
    ['new_project', { version: 12345 }, takenAs((answer, what) => assert.match(answer.created, / - 12345\.orvik$/, what))],
  ];
  // A freeze may meet the video engine still being found: asked again then, as an agent does.
  for (const [tool, args, expect] of table) {
    const what = `${tool} ${JSON.stringify(args)}`;
    await expect(await patient.call(tool, args), what);
  }
  console.log(`${table.length} arguments read as their tools' own rules say`);
  // A job's wait past the bound is capped at 30 s like any wait past 30: each look answers, the
  // export ends.
  // The rows' undos leave V1 empty: a clip to export first.
  await clipsAdded(call, { clips: [{ file: 'two.mp4' }] });
  const review = await patient.ok('export_video', { preset: 'quick_review', name: 'Wait' });
  let job = await ok('get_job', { job_id: review.job_id, wait_seconds: 1e6 });
  while (job.status === 'running' || job.status === 'queued') job = await ok('get_job', { job_id: review.job_id, wait_seconds: '1e300' });
  assert.equal(job.status, 'done', JSON.stringify(job));
  // Unsafe input stays refused before any tool reads it: a project the text reader cannot read,
  // a path with a NUL, a time past the bound that would be kept as it is.
  assert.equal(refusalText(await call('undo', { project: true })), 'project must be a string.');
  assert.match(refusalText(await call('look', { file: join(media, 'two\0.mp4') })), /^file holds a control character/);
  const [first] = await mainClips();
  for (const args of [{ clip_id: first.id, start: 1e300 }, { clip_id: first.id, start: '1e300' }, { clip_id: first.id, fade_in: 399999 }]) {
    const refused = await call('edit_clip', args);
    assert.equal(payload(refused)?.status, 'invalid_parameter', `edit_clip ${JSON.stringify(args)}: ${text(refused)}`);
    assert.match(refusalText(refused), /^(start|fade_in) must be 0\.0 to 360000\.0; requested /);
  }
});
