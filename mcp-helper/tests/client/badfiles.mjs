// Bad project files, media and documents through the official MCP SDK client → orvik-mcp → the
// running application: a clip URL of another scheme (which once ended the application from a
// media-read worker), a pipe or a device as clip media or as a document (which once held the
// media-read workers in open() for ever, after which no session's open_project, open_folder or
// read_document was answered), times of 1e308 (after which every answer was the text "null"),
// numbers JSON has no spelling for, and a file of /proc read through a link. Each call is
// answered in words, none freezes the application, and the next call of another session is
// answered too. Clips from pipes, devices, folders, sockets and the kernel's log are refused by
// add_clips in the import's own words.
// Usage: node badfiles.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { accessSync, constants, mkdirSync, symlinkSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { join } from 'node:path';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { makeSandbox } from './sandbox.mjs';
import { FROZEN_MS, clientSession, ffmpeg, payload, run, text } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node badfiles.mjs /path/to/orvik-mcp /path/to/orvik');

const sandbox = makeSandbox(app, 'orvik-badfiles-sdk-', { logsApp: true, media: true });
const media = sandbox.media;
const at = (name) => join(media, name);
const fileURL = (name) => `file://${encodeURI(at(name))}`;
const limit = 360000;  // the most a time reaches

ffmpeg('-f', 'lavfi', '-i', 'testsrc2=s=160x90:r=25:d=1', '-pix_fmt', 'yuv420p', at('ok.mp4'));
run('mkfifo', [at('pipe.mp4'), at('pipe.pdf'), at('pipe.docx'), at('pipe.txt'), at('pipe.orvik')]);
symlinkSync('/dev/zero', at('zero.mp4'));
symlinkSync('/dev/zero', at('zero.txt'));
symlinkSync('/proc/self/status', at('status.txt'));
writeFileSync(at('notes.txt'), 'Scene one: the summit at dawn.\n');

// Clip files that are no regular files, under the names of every kind of import: a pipe nobody
// writes, a link to a device, a folder, a listening socket and, where this user may read it (as
// root), a link to the kernel's log, whose reader waits until the kernel logs something.
const kernelLog = (() => { try { accessSync('/proc/kmsg', constants.R_OK); return true; } catch { return false; } })();
const clipKinds = ['cpipe', 'czero', 'cfolder', 'csocket', ...(kernelLog ? ['kmsg'] : [])];
const clipNames = clipKinds.flatMap((kind) => ['.mp4', '.png', '.wav', '.srt', ''].map((ext) => kind + ext));
const sockets = [];
for (const name of clipNames) {
  if (name.startsWith('cpipe')) run('mkfifo', [at(name)]);
  else if (name.startsWith('czero')) symlinkSync('/dev/zero', at(name));
  else if (name.startsWith('cfolder')) mkdirSync(at(name));
  else if (name.startsWith('kmsg')) symlinkSync('/proc/kmsg', at(name));
  else {
    const server = createServer();
    await new Promise((resolve) => server.listen(at(name), resolve));
    sockets.push(server);
  }
}

// A project of one clip, with `clip` laid over its fields; `text` adds a text overlay.
const project = (clip, text) => JSON.stringify({
  formatVersion: 34,
  timeline: {
    mainClips: [{ id: '22222222-2222-4222-8222-222222222222', sourceURL: fileURL('ok.mp4'), sourceStart: 0, sourceDuration: 1, timelineStart: 0, ...clip }],
    ...(text ? { textOverlays: [{ id: '33333333-3333-4333-8333-333333333333', text: 'Title', ...text }] } : {}),
  },
});
writeFileSync(at('http.orvik'), project({ sourceURL: 'http://example.com/media/remote.mp4' }));
writeFileSync(at('remote-host.orvik'), project({ sourceURL: 'file://other-host/shared.mp4' }));
writeFileSync(at('fifo.orvik'), project({ sourceURL: fileURL('pipe.mp4') }));
writeFileSync(at('device.orvik'), project({ sourceURL: fileURL('zero.mp4') }));
writeFileSync(at('huge.orvik'), project({ timelineStart: 1e308, sourceDuration: 1e308, sourceStart: 1e308 }, { timelineStart: 1e308, duration: 1e308 }));
writeFileSync(at('negative.orvik'), project({ timelineStart: -1e308, sourceDuration: 1.7976931348623157e308 }));
// JSON has no spelling for these: the text is no project file.
for (const [name, number] of [['nan', 'NaN'], ['inf', 'Infinity'], ['overflow', '1e999']])
  writeFileSync(at(`${name}.orvik`), project({}).replace('"sourceDuration":1', `"sourceDuration":${number}`));

const session = clientSession(helper, sandbox, 'orvik-badfiles-test');
const other = new Client({ name: 'orvik-badfiles-other', version: '1.0.0' });

// One call, which must be answered before the application counts as frozen; its answer.
async function timed(client, tool, args) {
  const started = Date.now();
  let result;
  try {
    result = await client.callTool({ name: tool, arguments: args }, undefined, { timeout: FROZEN_MS });
  } catch (error) {
    assert.fail(`${tool} ${JSON.stringify(args)} was not answered within ${FROZEN_MS} ms (${Date.now() - started} ms): ${error.message}`);
  }
  assert.notEqual(text(result).trim(), 'null', `${tool} answered null`);
  return result;
}
// A status of the other session, answered in words with finite numbers: nothing the first
// session did holds the application.
async function otherStillAnswers(after) {
  const status = payload(await timed(other, 'get_status', {}));
  assert.ok(status?.app_version, `get_status after ${after}: ${JSON.stringify(status)}`);
}
const finiteDurations = (body) => {
  const found = [];
  JSON.stringify(body, (key, value) => {
    if (key === 'duration' || key === 'start' || key === 'end') found.push(value);
    return value;
  });
  for (const value of found) assert.ok(Number.isFinite(value), `a duration of ${value}`);
  return found;
};

await session.run(async () => {
  const { client } = session;
  // The first call starts the application; it is not timed.
  assert.equal((await session.call('get_status')).isError, false);
  await other.connect(new StdioClientTransport({ command: helper, env: sandbox.env, stderr: 'ignore' }));
  await otherStillAnswers('the start');
  const opened = await timed(client, 'open_folder', { path: media });
  assert.equal(opened.isError, false, text(opened));

  // Projects: each opens with its bad parts named or put right, or is refused in words.
  const cases = [
    { file: 'http.orvik', missing: ['http://example.com/media/remote.mp4'] },
    { file: 'remote-host.orvik', missing: ['file://other-host/shared.mp4'] },
    { file: 'fifo.orvik', missing: [fileURL('pipe.mp4')] },
    { file: 'device.orvik', missing: [fileURL('zero.mp4')] },
    // Starts beyond a day read as 0; the clip's own length is still bounded by a day.
    // Its clip is held to its 1 s file and its text reads a new text's 3 s: no day-long project.
    { file: 'huge.orvik', duration: 3 },
    { file: 'negative.orvik', duration: 0 },
    ...['nan', 'inf', 'overflow'].map((name) => ({ file: `${name}.orvik`, refused: `“${name}.orvik” isn’t a Orvik project file.` })),
    { file: 'pipe.orvik', refused: `${at('pipe.orvik')} is not an existing Orvik project (.orvik, or .tavlenproj from before the rename).` },
  ];
  for (const c of cases) {
    const result = await timed(client, 'open_project', { path: at(c.file) });
    if (c.refused) {
      assert.equal(result.isError, true, `${c.file}: ${text(result)}`);
      assert.equal(text(result), c.refused);
      await otherStillAnswers(c.file);
      continue;
    }
    assert.equal(result.isError, false, `${c.file}: ${text(result)}`);
    const body = payload(result);
    assert.ok(body, `${c.file}: ${text(result)}`);
    assert.deepEqual(body.missing_media, c.missing, c.file);
    // Missing media is named; the answer holds no members of its own beyond the tool's.
    assert.equal(body.unreadable_media, undefined, c.file);
    if (c.duration !== undefined) assert.ok(body.duration >= c.duration && body.duration <= c.duration + limit / 0.05, `${c.file}: ${body.duration}`);
    finiteDurations(body);
    // The project's own answers are words with finite numbers, for this session and the other.
    const status = payload(await timed(client, 'get_status', { project: body.project }));
    assert.ok(status?.project, `${c.file}: get_status ${JSON.stringify(status)}`);
    finiteDurations(status);
    const timeline = payload(await timed(client, 'get_timeline', { project: body.project }));
    assert.ok(timeline?.tracks, `${c.file}: get_timeline ${JSON.stringify(timeline)}`);
    finiteDurations(timeline);
    if (c.file === 'huge.orvik') {
      assert.ok(Math.abs(body.duration - 3) < 0.05, `huge.orvik: ${body.duration}`);
      assert.equal(timeline.tracks[0].clips[0].start, 0);
      assert.equal(timeline.texts.length, 1);
      assert.equal(timeline.texts[0].start, 0, JSON.stringify(timeline.texts));
    }
    await otherStillAnswers(c.file);
    const closed = await timed(client, 'close_project', { project: body.project });
    assert.equal(closed.isError, false, `${c.file}: close_project ${text(closed)}`);
  }

  // Documents that are no regular file are refused in words before any reader opens them; a
  // file of /proc read through a link is no document either, however the grant is answered.
  const documents = [
    ['pipe.pdf', 'Orvik cannot read pipe.pdf as a document: it is a pipe, not a regular file.'],
    ['pipe.docx', 'Orvik cannot read pipe.docx as a document: it is a pipe, not a regular file.'],
    ['pipe.txt', 'Orvik cannot read pipe.txt as a document: it is a pipe, not a regular file.'],
    ['zero.txt', 'Orvik cannot read zero.txt as a document: it is a device, not a regular file.'],
    ['status.txt', 'Orvik cannot read status.txt as a document: it is a file the system makes up as it is read (under /proc or /sys), not a saved file.'],
  ];
  for (const [file, message] of documents) {
    let result = await timed(client, 'read_document', { file });
    const question = payload(result);
    if (question?.status === 'needs_confirmation')
      result = await timed(client, 'read_document', { file, confirm_token: question.confirm_token });
    assert.equal(result.isError, true, `${file}: ${text(result)}`);
    assert.equal(text(result), message);
    await otherStillAnswers(file);
  }

  // Clips from files that are no regular files: each is refused in the import's own words, the
  // picture ones too (which nothing reads before they are placed), and nothing is placed.
  for (const name of clipNames) {
    const args = { clips: [{ file: at(name) }] };
    let result = await timed(client, 'add_clips', args);
    const question = payload(result);
    if (question?.status === 'needs_confirmation')
      result = await timed(client, 'add_clips', { ...args, confirm_token: question.confirm_token });
    const expected = name.endsWith('.srt') ? `The file “${name}” couldn’t be opened.` : `clips[0]: Orvik cannot use ${name} as a clip.`;
    assert.equal(result.isError, true, `${name}: ${text(result)}`);
    assert.equal(text(result), expected, name);
    await otherStillAnswers(name);
  }
  const untouched = payload(await timed(client, 'get_timeline', {}));
  assert.deepEqual(untouched.tracks.flatMap((track) => track.clips ?? []), [], JSON.stringify(untouched.tracks));
  for (const server of sockets) server.close();

  // Nothing is held: both sessions still open folders, read documents and open projects.
  for (const client of [session.client, other]) {
    assert.equal((await timed(client, 'open_folder', { path: media })).isError, false);
    const notes = payload(await timed(client, 'read_document', { file: 'notes.txt' }));
    assert.equal(notes?.text, 'Scene one: the summit at dawn.');
    const again = await timed(client, 'open_project', { path: at('fifo.orvik') });
    assert.equal(again.isError, false, text(again));
    assert.equal((await timed(client, 'close_project', { project: payload(again).project })).isError, false);
  }
  await other.close();
  console.log('bad project files, media and documents through orvik-mcp: all checks passed');
});
