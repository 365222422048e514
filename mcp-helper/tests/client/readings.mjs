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
import { clientSession, clipsAdded, ffmpeg, payload, text } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node readings.mjs /path/to/orvik-mcp /path/to/orvik');

const sandbox = makeSandbox(app, 'orvik-readings-sdk-', { logsApp: true, ownHome: true, media: true });
const { media } = sandbox;
const { call, ok, run: runChecks } = clientSession(helper, sandbox, 'orvik-readings-test');
for (const [name, seconds] of [['two.mp4', 2], ['ten.mp4', 10]])
  ffmpeg('-f', 'lavfi', '-i', `testsrc2=size=160x120:rate=24:duration=${seconds}`, '-f', 'lavfi',
    '-i', `sine=frequency=440:duration=${seconds}`, '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest',
    join(media, name));
for (const name of ['one.txt', 'two.txt', 'three.txt']) writeFileSync(join(media, name), 'x');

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
    // Placing clips: an in a hair before 0 starts at 0; a sound effect's own refusals.
    ['add_clips', { clips: [{ file: 'ten.mp4', source_in: -0.03, track: 'V2' }] }, takenAs(async (answer, what) => {
      const placed = (await ok('get_timeline')).tracks.find((track) => track.track === 'V2').clips[0];
      assert.equal(placed.source_in, 0, `${what}: ${JSON.stringify(placed)}`);
    })],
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
    // A listing's length: below 1 counts as 1.
    ['open_folder', { path: media, max_files: 0 }, takenAs((answer, what) => assert.equal(answer.files.length, 1, `${what}: ${JSON.stringify(answer)}`))],
    ['open_folder', { path: media, max_files: '2' }, takenAs((answer, what) => assert.equal(answer.files.length, 2, what))],
    // Undo: fewer than 2 steps undo one, more than 50 at most 50.
    ['undo', { steps: 0 }, takenAs((answer, what) => assert.equal(answer.undone_steps, 1, what))],
    ['undo', { steps: '2' }, takenAs((answer, what) => assert.equal(answer.undone_steps, 2, what))],
    ['undo', { steps: 2.5 }, refusedWith('steps must be a whole number.')],
  ];
  for (const [tool, args, expect] of table) {
    const what = `${tool} ${JSON.stringify(args)}`;
    await expect(await call(tool, args), what);
  }
  console.log(`${table.length} arguments read as their tools' own rules say`);
  // Unsafe input stays refused before any tool reads it: a project the text reader cannot read,
  // a path with a NUL, a time no timeline holds.
  assert.equal(refusalText(await call('undo', { project: true })), 'project must be a string.');
  assert.match(refusalText(await call('look', { file: join(media, 'two\0.mp4') })), /^file holds a control character/);
  assert.match(refusalText(await call('seek', { time: 1e300 })), /^time must be 0\.0 to 86400\.0; requested /);
});
