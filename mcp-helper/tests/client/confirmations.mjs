// Every question can be answered: each tool whose schema (from tools/list) takes a confirm_token
// is walked through the official MCP SDK client and orvik-mcp against the real application, from
// its question through the token the user agreed to, to the work done. Each works in a folder of
// its own outside the opened one, so that no agreement of an earlier tool answers its question.
// A tool that takes a token and has no walk below fails the test, as does a walk of a tool whose
// schema would refuse the token.
// Usage: node confirmations.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, engineSettled, ffmpeg, images, payload, run, text } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node confirmations.mjs /path/to/orvik-mcp /path/to/orvik');

const sandbox = makeSandbox(app, 'orvik-confirm-sdk-', { logsApp: true, ownHome: true, media: true });
const { client, call, ok, finished, run: runChecks } = clientSession(helper, sandbox, 'orvik-confirm-test');

// A folder of the tool's own, outside the opened one, with the fixtures it names.
const placeOf = (tool) => { const folder = join(sandbox.folder, `outside-${tool}`); mkdirSync(folder, { recursive: true }); return folder; };
function movieIn(folder) {
  const movie = join(folder, 'movie.mp4');
  ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=320x180:rate=30:duration=2', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=2',
    '-shortest', '-pix_fmt', 'yuv420p', '-c:a', 'aac', movie);
  return movie;
}
function subtitlesIn(folder) {
  const file = join(folder, 'lines.srt');
  writeFileSync(file, '1\n00:00:00,200 --> 00:00:01,500\nHello there\n');
  return file;
}

// The video engine is located after the application starts; until then media tools say so.
const settled = (tool, args) => engineSettled(call, tool, args);

// Each walk: the arguments, what must not exist before the agreement, and the check of the done
// work given the answer (and the finished job, when the answer was one).
const walks = {
  read_document: () => {
    const file = join(placeOf('read_document'), 'notes.txt');
    writeFileSync(file, 'Notes for the cut.\n');
    return { args: { file }, done: (answer) => assert.match(answer.text, /Notes for the cut\./) };
  },
  look: () => {
    const file = join(placeOf('look'), 'still.png');
    ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=320x180', '-frames:v', '1', file);
    return { args: { file }, done: (answer, result) => assert.equal(images(result).length, 1) };
  },
  listen: () => {
    const file = join(placeOf('listen'), 'tone.wav');
    run('sox', ['-n', '-r', '48000', file, 'synth', '2', 'sine', '440', 'vol', '0.5']);
    return { args: { file }, done: (answer) => { assert.equal(answer.listened_to, file); assert.equal(answer.to, 2); } };
  },
  transcribe: () => {
    const file = join(placeOf('transcribe'), 'talk.wav');
    run('espeak-ng', ['-v', 'en-us', '-s', '150', '-w', file, 'Hello there, this is a short test.']);
    const args = { file, language: 'en' };
    // Read again once the job is done: the agreement stands, and the transcript is there.
    return { args, done: async (answer, result, job) => {
      assert.equal(job.kind, 'transcript', JSON.stringify(job));
      const read = await ok('transcribe', args);
      assert.ok(read.clips[0].sentences.length >= 1, JSON.stringify(read));
    } };
  },
  add_clips: () => {
    const folder = placeOf('add_clips');
    return { args: { project: 'p1', clips: [{ file: movieIn(folder) }, { file: subtitlesIn(folder) }] },
      done: (answer) => assert.equal(answer.added.length, 1, JSON.stringify(answer)) };
  },
  compress_videos: () => ({ args: { files: [movieIn(placeOf('compress_videos'))], quality: 'small' },
    done: (answer, result, job) => assert.ok(existsSync(job.outputs[0].output), JSON.stringify(job)) }),
  burn_subtitles: () => {
    const folder = placeOf('burn_subtitles');
    return { args: { items: [{ video: movieIn(folder), subtitles: subtitlesIn(folder) }], resolution: '480p' },
      done: (answer, result, job) => assert.ok(existsSync(job.outputs[0].output), JSON.stringify(job)) };
  },
  convert_subtitles: () => ({ args: { files: [subtitlesIn(placeOf('convert_subtitles'))], to: 'vtt' },
    done: (answer) => assert.ok(existsSync(answer.converted[0].output), JSON.stringify(answer)) }),
  // The project's clips and subtitles come from the add_clips walk.
  export_video: () => {
    const path = join(placeOf('export_video'), 'cut.mp4');
    return { args: { project: 'p1', path, preset: 'quick_review' }, absent: path,
      done: (answer, result, job) => { assert.equal(job.path, path); assert.ok(existsSync(path)); } };
  },
  // The export beside the timeline it was made of: the movie of the add_clips walk, as long.
  inspect_video: () => ({ args: { project: 'p1', file: movieIn(placeOf('inspect_video')), image: false },
    done: (answer, result, job) => {
      assert.equal(job.coverage_complete, true, JSON.stringify(job));
      assert.deepEqual(job.checked_ranges, [[0, 2]]);
    } }),
  export_subtitles: () => {
    const folder = join(placeOf('export_subtitles'), 'subtitles');
    return { args: { project: 'p1', folder, name: 'cut' }, absent: folder,
      done: (answer) => { assert.equal(answer.files.length, 1, JSON.stringify(answer)); assert.ok(existsSync(answer.files[0].path)); } };
  },
  save_project: () => {
    const path = join(placeOf('save_project'), 'Walk.orvik');
    return { args: { project: 'p1', path }, absent: path, done: () => assert.ok(existsSync(path)) };
  },
  // A copy of the project the save_project walk wrote, in a folder not yet agreed to.
  open_project: () => {
    const path = join(placeOf('open_project'), 'Copy.orvik');
    copyFileSync(join(sandbox.folder, 'outside-save_project', 'Walk.orvik'), path);
    return { args: { path }, done: (answer) => assert.equal(answer.opened, path, JSON.stringify(answer)) };
  },
  new_project: () => {
    const folder = join(placeOf('new_project'), 'projects');
    return { args: { name: 'Second', folder }, absent: folder,
      done: (answer) => assert.ok(existsSync(answer.created), JSON.stringify(answer)) };
  },
  manage_files: async () => {
    const folder = placeOf('manage_files');
    writeFileSync(join(folder, 'old.txt'), 'old');
    // Trashing asks even inside the opened folder.
    await ok('open_folder', { path: folder });
    return { args: { action: 'trash', files: ['old.txt'] }, done: () => assert.ok(!existsSync(join(folder, 'old.txt'))) };
  },
  // Last: with full access no other tool asks.
  set_settings: () => ({ args: { ai_access_mode: 'full_access' },
    done: (answer) => assert.equal(answer.sections.ai.ai_access_mode, 'full_access') }),
};
// Tools that take a token for work this build cannot do yet: they say so, and ask nothing.
const unavailable = new Set([]);
// Tools whose question needs a state of their own: upscale_clip checks its clip first (upscale.mjs
// walks it to its answer); record_screen asks only before it trashes a killed run's recording;
// generate_media asks only with a cloud key and a price (generation.mjs walks it against the
// service's stand-in); add_voiceover asks before a clone is sent and before a cloud voice-over
// pays (cloudvoiceover.mjs walks it against the stand-in).
const askElsewhere = new Set(['upscale_clip', 'record_screen', 'generate_media', 'add_voiceover']);

await runChecks(async () => {
  await ok('get_status');
  const { tools } = await client.listTools();
  const asking = tools.filter((tool) => tool.inputSchema.properties?.confirm_token).map((tool) => tool.name);
  for (const name of Object.keys(walks)) assert.ok(asking.includes(name), `${name} asks with a token its schema refuses`);
  for (const name of asking)
    assert.ok(name in walks || unavailable.has(name) || askElsewhere.has(name), `${name} takes a token and has no walk`);
  await ok('open_folder', { path: sandbox.media });

  for (const [tool, walk] of Object.entries(walks)) {
    const { args, absent, done } = await walk();
    let answer = await settled(tool, args);
    assert.equal(answer.isError, false, `${tool}: ${text(answer)}`);
    const question = payload(answer);
    assert.equal(question?.status, 'needs_confirmation', `${tool} did not ask: ${text(answer)}`);
    assert.match(question.confirm_token, /^[a-z2-9]{6}$/);
    if (absent) assert.ok(!existsSync(absent), `${tool} made ${absent} before the agreement`);
    // A tool may need two agreements (to read, then to write): each is asked and given in turn.
    const tokens = new Set();
    for (let asked = payload(answer); asked?.status === 'needs_confirmation'; asked = payload(answer)) {
      assert.ok(!tokens.has(asked.confirm_token) && tokens.size < 2, `${tool} asked again: ${text(answer)}`);
      assert.equal(asked.confirm_token_refused, undefined, `${tool}: ${text(answer)}`);
      tokens.add(asked.confirm_token);
      answer = await settled(tool, { ...args, confirm_token: asked.confirm_token });
      assert.equal(answer.isError, false, `${tool} with its token: ${text(answer)}`);
    }
    const body = payload(answer);
    const job = body?.job_id ? await finished(body.job_id) : undefined;
    await done(body, answer, job);
  }

  console.log(`${Object.keys(walks).length} tools walked from question to done: ${Object.keys(walks).join(', ')}`);
  for (const tool of unavailable)
    if (asking.includes(tool)) assert.match(text(await call(tool, {})), /is not available in this build/, tool);
});
