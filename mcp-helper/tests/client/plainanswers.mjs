// What an agent is told, and only that, through the official MCP SDK client → orvik-mcp → the
// real application: one row per call, what is sent and what must come back. A null reads as the
// argument left out and no report names it (a text's limits still list a limited number it
// named); the general settings hold their eight members; a ninth project is refused, listing what
// the caller may close, and a second session, which owns none of the eight, is refused alike while
// nothing of the first session's is closed for it; every id delete_items cannot find is told, in
// the order named, as often as named.
// Usage: node plainanswers.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, clipsAdded, ffmpeg, payload, text } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node plainanswers.mjs /path/to/orvik-mcp /path/to/orvik');

const sandbox = makeSandbox(app, 'orvik-plain-answers-', { ownHome: true, media: true, logsApp: true });
ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=320x240:rate=25:duration=4', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=4',
  '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest', join(sandbox.media, 'moving.mp4'));

const first = clientSession(helper, sandbox, 'orvik-plain-answers');
// A second helper on the same application: its own session, nothing to stop or clear.
const second = clientSession(helper, { env: sandbox.env }, 'orvik-plain-answers-second');

const reportKeys = ['requested', 'applied', 'adjustments', 'limits'];
const reported = (answer) => Object.fromEntries(reportKeys.filter((k) => k in answer).map((k) => [k, answer[k]]));
const fontLimit = { minimum: 12, maximum: 1000, policy: 'clamp' };
const centreLimit = { minimum: 0, maximum: 1, policy: 'clamp' };
const allOrNothing = ' Nothing was deleted (the batch is all-or-nothing): call get_timeline (or get_subtitles) for the '
  + 'current ids and call delete_items again.';
const full = 'Not done: Orvik already has 8 projects open, the most it keeps at once. Nothing was opened.';
const label = (p) => `${p.id} ${p.name}${p.path ? ` (${p.path})` : ' (never saved)'}`;

await first.run(async () => {
  const { call, ok, patient } = first;
  await ok('open_folder', { path: sandbox.media });
  await ok('new_project', { name: 'Plain' });
  const added = await clipsAdded(call, { clips: [{ file: 'moving.mp4' }] });
  const clip = added.added[0].id;

  // The unknown id as delete_items tells it alone.
  const once = await call('delete_items', { ids: ['qqqq'] });
  const problem = text(once).slice(0, -allOrNothing.length);
  assert.ok(once.isError && text(once).endsWith(allOrNothing) && problem.includes('"qqqq"'), text(once));

  const failures = [];
  // Each row: what is sent, whether it is refused, and what its answer (or its words) must be.
  const rows = [
    {
      what: 'get_timeline with project null: the session\'s project, nothing said of the null',
      tool: 'get_timeline', args: { project: null },
      check: (a) => assert.equal(a.adjustments, undefined),
    },
    {
      what: 'freeze_frame with duration null: a still of 2 s and no report',
      tool: 'freeze_frame', args: { time: 1, duration: null },
      check: (a) => {
        assert.deepEqual(reported(a), {});
        assert.ok(Math.abs(a.end - a.start - 2) < 1e-9, JSON.stringify(a));
      },
    },
    {
      what: 'set_text with font_size and color null: the font size\'s limit, nothing else',
      tool: 'set_text', args: { text: 'Hello', font_size: null, color: null },
      check: (a) => assert.deepEqual(reported(a), { limits: { font_size: fontLimit } }),
    },
    {
      what: 'set_text with font_size 8 and x null: the clamp reported, x only among the limits',
      tool: 'set_text', args: { text: 'Small', font_size: 8, x: null },
      check: (a) => assert.deepEqual(reported(a), {
        requested: { font_size: 8 },
        applied: { font_size: 12 },
        adjustments: [{ parameter: 'font_size', requested: 8, applied: 12,
          reason: 'native_overlay_limits, kind_geometry_or_animation_window' }],
        limits: { font_size: fontLimit, x: centreLimit },
      }),
    },
    {
      what: 'edit_clip with volume_db null beside x: only x requested and applied',
      tool: 'edit_clip', args: { clip_id: clip, volume_db: null, x: 0.25 },
      check: (a) => {
        assert.deepEqual(Object.keys(a.requested), ['x']);
        assert.deepEqual(Object.keys(a.applied), ['x']);
        assert.deepEqual(a.adjustments, []);
        assert.equal(a.limits.volume_db, undefined);
      },
    },
    {
      what: 'get_settings general: its eight members',
      tool: 'get_settings', args: { section: 'general' },
      check: (a) => assert.deepEqual(Object.keys(a.sections.general).sort(), ['available_languages',
        'available_themes', 'default_theme', 'effective_language', 'language', 'menus_need_restart', 'theme',
        'writable_fields']),
    },
    {
      what: 'delete_items of a clip and an unknown id named twice: told twice, nothing deleted',
      tool: 'delete_items', args: { ids: [clip, 'qqqq', 'qqqq'] }, refused: true,
      check: (said) => assert.equal(said, `${problem} ${problem}${allOrNothing}`),
    },
  ];
  // A freeze right after the start may meet the video engine still being found: asked again then.
  for (const row of rows) {
    const result = await patient.call(row.tool, row.args);
    try {
      assert.equal(result.isError, Boolean(row.refused), text(result));
      row.check(row.refused ? text(result) : payload(result));
    } catch (error) {
      failures.push(`${row.what}: ${error.message.split('\n')[0]} — ${text(result).slice(0, 600)}`);
    }
  }
  const { tracks } = await ok('get_timeline');
  assert.ok(tracks.find((t) => t.track === 'V1').clips.some((c) => c.id === clip), 'the refused delete kept the clip');

  // Eight projects open, the ninth refused with the caller's saved projects to close.
  for (let i = 0; (await ok('get_status')).projects.length < 8; ++i) await ok('new_project', { name: 'Plain', version: `v${i}` });
  const status = await ok('get_status');
  const mine = status.projects.filter((p) => p.yours && p.path && !(p.running_jobs ?? []).length);
  assert.ok(mine.length > 0, JSON.stringify(status.projects));
  const ninth = await call('new_project', { name: 'Ninth' });
  const closable = ` Close finished ones first with close_project: ${mine.map(label).join('; ')}.`;
  if (!ninth.isError || text(ninth) !== full + closable)
    failures.push(`the ninth project: ${ninth.isError ? 'refused with' : 'made'} ${text(ninth).slice(0, 600)}`);

  // A second session owns none of them: refused in the same words, and nothing is closed for it.
  await second.run(async () => {
    const other = await second.call('new_project', { name: 'Other' });
    if (!other.isError || text(other) !== `${full} Close a project you have finished with close_project first.`)
      failures.push(`a second session's project: ${other.isError ? 'refused with' : 'made'} ${text(other).slice(0, 600)}`);
    const seen = await second.ok('get_status');
    assert.deepEqual(seen.projects.map((p) => p.id), status.projects.map((p) => p.id));
  });
  assert.deepEqual(failures, [], failures.join('\n'));
});
console.log('plain answers: all checks passed');
