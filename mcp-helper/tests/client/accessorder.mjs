// Whether a file outside every folder the AI may read exists is not told before the person is
// asked, through the official MCP SDK client → orvik-mcp → the real application. One row per
// tool that reads a file the AI names: the same call for private/taxes.* (there) and
// private/none.* (not there) must get the same answer, the file's name aside, and neither may
// say "does not exist.". Once the person has agreed, the missing file is told as missing.
// Usage: node accessorder.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, clipsAdded, ffmpeg, payload, text } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node accessorder.mjs /path/to/orvik-mcp /path/to/orvik');

const sandbox = makeSandbox(app, 'orvik-access-order-', { logsApp: true });
const { folder } = sandbox;
const media = join(folder, 'media');
const outside = join(folder, 'private');
mkdirSync(media);
mkdirSync(outside);
const movie = (file) => ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=320x180:rate=25:duration=2', '-f', 'lavfi', '-i',
  'sine=frequency=440:duration=2', '-pix_fmt', 'yuv420p', '-c:v', 'libx264', '-preset', 'ultrafast', '-c:a', 'aac',
  '-shortest', file);
movie(join(media, 'clip.mp4'));
movie(join(outside, 'taxes.mp4'));
const cue = '1\n00:00:00,000 --> 00:00:01,000\nHello\n';
writeFileSync(join(media, 'clip.srt'), cue);
writeFileSync(join(outside, 'taxes.srt'), cue);
writeFileSync(join(outside, 'taxes.txt'), 'Income 2026\n');

const { call, ok, run: runChecks } = clientSession(helper, sandbox, 'orvik-access-order');

// An answer with what differs between any two questions (the token, its life) and the file's
// own name taken out.
function shown(result) {
  const body = payload(result);
  const plain = body && typeof body === 'object'
    ? JSON.stringify(Object.fromEntries(Object.entries(body).filter(([key]) => !/token|expires/.test(key))))
    : text(result);
  return `${result.isError ? 'refused' : 'answered'}: ${plain.replaceAll('taxes', 'NAME').replaceAll('none', 'NAME')}`;
}

await runChecks(async () => {
  await ok('open_folder', { path: media });
  await ok('new_project', { name: 'Private' });
  const clip = (await clipsAdded(call, { clips: [{ file: 'clip.mp4' }] })).added[0].id;
  const at = (name) => join(outside, name);

  const rows = [
    // The tools that ask first already; the rows below must answer as they do.
    ['listen', (ext) => ({ file: at(`NAME.${ext}`) }), 'mp4'],
    ['transcribe', (ext) => ({ file: at(`NAME.${ext}`) }), 'mp4'],
    ['look', (ext) => ({ file: at(`NAME.${ext}`) }), 'mp4'],
    ['read_document', (ext) => ({ file: at(`NAME.${ext}`) }), 'txt'],
    ['add_clips', (ext) => ({ clips: [{ file: at(`NAME.${ext}`) }] }), 'mp4'],
    ['add_clips', (ext) => ({ clips: [{ file: 'clip.mp4' }, { file: at(`NAME.${ext}`), start: 1 }] }), 'mp4'],
    ['edit_clip', (ext) => ({ clip_id: clip, file: at(`NAME.${ext}`) }), 'mp4'],
    ['compress_videos', (ext) => ({ files: [at(`NAME.${ext}`)] }), 'mp4'],
    ['compress_videos', (ext) => ({ files: ['clip.mp4', at(`NAME.${ext}`)] }), 'mp4'],
    ['burn_subtitles', (ext) => ({ items: [{ video: at(`NAME.${ext}`), subtitles: 'clip.srt' }] }), 'mp4'],
    ['burn_subtitles', (ext) => ({ items: [{ video: 'clip.mp4', subtitles: at(`NAME.${ext}`) }] }), 'srt'],
    ['convert_subtitles', (ext) => ({ files: [at(`NAME.${ext}`)], to: 'vtt' }), 'srt'],
  ];
  const before = JSON.stringify(await ok('get_timeline'));
  const failures = [];
  for (const [tool, args, ext] of rows) {
    const named = (name) => JSON.parse(JSON.stringify(args(ext)).replaceAll('NAME', name));
    const there = await call(tool, named('taxes'));
    const missing = await call(tool, named('none'));
    const what = `${tool} ${JSON.stringify(named('NAME'))}`;
    if (shown(there) !== shown(missing))
      failures.push(`${what}: the answers tell which file exists:\n  there:   ${shown(there)}\n  missing: ${shown(missing)}`);
    else if (/does not exist/.test(text(missing)))
      failures.push(`${what}: "${text(missing)}" before the person was asked`);
  }
  assert.deepEqual(failures, [], failures.join('\n'));
  assert.equal(JSON.stringify(await ok('get_timeline')), before, 'a call for a file outside changed the timeline');

  // Once the person agreed (the token of the question), the missing file is told as missing; the
  // agreement grants the folder, so every tool then tells it at once, in its own words.
  const none = at('none.mp4');
  const question = payload(await call('add_clips', { clips: [{ file: none }] }));
  assert.equal(question?.status, 'needs_confirmation', JSON.stringify(question));
  assert.equal(text(await call('add_clips', { clips: [{ file: none }], confirm_token: question.confirm_token })),
    `clips[0]: ${none} does not exist.`);
  for (const [tool, args, said] of [
    ['add_clips', { clips: [{ file: 'clip.mp4' }, { file: none }] }, `clips[1]: ${none} does not exist.`],
    ['edit_clip', { clip_id: clip, file: none }, `${none} does not exist.`],
    ['compress_videos', { files: [none] }, `${none} does not exist.`],
    ['burn_subtitles', { items: [{ video: none, subtitles: 'clip.srt' }] }, `${none} does not exist.`],
    ['convert_subtitles', { files: [at('none.srt')], to: 'vtt' }, `${at('none.srt')} does not exist.`],
    ['look', { file: none }, `${none} does not exist.`],
  ])
    assert.equal(text(await call(tool, args)), said, `${tool} ${JSON.stringify(args)}`);
  assert.equal(JSON.stringify(await ok('get_timeline')), before, 'a refused call changed the timeline');
  console.log('access before existence: all checks passed');
});
