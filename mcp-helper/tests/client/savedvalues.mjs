// Project files written by hand with values no edit makes, through the official MCP SDK client and
// orvik-mcp against the real application: two main-track clips, a clip and a text under one id
// (each item can be edited and deleted by its own id, and the project saves every id once), and a
// title of 200 MB and a cue of 1 MB (each opens as its first 10,000 characters, said; the timeline
// and subtitle answers come back whole and the application stays within its memory).
// Usage: node savedvalues.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { subtitleDocument } from './projectfiles.mjs';
import { makeSandbox, residentMB } from './sandbox.mjs';
import { clientSession, ffmpeg } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node savedvalues.mjs /path/to/orvik-mcp /path/to/orvik');

const sandbox = makeSandbox(app, 'orvik-savedvalues-sdk-', { logsApp: true, ownHome: true, media: true });
const { ok, run: runChecks } = clientSession(helper, sandbox, 'orvik-savedvalues-test');
const media = sandbox.media;
const at = (name) => join(media, name);
const movie = at('two-seconds.mp4');
ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=320x180:rate=25:duration=2', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=2',
  '-pix_fmt', 'yuv420p', '-c:v', 'libx264', '-c:a', 'aac', '-shortest', movie);

const shared = '22222220-2222-4222-8222-222222222222';
const clip = (id, start) => ({
  id, sourceURL: `file://${encodeURI(movie)}`, sourceStart: 0, sourceDuration: 2, timelineStart: start,
  info: { duration: 2, displaySize: [320, 180], frameRate: 25, hasAudio: true },
});
const write = (name, timeline) => {
  const file = at(name);
  writeFileSync(file, JSON.stringify({ formatVersion: 34, timeline }));
  return file;
};

await runChecks(async () => {
  await ok('get_status');
  await ok('open_folder', { path: media });

  // Two main-track clips and a text under one id, the text's also a clip's.
  {
    const file = write('ids.orvik', {
      mainClips: [clip(shared, 0), clip(shared, 2), clip('22222222-2222-4222-8222-222222222222', 4)],
      textOverlays: [{ id: shared, text: 'Title', timelineStart: 0, duration: 2 }],
    });
    const opened = await ok('open_project', { path: file });
    const said = (opened.repaired ?? []).join('\n');
    assert.match(said, /mainClips\[1\] had the id 22222220-2222-4222-8222-222222222222, which mainClips\[0\] holds too; it now has its own id/, said);
    assert.match(said, /textOverlays\[0\] had the id 22222220-2222-4222-8222-222222222222, which mainClips\[0\] holds too/, said);
    const timeline = async () => ok('get_timeline', { project: opened.project });
    const before = await timeline();
    const ids = before.tracks[0].clips.map((c) => c.id);
    assert.equal(new Set([...ids, before.texts[0].text_id ?? before.texts[0].id]).size, 4, JSON.stringify(before).slice(0, 2000));
    // The second clip is reached by its own id: an edit changes it alone, a delete takes it alone.
    const edited = await ok('edit_clip', { project: opened.project, clip_id: ids[1], volume_db: -6 });
    assert.equal(edited.clip_id ?? ids[1], ids[1], JSON.stringify(edited));
    const afterEdit = (await timeline()).tracks[0].clips;
    assert.deepEqual(afterEdit.map((c) => c.id), ids);
    assert.notDeepEqual(afterEdit[1], before.tracks[0].clips[1], 'the second clip did not change');
    assert.deepEqual(afterEdit[0], before.tracks[0].clips[0], 'the first clip changed');
    await ok('delete_items', { project: opened.project, ids: [ids[1]] });
    const left = (await timeline()).tracks[0].clips.map((c) => c.id);
    assert.deepEqual(left, [ids[0], ids[2]]);
    // Saved, the file holds every id once, the first holder still under the shared one.
    await ok('save_project', { project: opened.project });
    const saved = JSON.parse(readFileSync(file, 'utf8')).timeline;
    const savedIDs = [...saved.mainClips.map((c) => c.id), ...saved.textOverlays.map((t) => t.id)];
    assert.equal(new Set(savedIDs).size, savedIDs.length, JSON.stringify(savedIDs));
    assert.equal(saved.mainClips[0].id, shared);
    await ok('close_project', { project: opened.project });
  }

  // A title of 200 MB and a cue of 1 MB.
  {
    const title = 'x'.repeat(200 * 1024 * 1024);
    const file = write('long.orvik', {
      mainClips: [clip(shared, 0)],
      textOverlays: [{ text: title, timelineStart: 0, duration: 2 }],
      subtitle: subtitleDocument([{ id: '55555550-5555-4555-8555-555555555555', start: 0, end: 1, text: 'word '.repeat(200 * 1024) }]),
    });
    const asked = Date.now();
    const opened = await ok('open_project', { path: file });
    console.log(`a 200 MB title opened in ${((Date.now() - asked) / 1000).toFixed(1)} s`);
    const said = (opened.repaired ?? []).join('\n');
    assert.match(said, /textOverlays\[0\]\.text held 209715200 characters, more than the 10000 a saved text may hold; its first 10000 are kept\./, said);
    assert.match(said, /subtitle\.cues\[0\]\.text held 1024000 characters/, said);
    const timeline = await ok('get_timeline', { project: opened.project });
    assert.equal(timeline.texts[0].text, 'x'.repeat(10000));
    const lines = (await ok('get_subtitles', { project: opened.project })).original.lines;
    assert.equal(lines[0].text, 'word '.repeat(2000));
    await ok('get_status');
    // The long text is gone from memory: the whole application stays well under a gigabyte.
    const resident = residentMB(sandbox.pidFile);
    assert.ok(resident < 1024, `${resident} MB resident after opening a 200 MB title`);
    console.log(`resident after opening a 200 MB title: ${Math.round(resident)} MB`);
    await ok('close_project', { project: opened.project });
  }
  console.log('hand-written projects through orvik-mcp: every id its own, every long text cut and said');
});
