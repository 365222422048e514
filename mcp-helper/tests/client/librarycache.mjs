// The library's cached files as an agent meets them, through the official MCP SDK client →
// orvik-mcp → the running application, its library served by a local HTTPS host: a music id that
// reads like an effect's key ("sfx:boom") and the effect "boom" each play their own sound; an
// effect's cached file replaced on disk by another sound is found at once as it lies; an item the host
// replaces (new contents, checksum and duration in the list) is fetched again after a relaunch
// and placed at its new length. ffprobe judges the files, the host counts its requests.
// Usage: node librarycache.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { copyFileSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { requestCounter, startHttpsHost } from './httpshost.mjs';
import { endQuitting, quitApplication, sessionOf } from './quitting.mjs';
import { ffmpeg, run } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node librarycache.mjs /path/to/orvik-mcp /path/to/orvik');

const sandbox = makeSandbox(app, 'orvik-librarycache-sdk-', { media: true, logsApp: true });
const { folder, env, media } = sandbox;

const seconds = (file) => Number(run('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', `file:${file}`],
  { encoding: 'utf8' }));
const sha256 = (file) => createHash('sha256').update(readFileSync(file)).digest('hex');
const tone = (file, hz, duration) =>
  ffmpeg('-f', 'lavfi', '-i', `sine=frequency=${hz}:duration=${duration}`, '-c:a', 'aac', '-b:a', '96k', file);

const root = join(folder, 'host', 'files');
mkdirSync(join(root, 'Audio', 'Music'), { recursive: true });
mkdirSync(join(root, 'Audio', 'SoundEffects'), { recursive: true });
tone(join(root, 'boom-music.m4a'), 300, 2);
tone(join(root, 'boom-effect.m4a'), 900, 1);
tone(join(root, 'knock.m4a'), 600, 1);

const started = await startHttpsHost(folder, root);
const { server, port, cert } = started;
const base = `https://127.0.0.1:${port}/tree`;
const license = { code: 'OWNED', by: 'Orvik', text: 'Orvik' };
const item = (id, title, duration, file) =>
  ({ id, title, duration, url: `${base}/${file}`, sha256: sha256(join(root, file)), license });
writeFileSync(join(root, 'Audio', 'Music', 'manifest.json'), JSON.stringify({
  manifest_version: 1, kind: 'music', items: [item('sfx:boom', 'Boom Music', 2, 'boom-music.m4a')],
}));
const writeEffects = (knockSeconds) => writeFileSync(join(root, 'Audio', 'SoundEffects', 'manifest.json'), JSON.stringify({
  manifest_version: 1, kind: 'sfx', items: [
    item('boom', 'Boom Effect', 1, 'boom-effect.m4a'), item('knock', 'Knock', knockSeconds, 'knock.m4a')],
}));
writeEffects(1);

mkdirSync(join(env.XDG_CONFIG_HOME, 'Tavlen'), { recursive: true });
writeFileSync(join(env.XDG_CONFIG_HOME, 'Tavlen', 'Orvik.ini'), `[General]\naudioLibraryBaseURL=${base}\n`);
env.TAVLEN_TEST_CA_FILE = cert;

const served = requestCounter(port, cert);
const libraryFolder = join(env.XDG_DATA_HOME, 'Tavlen', 'AudioLibrary');
// The item file whose name starts with `prefix` (the key's sanitized form and its mark).
const cachedFile = (prefix) => {
  const names = readdirSync(libraryFolder).filter((n) => n.startsWith(prefix) && n.endsWith('.m4a'));
  assert.equal(names.length, 1, `${prefix}: ${readdirSync(libraryFolder).join(', ')}`);
  return join(libraryFolder, names[0]);
};
const found = async (s, id, kind) =>
  (await s.ok('find_audio', { kind })).tracks.find((t) => t.id === id);
const placedLength = (added) => added.added[0].end - added.added[0].start;

try {
  await sessionOf(helper, sandbox, 'orvik-librarycache-first', async (s) => {
    await s.ok('open_folder', { path: media });
    await s.ok('new_project', { name: 'Cache' });

    // 1. The effect "boom" and the music "sfx:boom": two sounds, two files, two downloads.
    const effect = await s.ok('add_clips', { clips: [{ library_id: 'boom' }] });
    assert.equal(effect.added[0].title, 'Boom Effect');
    assert.equal(placedLength(effect), 1);
    const music = await s.ok('add_clips', { clips: [{ library_id: 'sfx:boom', track: 'A2' }] });
    assert.equal(music.added[0].title, 'Boom Music');
    assert.equal(placedLength(music), 2);
    assert.equal(await served('/tree/boom-effect.m4a'), 1, "the effect's own file is fetched");
    assert.equal(await served('/tree/boom-music.m4a'), 1);
    const effectFile = cachedFile('sfx_boom~');
    const musicFile = cachedFile('music_sfx_boom~');
    assert.ok(Math.abs(seconds(effectFile) - 1) < 0.1, `the effect plays its 1 s: ${seconds(effectFile)}`);
    assert.ok(Math.abs(seconds(musicFile) - 2) < 0.1, `the music plays its 2 s: ${seconds(musicFile)}`);
    const keys = (await s.ok('get_timeline')).tracks.flatMap((t) => t.clips).map((c) => c.library_id).sort();
    assert.deepEqual(keys, ['music:sfx:boom', 'sfx:boom']);
    assert.equal((await found(s, 'boom', 'sound_effect')).downloaded, true);

    // 2a. Another sound copied over the effect's cached file: the file under its name is found at
    // once, with no request, and placed at the length the list gives.
    copyFileSync(join(root, 'boom-music.m4a'), effectFile);
    assert.equal((await found(s, 'boom', 'sound_effect')).downloaded, true, 'the file under its name is the download');
    const again = await s.ok('add_clips', { clips: [{ library_id: 'boom', start: 10 }] });
    assert.equal(placedLength(again), 1);
    assert.equal(await served('/tree/boom-effect.m4a'), 1, 'no request');
    assert.equal(sha256(effectFile), sha256(join(root, 'boom-music.m4a')));

    const knock = await s.ok('add_clips', { clips: [{ library_id: 'knock', start: 20 }] });
    assert.equal(placedLength(knock), 1);
    assert.equal((await found(s, 'knock', 'sound_effect')).downloaded, true);
    await quitApplication(sandbox);
  });

  // 2b. The host replaces "knock": new contents, its checksum and duration in the list.
  tone(join(root, 'knock.m4a'), 450, 2);
  writeEffects(2);
  await sessionOf(helper, sandbox, 'orvik-librarycache-relaunched', async (s) => {
    const listed = await found(s, 'knock', 'sound_effect');
    assert.equal(listed.duration, 2);
    assert.equal(listed.downloaded, undefined, 'the cached file is not the one the list names now');
    await s.ok('open_folder', { path: media });
    await s.ok('new_project', { name: 'Cache again' });
    const placed = await s.ok('add_clips', { clips: [{ library_id: 'knock' }] });
    assert.equal(placed.added[0].start, 0);
    assert.equal(placed.added[0].end, 2, 'placed at its new length');
    assert.equal(await served('/tree/knock.m4a'), 2, 'fetched again');
    const knockFile = cachedFile('sfx_knock~');
    assert.ok(Math.abs(seconds(knockFile) - 2) < 0.1, `the new 2 s: ${seconds(knockFile)}`);
    assert.equal((await found(s, 'knock', 'sound_effect')).downloaded, true);
    // The effect left as it was is used as it is, with no request.
    assert.equal((await found(s, 'boom', 'sound_effect')).downloaded, true);
    await s.ok('add_clips', { clips: [{ library_id: 'boom', start: 5 }] });
    assert.equal(await served('/tree/boom-effect.m4a'), 1, 'no request for a file the list still names');
    await quitApplication(sandbox);
  });
} catch (error) {
  if (sandbox.appLog) {
    try { console.error(readFileSync(sandbox.appLog, 'utf8').slice(-6000)); } catch { /* none */ }
  }
  throw error;
} finally {
  endQuitting(sandbox, server);
}
console.log('librarycache: keys of both kinds apart, a file changed on disk found at once, a replaced one fetched again');
