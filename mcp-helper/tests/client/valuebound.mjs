// Every number a way in puts into a clip, a cue, a text, a shape or a look, at and past what a
// project keeps, through the official MCP SDK client and orvik-mcp against the real application:
// a rolling number's ends of ±1e300, 1.5e15 and 2e15 kept as given, times of 100 hours, a
// rotation of two turns, a font size of 1e300, a look's strength of 1e300 and 1e-300, files that
// play longer than a day (a sound of 90,001 s) and longer than 100 hours (a sound of 360,001 s and a
// video of 360,100 s) added by add_clips and
// pasted as files, then sped up, turned down and split; timeline items pasted through the X11
// clipboard as another program fills Orvik's own type (clip facts of 1e300 over a 4 s file, cues
// past the bound, reversed and at 370,000 s, a shape of negative size, no length and a turn past
// 360°); and a project file holding such a shape. Each is held where it enters (the answer lists
// it as an adjustment or a note, the window's notice says it) or kept as given; the project is
// saved, closed and opened again with nothing to put right and the same values. Run under
// scripts/with-window-manager.
// Usage: node valuebound.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { run as must, screenReader, sleep } from './screen.mjs';
import { clientSession, clipsAdded, ffmpeg } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node valuebound.mjs /path/to/orvik-mcp /path/to/orvik');
assert.ok(process.env.DISPLAY, 'run under scripts/with-window-manager');

const sandbox = makeSandbox(app, 'orvik-valuebound-sdk-', { logsApp: true, media: true });
const { media } = sandbox;
// The application on the X server: its Edit menu pastes what the X11 clipboard holds.
sandbox.env.QT_QPA_PLATFORM = 'xcb';
sandbox.env.DISPLAY = process.env.DISPLAY;
if (process.env.XAUTHORITY) sandbox.env.XAUTHORITY = process.env.XAUTHORITY;
const { ok, call, run: runChecks } = clientSession(helper, sandbox, 'orvik-valuebound-test');
const words = screenReader(sandbox.folder, 'valuebound');

const day = 360000;  // the most a time reaches
const timeline = async (project) => ok('get_timeline', { project });
const text = async (project) => (await timeline(project)).texts[0];
const numberEnds = async (project) => {
  const { number } = await text(project);
  return [number.from, number.to];
};
const adjusted = (answer) => (answer.adjustments ?? []).map((a) => a.parameter).sort();


// The files: sounds of 90,001 s and 360,001 s (1,000 samples a second keep them small and quick to
// make), a video of 360,100 s (a frame every 100 s) and a movie of 4 s with sound.
const dayLongSound = join(media, 'day-and-an-hour.flac');
ffmpeg('-f', 'lavfi', '-i', 'anullsrc=r=1000:cl=mono', '-t', '90001', '-c:a', 'flac', dayLongSound);
const longSound = join(media, 'hours-and-more.flac');
ffmpeg('-f', 'lavfi', '-i', 'anullsrc=r=1000:cl=mono', '-t', '360001', '-c:a', 'flac', longSound);
const longMovie = join(media, 'hours-and-more.mp4');
ffmpeg('-f', 'lavfi', '-i', 'color=c=black:s=16x16:r=0.01:d=360100', '-c:v', 'libx264', '-pix_fmt', 'yuv420p', longMovie);
const fourSeconds = join(media, 'four-seconds.mp4');
ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=320x180:rate=25:duration=4', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=4',
  '-pix_fmt', 'yuv420p', '-c:v', 'libx264', '-c:a', 'aac', '-shortest', fourSeconds);
const heldSound = /^“hours-and-more\.flac” runs 100:00:00,000 or longer, the most a time may reach; its clip keeps its first 100:00:00,000\.$/;
const heldMovie = /^“hours-and-more\.mp4” runs 100:00:00,000 or longer/;

const tenths = (value) => Math.round(value * 10) / 10;
const clipWindows = (kind) => async (p) => (await timeline(p)).tracks.filter((t) => t.kind === kind)
  .flatMap((t) => t.clips).map((c) => [c.start, c.end, c.source_in, c.source_out]);
const soundClips = clipWindows('audio');
const pictureClips = clipWindows('video');
// Every clip the saved file holds, wherever it lies.
const clipsOf = (file) => {
  const out = [];
  const walk = (value) => {
    if (Array.isArray(value)) value.forEach(walk);
    else if (value && typeof value === 'object') {
      if (typeof value.sourceURL === 'string') out.push(value);
      Object.values(value).forEach(walk);
    }
  };
  walk(file.timeline);
  return out;
};
const clipLengths = (file) => clipsOf(file).map((c) => [c.sourceDuration, c.audioAssetDuration]);
const cueTimes = async (p) => (await ok('get_subtitles', { project: p, track: 'original' })).original.lines.map((l) => [l.start, l.end, l.text]);
const oddShape = { kind: 'rectangle', timelineStart: 2, duration: 0, width: -0.3, height: -0.2, rotationDegrees: 400, lineWidth: -4 };
const shapeNumbers = (file) => {
  const shape = file.timeline.shapes[0];
  return [shape.width, shape.height, shape.duration, shape.rotationDegrees, shape.lineWidth];
};

// The X11 clipboard as another program fills it: Orvik's own type for timeline items, or files.
const itemsType = 'com.tavlen.timeline-items';
const payload = ({ clips = [], shapes = [], texts = [], filters = [], cues = [] }) =>
  JSON.stringify({ version: 1, clips, shapes, texts, filters, cues });
const cueEntry = (n, start, end, line) => ({
  cue: { id: `55555550-5555-4555-8555-55555555555${n}`, index: n, start, end, text: line, styleName: 'Default', layer: 0, name: '', effect: '' },
  isTranslation: false, isHidden: false,
});

// The window that shows the project named `name` (its own, or Orvik's one window), once it is on
// the screen.
async function projectWindow(name) {
  const search = (...args) => spawnSync('xdotool', ['search', '--onlyvisible', ...args], { encoding: 'utf8' }).stdout.split('\n').filter(Boolean);
  for (let i = 0; i < 150; ++i) {
    const found = search('--name', name);
    if (found.length) return found.at(-1);
    const main = search('--name', '^Orvik$');
    if (main.length) return main.at(-1);
    await sleep(200);
  }
  const names = spawnSync('xdotool', ['search', '--onlyvisible', '--name', '.'], { encoding: 'utf8' }).stdout.split('\n').filter(Boolean)
    .map((w) => spawnSync('xdotool', ['getwindowname', w], { encoding: 'utf8' }).stdout.trim());
  assert.fail(`no window of ${name} is on the screen, only ${JSON.stringify(names)}`);
}

// `bytes` offered under `type` by xclip, then Edit > Paste (Ctrl+V) in the project's window with
// the pointer off the timeline, so the paste lands at the playhead; done once the timeline shows
// it (a file is probed first).
async function pasteThroughX11(project, name, type, bytes) {
  const file = join(sandbox.folder, 'clipboard.bin');
  writeFileSync(file, bytes);
  const owner = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-t', type, '-i', file], { stdio: 'ignore' });
  try {
    await sleep(500);
    const before = JSON.stringify([await timeline(project), await ok('get_subtitles', { project })]);
    const window = await projectWindow(name);
    spawnSync('xdotool', ['windowactivate', '--sync', window], { timeout: 5000 });
    spawnSync('xdotool', ['mousemove', '1', '1']);
    await sleep(300);
    spawnSync('xdotool', ['key', '--clearmodifiers', 'ctrl+v']);
    for (let i = 0; i < 150; ++i) {
      const now = JSON.stringify([await timeline(project), await ok('get_subtitles', { project })]);
      if (now !== before) return {};
      await sleep(200);
    }
    assert.fail(`${name}: Ctrl+V pasted nothing of ${type}`);
  } finally {
    owner.kill();
  }
}

// The words the project window's notice shows hold every one of `expected`: the notice sits in the
// bar under the preview (the one that shows the frame rate), and Tesseract reads that band of the
// window enlarged four times.
const shots = process.env.TAVLEN_SHOTS ? join(process.env.TAVLEN_SHOTS, 'valuebound') : join(sandbox.folder, 'shots');
async function noticeShows(name, expected, what) {
  const window = await projectWindow(name);
  let said = '';
  for (let i = 0; i < 20; ++i) {
    const picture = `notice-${name.replace(/\W+/g, '-')}-${i}`;
    const bar = words(window, picture).find((w) => /fps/.test(w.text));
    if (bar) {
      const band = join(sandbox.folder, `${picture}-band.png`);
      must('convert', [join(shots, `${picture}.png`), '-crop', `100000x44+0+${Math.max(0, Math.round(bar.y - 22))}`, '+repage',
        '-resize', '400%', band]);
      said = must('tesseract', [band, '-', '--psm', '11']).toLowerCase();
      if (expected.every((word) => said.includes(word))) return;
    }
    await sleep(500);
  }
  assert.fail(`${what}: ${expected.join(', ')} not in ${said.replace(/\s+/g, ' ')}`);
}

// tool and arguments; what the answer lists as adjusted; what the item holds after it, and again
// after the reopening.
const rows = [
  {
    way: 'set_text number from -1e300 to 1e300',
    tool: 'set_text', args: { text: '', start: 0, number: { from: -1e300, to: 1e300 } },
    adjusted: [], read: numberEnds, holds: [-1e300, 1e300],
  },
  {
    way: 'set_text number from 1.5e15 to -1.5e15',
    tool: 'set_text', args: { text: '', start: 0, number: { from: 1.5e15, to: -1.5e15 } },
    adjusted: [], read: numberEnds, holds: [1.5e15, -1.5e15],
  },
  {
    way: 'set_text number from 0 to 2e15',
    tool: 'set_text', args: { text: '', start: 0, number: { from: 0, to: 2e15 } },
    adjusted: [], read: numberEnds, holds: [0, 2e15],
  },
  {
    way: 'set_text number from -1e15 to 1e15',
    tool: 'set_text', args: { text: '', start: 0, number: { from: -1e15, to: 1e15 } },
    adjusted: [], read: numberEnds, holds: [-1e15, 1e15],
  },
  {
    way: 'set_text number of everyday size',
    tool: 'set_text', args: { text: '', start: 0, number: { from: -5, to: 999999999.25 } },
    adjusted: [], read: numberEnds, holds: [-5, 999999999.25],
  },
  {
    way: 'set_text 100 hours from the start, 100 hours long',
    tool: 'set_text', args: { text: 'late', start: day, duration: day },
    adjusted: [], read: async (p) => { const t = await text(p); return [t.start, t.end]; }, holds: [day, 2 * day],
  },
  {
    way: 'set_text rotation of two turns',
    tool: 'set_text', args: { text: 'turned', start: 0, rotation: 725 },
    adjusted: ['rotation'], read: async (p) => (await text(p)).rotation, holds: 5,
  },
  {
    way: 'set_text font_size 1e300',
    tool: 'set_text', args: { text: 'big', start: 0, font_size: 1e300 },
    adjusted: ['font_size'], read: async (p) => (await text(p)).font_size, holds: 1000,
  },
  {
    way: 'set_shape 100 hours from the start, 100 hours long',
    tool: 'set_shape', args: { kind: 'rectangle', start: day, duration: day },
    adjusted: [],
    read: async (p) => { const s = (await timeline(p)).shapes[0]; return [s.start, s.end]; },
    holds: [day, 2 * day],
  },
  {
    way: 'set_filter 100 hours from the start, 100 hours long',
    tool: 'set_filter', args: { preset: 'warmSun', start: day, duration: day },
    read: async (p) => { const f = (await timeline(p)).filters[0]; return [f.start, f.end]; },
    holds: [day, 2 * day],
  },
  // A look's strength is 0 to 1: past it held; far below 1 kept, and answered to the thousandth.
  {
    way: 'set_filter strength 1e300',
    tool: 'set_filter', args: { preset: 'warmSun', start: 0, strength: 1e300 },
    adjusted: [], answered: (a) => a.strength, answers: 1,
    stored: (file) => file.timeline.filters[0].strength, keeps: 1,
  },
  {
    way: 'set_filter strength 1e-300',
    tool: 'set_filter', args: { preset: 'warmSun', start: 0, strength: 1e-300 },
    adjusted: [], answered: (a) => a.strength, answers: 0,
    stored: (file) => file.timeline.filters[0].strength, keeps: 1e-300,
  },
  // A file longer than a day is a clip of its whole length, with nothing said.
  {
    way: 'add_clips a sound of 90,001 s on A1',
    enter: async (p) => clipsAdded(call, { project: p, clips: [{ file: dayLongSound, track: 'A1' }] }),
    read: soundClips, holds: [[0, 90001, 0, 90001]],
    stored: clipLengths, keeps: [[90001, 90001]],
  },
  // Files that play past the 100 hours a project's times reach: their clips keep the first 100
  // hours, said in the answer, and the file keeps what the clip plays.
  {
    way: 'add_clips a sound of 360,001 s on A1',
    enter: async (p) => clipsAdded(call, { project: p, clips: [{ file: longSound, track: 'A1' }] }),
    noted: (a) => a.added[0].note, says: heldSound,
    read: soundClips, holds: [[0, day, 0, day]],
    stored: clipLengths, keeps: [[day, day]],
  },
  {
    way: 'add_clips a sound of 360,001 s, then edit_clip speed 2',
    enter: async (p) => {
      const added = await clipsAdded(call, { project: p, clips: [{ file: longSound, track: 'A1' }] });
      await ok('edit_clip', { project: p, clip_id: added.added[0].id, speed: 2 });
      return added;
    },
    noted: (a) => a.added[0].note, says: heldSound,
    read: soundClips, holds: [[0, day / 2, 0, day]],
    stored: clipLengths, keeps: [[day, day]],
  },
  {
    way: 'add_clips a sound of 360,001 s, then edit_clip volume_db -6',
    enter: async (p) => {
      const added = await clipsAdded(call, { project: p, clips: [{ file: longSound, track: 'A1' }] });
      await ok('edit_clip', { project: p, clip_id: added.added[0].id, volume_db: -6 });
      return added;
    },
    read: soundClips, holds: [[0, day, 0, day]],
    stored: clipLengths, keeps: [[day, day]],
  },
  {
    way: 'add_clips a sound of 360,001 s, then split_clip at 100 s',
    enter: async (p) => {
      const added = await clipsAdded(call, { project: p, clips: [{ file: longSound, track: 'A1' }] });
      await ok('split_clip', { project: p, clip_ids: [added.added[0].id], time: 100 });
      return added;
    },
    read: soundClips, holds: [[0, 100, 0, 100], [100, day, 100, day]],
    stored: clipLengths, keeps: [[100, day], [day - 100, day]],
  },
  {
    way: 'add_clips a video of 360,100 s',
    enter: async (p) => clipsAdded(call, { project: p, clips: [{ file: longMovie }] }),
    noted: (a) => a.added[0].note, says: heldMovie,
    read: pictureClips, holds: [[0, day, 0, day]],
  },
  // The same files pasted from the X11 clipboard as a file manager offers them, which lands them
  // as a drop does.
  {
    way: 'paste the sound of 360,001 s as a file',
    enter: async (p, n) => pasteThroughX11(p, n, 'text/uri-list', `file://${encodeURI(longSound)}\r\n`),
    notice: ['hours-and-more', 'runs'],
    read: soundClips, holds: [[0, day, 0, day]],
    stored: clipLengths, keeps: [[day, day]],
  },
  {
    way: 'paste the video of 360,100 s as a file',
    enter: async (p, n) => pasteThroughX11(p, n, 'text/uri-list', `file://${encodeURI(longMovie)}\r\n`),
    notice: ['hours-and-more', 'runs'],
    read: pictureClips, holds: [[0, day, 0, day]],
  },
  // Timeline items as another program fills Orvik's clipboard type.
  {
    way: 'paste a clip whose facts and window are 1e300 over a 4 s file',
    enter: async (p, n) => pasteThroughX11(p, n, itemsType, payload({ clips: [{ clip: {
      id: '22222220-2222-4222-8222-222222222222', sourceURL: `file://${encodeURI(fourSeconds)}`, sourceStart: 0,
      sourceDuration: 1e300, timelineStart: 0, audioAssetDuration: 1e300,
      info: { duration: 1e300, displaySize: [320, 180], frameRate: 25, hasAudio: true },
    }, lane: { main: {} }, needsStillConversion: false }] })),
    notice: ['pasted', 'clips'],
    read: async (p) => (await pictureClips(p)).map((c) => c.map(tenths)), holds: [[0, 4, 0, 4]],
    stored: (file) => clipsOf(file).map((c) => [c.sourceDuration, c.info.duration].map(tenths)), keeps: [[4, 4]],
  },
  {
    way: 'paste cues past the bound, reversed and at 370,000 s',
    before: async (p) => {
      // A title makes the timeline 5 s long, so the playhead can stand at 3.67 s.
      await ok('set_text', { project: p, text: 'title', start: 0, duration: 5 });
      await ok('seek', { project: p, time: 3.67 });
    },
    enter: async (p, n) => pasteThroughX11(p, n, itemsType, payload({ cues: [
      cueEntry(1, 0, 1, 'One'), cueEntry(2, 359990, 360000, 'Late'), cueEntry(3, 5, 2, 'Reversed'),
      cueEntry(4, 370000, 370002, 'Far')] })),
    notice: ['pasted', 'held'],
    read: cueTimes, holds: [[3.67, 4.67, 'One'], [359993.67, day, 'Late']],
  },
  {
    way: 'paste a shape of negative size, no length and a turn past 360°',
    enter: async (p, n) => pasteThroughX11(p, n, itemsType, payload({ shapes: [oddShape] })),
    stored: shapeNumbers, keeps: [-0.3, -0.2, 0, 400, -4],
  },
  {
    way: 'paste a shape that lasts -2 s from -1 s',
    enter: async (p, n) => pasteThroughX11(p, n, itemsType, payload({ shapes: [{ ...oddShape, timelineStart: -1, duration: -2 }] })),
    stored: (file) => [file.timeline.shapes[0].timelineStart, file.timeline.shapes[0].duration], keeps: [0, -2],
  },
  // A project file that holds such a shape opens as saved, and saves and opens so again.
  {
    way: 'open a project holding a shape of negative size, no length, a start before 0 and a turn past 360°',
    file: () => {
      const file = join(media, 'shapes.orvik');
      writeFileSync(file, JSON.stringify({ formatVersion: 34, timeline: { mainClips: [], shapes: [
        { ...oddShape, timelineStart: -1 }, { ...oddShape, duration: -2, width: 0, rotationDegrees: -725 }] } }));
      return file;
    },
    stored: (file) => file.timeline.shapes.map((s) => [s.timelineStart, s.duration, s.width, s.height, s.rotationDegrees]),
    keeps: [[-1, 0, -0.3, -0.2, 400], [2, -2, 0, -0.2, -725]],
  },
];

await runChecks(async () => {
  await ok('open_folder', { path: media });
  for (const [n, row] of rows.entries()) {
    const where = (what) => `${row.way}: ${what}`;
    const name = `Row ${n + 1} of values`;
    let project;
    if (row.file) {
      const opened = await ok('open_project', { path: row.file() });
      assert.deepEqual(opened.repaired ?? [], [], where('opened'));
      project = opened.project;
    } else {
      project = (await ok('new_project', { name })).project;
    }
    if (row.before) await row.before(project);
    const answer = row.tool ? await ok(row.tool, { project, ...row.args }) : row.enter ? await row.enter(project, name) : {};
    if (row.adjusted) assert.deepEqual(adjusted(answer), row.adjusted, where(`the answer ${JSON.stringify(answer)}`));
    if (row.answered) assert.equal(row.answered(answer), row.answers, where(`the answer ${JSON.stringify(answer)}`));
    if (row.says) assert.match(row.noted(answer) ?? '', row.says, where(`the answer ${JSON.stringify(answer)}`));
    if (row.notice) await noticeShows(name, row.notice, where('the notice'));
    if (row.read) assert.deepEqual(await row.read(project), row.holds, where('after it came in'));

    const { saved } = await ok('save_project', { project });
    const stored = () => JSON.parse(readFileSync(saved, 'utf8'));
    if (row.stored) assert.deepEqual(row.stored(stored()), row.keeps, where('saved'));
    await ok('close_project', { project });
    const opened = await ok('open_project', { path: saved });
    assert.deepEqual(opened.repaired ?? [], [], where('opened again'));
    if (row.read) assert.deepEqual(await row.read(opened.project), row.holds, where('opened again'));
    if (row.stored) {
      await ok('save_project', { project: opened.project });
      assert.deepEqual(row.stored(stored()), row.keeps, where('saved again'));
    }
    await ok('close_project', { project: opened.project });
  }
  console.log('every number a way in put in was held where it entered, said, or opened again as given');
});
