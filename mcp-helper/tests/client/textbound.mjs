// Every tool that puts a text into a project, through the official MCP SDK client and orvik-mcp
// against the real application, with texts at and past what a project keeps: a subtitle file
// with a 15,000-character line (add_clips), a merge of two 6,000-character lines and a replace
// that would grow a 9,996-character line past it (edit_subtitles), a merge and a title within it,
// and a replace over every line of 100,000; and subtitle files whose lines run past the 100 hours
// a project's times reach, end before they start, or whose styles are of absurd sizes (add_clips).
// Each project is saved, closed and opened again: it opens with what the tool's answer left it
// holding, with nothing to put right, and a second client is answered all the while.
// Usage: node textbound.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, clipsAdded, text } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node textbound.mjs /path/to/orvik-mcp /path/to/orvik');

const sandbox = makeSandbox(app, 'orvik-textbound-sdk-', { logsApp: true, media: true });
const { media } = sandbox;
const { call, ok, refused, run: runChecks } = clientSession(helper, sandbox, 'orvik-textbound-test');

// An SRT file of the given lines, half a second each (100,000 of them end within the 100
// hours a project's times keep).
const two = (n) => String(n).padStart(2, '0');
const time = (ms) => `${two(Math.floor(ms / 3600000))}:${two(Math.floor(ms / 60000) % 60)}:${two(Math.floor(ms / 1000) % 60)},${String(ms % 1000).padStart(3, '0')}`;
function srt(name, lines) {
  writeFileSync(join(media, name), lines.map((line, i) => `${i + 1}\n${time(i * 500)} --> ${time(i * 500 + 400)}\n${line}\n`).join('\n'));
  return name;
}
// A subtitle file of any format, as a person's own.
function subtitleFile(name, content) {
  writeFileSync(join(media, name), content);
  return name;
}
const assStyle = (style) => '[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\nFormat: Name, Fontname, Fontsize, '
  + 'PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, '
  + 'Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n'
  + `Style: ${style}\n\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n`;
// Every line's times, as start>end.
const times = async (project) => (await ok('get_subtitles', { project, track: 'original', limit: 20 })).original.lines
  .map((l) => `${l.start}>${l.end}`).join(' ');
const late = 'past the 100:00:00,000 a time may reach';

// A long text as a failure shows it: its length and its ends.
const shown = (s) => (s.length <= 40 ? s : `${[...s].length} characters: ${s.slice(0, 12)}…${s.slice(-12)}`);

const pasted = `😀${'x'.repeat(14999)}`;
const kept = `😀${'x'.repeat(9999)}`;
const alphas = `${'alpha '.repeat(1665)}alpha!`;  // 9,996 characters, 1,666 of them in "alpha"
const many = Array.from({ length: 100000 }, (_, i) => `line ${i + 1} alpha`);

const lines = async (project) => (await ok('get_subtitles', { project, track: 'original', limit: 3 })).original;
const firstLine = async (project) => (await lines(project)).lines[0].text;
const firstTwo = async (project) => (await lines(project)).lines.slice(0, 2).map((l) => l.text).join('|');

// The second client on the same application, through a helper of its own: it must be answered
// while the first saves and opens, not told that the application stopped answering.
let watching;
async function answeredDuring(what, work) {
  const status = () => watching.callTool({ name: 'get_status', arguments: {} });
  let done = false;
  let answers = 0;
  const poll = (async () => {
    while (!done) {
      const result = await status();
      assert.equal(result.isError, false, `get_status during ${what}: ${text(result)}`);
      answers += 1;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  })();
  try {
    return await work();
  } finally {
    done = true;
    await poll;
    assert.ok(answers > 0, `no get_status answered during ${what}`);
  }
}

const rows = [
  {
    way: 'add_clips of a subtitle file with a 15,000-character line',
    act: async () => {
      const added = await clipsAdded(call, { clips: [{ file: srt('long.srt', [pasted]) }] });
      assert.equal(added.subtitles, 'long.srt is now the subtitle track (1 lines). Line 1 of “long.srt” held 15,000 '
        + 'characters, more than the 10,000 a text may hold; its first 10,000 are kept.');
    },
    read: firstLine,
    holds: kept,
  },
  {
    way: 'add_clips of an SRT file with lines at 25:00:00 (kept), 100:00:00, 999:59:58 and 130:00:00 and one ending before it starts',
    act: async (project) => {
      const file = subtitleFile('day.srt', ['00:00:01,000 --> 00:00:02,000', '25:00:00,000 --> 25:00:02,000',
        '100:00:00,000 --> 100:00:02,000', '999:59:58,000 --> 999:59:59,000', '130:00:00,000 --> 130:00:01,000',
        '00:00:05,000 --> 00:00:03,000']
        .map((timing, i) => `${i + 1}\n${timing}\nLine ${i + 1}\n`).join('\n'));
      const added = await clipsAdded(call, { project, clips: [{ file }] });
      assert.equal(added.subtitles, `day.srt is now the subtitle track (6 lines). 3 lines of “day.srt” run ${late}, `
        + 'the first of them line 3 (to 100:00:02,000); their times past it are now 100:00:00,000.');
    },
    read: times,
    holds: '1>2 90000>90002 360000>360000 360000>360000 360000>360000 5>3',
  },
  {
    way: 'add_clips of a WebVTT file with a line ending before it starts',
    act: async (project) => {
      const file = subtitleFile('back.vtt', 'WEBVTT\n\n00:00:05.000 --> 00:00:03.000\nBack\n');
      const added = await clipsAdded(call, { project, clips: [{ file }] });
      assert.equal(added.subtitles, 'back.vtt is now the subtitle track (1 lines).');
    },
    read: times,
    holds: '5>3',
  },
  {
    way: 'add_clips of an ASS file whose style is 100000 in size, scale, spacing, outline and shadow, turned 1e9',
    act: async (project) => {
      const file = subtitleFile('big.ass', `${assStyle('Big,Arial,100000,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,'
        + '0,0,0,0,100000,100000,100000,1e9,1,100000,100000,2,10,10,10,1')}`
        + 'Dialogue: 0,0:00:01.00,0:00:02.00,Big,,0,0,0,,Hello\nDialogue: 0,130:00:00.00,130:00:01.00,Big,,0,0,0,,Late\n');
      const added = await clipsAdded(call, { project, clips: [{ file }] });
      assert.equal(added.subtitles, `big.ass is now the subtitle track (2 lines). Line 2 of “big.ass” runs to 130:00:01,000, ${late}; `
        + 'its times past it are now 100:00:00,000. 7 numbers of the styles in “big.ass” were outside what Orvik can draw, '
        + 'the first of them the Fontsize of style “Big” (100000.0, now 10800.0); each is now within what Orvik can draw.');
    },
    read: times,
    holds: '1>2 360000>360000',
  },
  {
    way: 'add_clips of an ASS file whose style is -50 in size and -100 wide',
    act: async (project) => {
      const file = subtitleFile('negative.ass', `${assStyle('Neg,Arial,-50,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,'
        + '0,0,0,0,-100,100,0,0,1,2,0,2,10,10,10,1')}Dialogue: 0,0:00:01.00,0:00:02.00,Neg,,0,0,0,,Hello\n`);
      const added = await clipsAdded(call, { project, clips: [{ file }] });
      // The style's numbers below zero come in as the file has them: only one past what can be
      // drawn is held and said.
      assert.equal(added.subtitles, 'negative.ass is now the subtitle track (1 lines).');
    },
    read: times,
    holds: '1>2',
  },
  {
    way: 'edit_subtitles merge of two 6,000-character lines',
    file: ['two.srt', ['a'.repeat(6000), 'b'.repeat(6000)]],
    act: async (project) => {
      const [one, two] = (await lines(project)).lines;
      assert.match(await refused('edit_subtitles', { project, merge: [[one.id, two.id]] }),
        /^merge\[0\]: the joined line would hold 12001 characters, more than the 10000 a line may hold\. Nothing was changed; merge fewer lines, or shorten them first\.$/);
    },
    read: firstTwo,
    holds: `${'a'.repeat(6000)}|${'b'.repeat(6000)}`,
  },
  {
    way: 'edit_subtitles replace of alpha with alphabet in a 9,996-character line',
    file: ['alpha.srt', [alphas]],
    act: async (project) => {
      assert.match(await refused('edit_subtitles', { project, replace: [{ find: 'alpha', with: 'alphabet' }] }),
        /^replace\[0\]: line \S+ would hold 14994 characters, more than the 10000 a line may hold\. Nothing was changed; replace with a shorter text, or split the line first\.$/);
    },
    read: firstLine,
    holds: alphas,
  },
  {
    way: 'edit_subtitles merge of two 4,000-character lines',
    file: ['four.srt', ['a'.repeat(4000), 'b'.repeat(4000)]],
    act: async (project) => {
      const [one, two] = (await lines(project)).lines;
      await ok('edit_subtitles', { project, merge: [[one.id, two.id]] });
    },
    read: firstLine,
    holds: `${'a'.repeat(4000)} ${'b'.repeat(4000)}`,
  },
  {
    way: 'set_text of a 10,000-character title',
    act: async (project) => { await ok('set_text', { project, text: kept, start: 0 }); },
    read: async (project) => (await ok('get_timeline', { project })).texts[0].text,
    holds: kept,
  },
  {
    way: 'edit_subtitles replace over every one of 100,000 lines',
    file: ['many.srt', many],
    act: async (project) => {
      const edited = await ok('edit_subtitles', { project, replace: [{ find: 'alpha', with: 'omega' }] });
      assert.equal(edited.rewritten, 100000);
    },
    read: async (project) => {
      const original = await lines(project);
      return `${original.total}: ${original.lines.map((l) => l.text).join('|')}`;
    },
    holds: '100000: line 1 omega|line 2 omega|line 3 omega',
    watched: true,
  },
];

await runChecks(async () => {
  await ok('open_folder', { path: media });
  watching = new Client({ name: 'orvik-textbound-watcher', version: '1.0.0' });
  await watching.connect(new StdioClientTransport({ command: helper, env: sandbox.env, stderr: 'ignore' }));
  try {
    for (const [n, row] of rows.entries()) {
      const where = (what) => `${row.way}: ${what}`;
      const { project } = await ok('new_project', { name: `Bound ${n + 1}` });
      if (row.file) await clipsAdded(call, { project, clips: [{ file: srt(...row.file) }] });
      await row.act(project);
      const held = await row.read(project);
      assert.equal(shown(held), shown(row.holds), where('after the tool'));
      assert.ok(held === row.holds, where('after the tool'));

      const watched = (what, work) => (row.watched ? answeredDuring(`${row.way}, ${what}`, work) : work());
      const { saved } = await watched('the save', () => ok('save_project', { project }));
      await ok('close_project', { project });
      const opened = await watched('the opening', () => ok('open_project', { path: saved }));
      assert.deepEqual(opened.repaired ?? [], [], where('opened again'));
      const again = await row.read(opened.project);
      assert.equal(shown(again), shown(held), where('opened again'));
      assert.ok(again === held, where('opened again'));
      await ok('close_project', { project: opened.project });
    }
  } finally {
    await watching.close().catch(() => {});
  }
  console.log('every text a tool put in opened again as the tool left it');
});
