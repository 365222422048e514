// The music and sound-effect library as an agent meets it, through the official MCP SDK client →
// orvik-mcp → the running application, whose library is served by a local HTTPS server (the
// network tests' server, its certificate made by openssl and trusted through TAVLEN_TEST_CA_FILE,
// its address set through the "audioLibraryBaseURL" setting): find_audio searches both manifests,
// add_clips downloads and places items (judged by ffprobe on the placed file, sound effects by
// their hit), get_timeline lists the credit line of the music used, and a saved project whose
// library files are gone fetches them again when it is opened.
// Usage: node library.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { requestCounter, startHttpsHost } from './httpshost.mjs';
import { clientSession } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node library.mjs /path/to/orvik-mcp /path/to/orvik');

const sandbox = makeSandbox(app, 'orvik-library-sdk-', { media: true, logsApp: true });
const { folder, env, media } = sandbox;

function run(command, args) {
  const result = spawnSync(command, args, { encoding: 'utf8' });
  assert.equal(result.status, 0, `${command}: ${result.stderr}`);
  return result.stdout;
}
const ffmpeg = (...args) => run('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-nostdin', '-y', ...args]);
const probe = (file) => JSON.parse(run('ffprobe', ['-v', 'error', '-show_format', '-show_streams', '-of', 'json', `file:${file}`]));

// The download host: both manifests below /Audio, the item files beside them.
const root = join(folder, 'host', 'files');
mkdirSync(join(root, 'Audio', 'Music'), { recursive: true });
mkdirSync(join(root, 'Audio', 'SoundEffects'), { recursive: true });
ffmpeg('-f', 'lavfi', '-i', 'sine=frequency=330:duration=4', '-c:a', 'aac', '-b:a', '96k', join(root, 'calm.m4a'));
ffmpeg('-f', 'lavfi', '-i', 'sine=frequency=880:duration=3', '-c:a', 'aac', '-b:a', '96k', join(root, 'sunny.m4a'));
// A sound effect whose loudest moment is 0.4 s in: silence, a burst, silence.
ffmpeg('-f', 'lavfi', '-i', 'aevalsrc=if(between(t\\,0.38\\,0.5)\\,sin(2*PI*600*t)\\,0):s=48000:d=1.5',
  '-c:a', 'aac', '-b:a', '96k', join(root, 'whoosh.m4a'));

const { server, port, cert } = await startHttpsHost(folder, root);
const base = `https://127.0.0.1:${port}/tree`;
const item = (id, title, artist, duration, file, license, extra = {}) =>
  ({ id, title, artist, duration, url: `${base}/${file}`, license, ...extra });
writeFileSync(join(root, 'Audio', 'Music', 'manifest.json'), JSON.stringify({
  manifest_version: 1, kind: 'music', items: [
    item('calm-piano', 'Calm Piano', 'Mira', 4, 'calm.m4a',
      { code: 'CC-BY-4.0', by: 'Mira', src: 'https://creativecommons.org/licenses/by/4.0/', text: 'Calm Piano by Mira (CC BY 4.0)' },
      { tags: [{ zh: '平静', en: 'Calm', group: 'mood' }], has_vocals: false }),
    item('sunny-day', 'Sunny Day', 'Ola', 3, 'sunny.m4a', { code: 'CC0-1.0', by: 'Ola', text: 'Sunny Day by Ola' },
      { tags: [{ zh: '快乐', en: 'Happy', group: 'mood' }], has_vocals: true }),
  ],
}));
writeFileSync(join(root, 'Audio', 'SoundEffects', 'manifest.json'), JSON.stringify({
  manifest_version: 1, kind: 'sfx', items: [
    item('whoosh-1', 'Whoosh', '', 1.5, 'whoosh.m4a', { code: 'OWNED', by: 'Orvik', text: 'Orvik' },
      { hit: 0.4, tags: [{ zh: '转场', en: 'Transition', group: 'use' }] }),
  ],
}));

// The address through the settings override, the certificate through the test variable.
mkdirSync(join(env.XDG_CONFIG_HOME, 'Tavlen'), { recursive: true });
writeFileSync(join(env.XDG_CONFIG_HOME, 'Tavlen', 'Orvik.ini'), `[General]\naudioLibraryBaseURL=${base}\n`);
env.TAVLEN_TEST_CA_FILE = cert;

const { ok: call, refused, run: runChecks } = clientSession(helper, sandbox, 'orvik-library-test');
// How often the host has served `path`.
const served = requestCounter(port, cert);
const libraryFolder = () => join(env.XDG_DATA_HOME, 'Tavlen', 'AudioLibrary');
const libraryFile = (id) => join(libraryFolder(), `${id}.m4a`);
// A sound effect is kept apart from a music track of the same id: its file is named after its
// key, "sfx:" and the id, whose colon the file name leaves out.
const effectFile = (id) => {
  const name = readdirSync(libraryFolder()).find((n) => n.startsWith(`sfx_${id}~`) && n.endsWith('.m4a'));
  assert.ok(name, `no cached file for the sound effect ${id}: ${readdirSync(libraryFolder()).join(', ')}`);
  return join(libraryFolder(), name);
};

try {
  await runChecks(async () => {
    await call('open_folder', { path: media });
    const made = await call('new_project', { name: 'Library' });

    const all = await call('find_audio', {});
    assert.equal(all.matched, 3);
    assert.deepEqual(all.tracks.map((t) => t.id), ['calm-piano', 'sunny-day', 'whoosh-1']);
    assert.equal(all.offline, undefined);
    assert.equal(all.warning, undefined);
    const calm = all.tracks[0];
    assert.equal(calm.credit, 'Calm Piano by Mira (CC BY 4.0)');
    assert.equal(calm.vocals, false);
    assert.equal(all.tracks[1].credit, undefined, 'CC0 asks no credit');
    assert.equal(all.tracks[2].kind, 'sound_effect');
    assert.equal(all.tracks[2].hit, 0.4);
    assert.equal(all.tracks[2].vocals, undefined);
    assert.deepEqual((await call('find_audio', { query: 'CALM mira' })).tracks.map((t) => t.id), ['calm-piano']);
    assert.deepEqual((await call('find_audio', { query: '快乐' })).tracks.map((t) => t.id), ['sunny-day']);
    assert.deepEqual((await call('find_audio', { kind: 'sound_effect' })).tracks.map((t) => t.id), ['whoosh-1']);
    assert.equal((await call('find_audio', { query: 'mood' })).matched, 0, 'a tag group is not searched');

    // A music item lands on an audio track, downloaded into the library folder.
    const added = await call('add_clips', { clips: [{ library_id: 'calm-piano' }] });
    assert.equal(added.added.length, 1);
    const [placed] = added.added;
    assert.equal(placed.library_id, 'calm-piano');
    assert.equal(placed.title, 'Calm Piano');
    assert.equal(placed.file, undefined);
    assert.equal(placed.track, 'A1');
    assert.equal(placed.end - placed.start, 4);
    assert.deepEqual(added.credits, ['Calm Piano by Mira (CC BY 4.0)']);
    const facts = probe(libraryFile('calm-piano'));
    assert.equal(facts.streams[0].codec_type, 'audio');
    assert.equal(facts.streams[0].codec_name, 'aac');
    assert.ok(Math.abs(Number(facts.format.duration) - 4) < 0.1, facts.format.duration);
    assert.equal((await call('find_audio', { query: 'calm' })).tracks[0].downloaded, true);

    // A sound effect placed by its hit: 0.4 s into the file lands on 10 s; on 0.1 s the clip
    // starts at 0 with the first 0.3 s cut away.
    const hits = await call('add_clips', { clips: [
      { library_id: 'whoosh-1', hit_at: 10 }, { library_id: 'whoosh-1', hit_at: 0.1, track: 'A2' }] });
    assert.equal(hits.added[0].start, 9.6);
    assert.equal(hits.added[0].hit_at, 10);
    assert.equal(hits.added[1].start, 0);
    assert.equal(hits.added[1].hit_at, 0.1);
    assert.equal(hits.credits, undefined, 'OWNED asks no credit');
    const whooshFile = effectFile('whoosh-1');
    const whoosh = probe(whooshFile);
    assert.ok(Math.abs(Number(whoosh.format.duration) - 1.5) < 0.1, whoosh.format.duration);

    assert.equal(await refused('add_clips', { clips: [{ library_id: 'calm-piano', hit_at: 3 }] }),
      'clips[0]: Calm Piano has no hit point; place it with start.');
    assert.equal(await refused('add_clips', { clips: [{ library_id: 'Calm-Piano' }] }),
      "There is no Calm-Piano in Orvik's audio libraries. Use find_audio for ids.");
    assert.match(await refused('add_clips', { clips: [{ library_id: 'calm-piano', source_out: 5 }] }), /source_out/);
    assert.equal(await refused('add_clips', { clips: [{ library_id: 'calm-piano', track: 'V1' }] }),
      'clips[0]: Calm Piano is audio, so it goes on an audio track (A1, A2…).');

    const timeline = await call('get_timeline');
    assert.deepEqual(timeline.music_credits, ['Calm Piano by Mira (CC BY 4.0)']);
    const libraryClips = timeline.tracks.flatMap((t) => t.clips).filter((c) => c.library_id);
    // A sound effect is named by its key, which sets it apart from a music track of its id.
    assert.deepEqual(libraryClips.map((c) => c.library_id).sort(), ['calm-piano', 'sfx:whoosh-1', 'sfx:whoosh-1']);
    const early = libraryClips.find((c) => c.start === 0 && c.library_id === 'sfx:whoosh-1');
    assert.ok(early, JSON.stringify(timeline.tracks));
    assert.equal(early.source_in, 0.3);
    assert.equal(early.source_out, 1.5);
    // Each clip is named by the file it plays, as every other clip is.
    const stem = (file) => basename(file).replace(/\.m4a$/, '');
    for (const c of libraryClips)
      assert.equal(c.name, c.library_id === 'calm-piano' ? 'calm-piano' : stem(whooshFile), JSON.stringify(c));

    // A saved project whose library files have left the cache fetches them again when it opens.
    await call('save_project', { project: made.project });
    await call('close_project', { project: made.project });
    rmSync(libraryFile('calm-piano'));
    rmSync(whooshFile);
    const reopened = await call('open_project', { path: made.created });
    for (let i = 0; i < 150 && !(existsSync(libraryFile('calm-piano')) && existsSync(whooshFile)); ++i)
      await new Promise((resolve) => setTimeout(resolve, 200));
    assert.ok(Math.abs(Number(probe(libraryFile('calm-piano')).format.duration) - 4) < 0.1);
    assert.ok(Math.abs(Number(probe(whooshFile).format.duration) - 1.5) < 0.1);
    assert.equal(await served('/tree/calm.m4a'), 2, 'downloaded once more');
    assert.equal(await served('/tree/sunny.m4a'), 0, 'an unused item is never downloaded');
    const again = await call('get_timeline', { project: reopened.project });
    assert.deepEqual(again.music_credits, ['Calm Piano by Mira (CC BY 4.0)']);
    assert.equal(again.tracks.flatMap((t) => t.clips).filter((c) => c.library_id).length, 3);
  });
} finally {
  server.kill('SIGTERM');
}
console.log('library: find_audio, add_clips with library ids and get_timeline credits checked');
