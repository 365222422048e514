// The film production plan through the official MCP SDK client → orvik-mcp → a running Orvik
// bridge whose project the calling test built (three one-second clips bound to a three-shot plan
// it wrote to PLAN). The test answers "user" requests (REQUEST-NAME files in WORK, answered by
// DONE-NAME) with edits made in the application as a person would make them.
// Usage: node production.mjs /path/to/orvik-mcp WORK PLAN PROJECT DAMAGED_PROJECT
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { productionOf, readiness, userEdit, withShotRender } from './filmplan.mjs';
import { bridgeEnvironment, clientSession, payload, text } from './session.mjs';

const [helper, work, planFile, project, damaged] = process.argv.slice(2);
assert.ok(helper && work && planFile && project && damaged, 'usage: see the head of this file');

const { call, ok, refused, run: runChecks } = clientSession(helper, { env: bridgeEnvironment(work) }, 'orvik-production-test');
const stale = 'Production changed; read get_timeline again before authoring.';

// Asks the test for a user's edit and waits until it is made.
const user = (name) => userEdit(work, name);
let filmID;
const production = () => productionOf(ok, filmID);

await runChecks(async () => {
  const plan = JSON.parse(readFileSync(planFile, 'utf8'));
  await ok('open_folder', { path: work });
  // The agent's own project, opened in the background (no editor window comes forward).
  await ok('set_view', { mode: 'background' });
  filmID = (await ok('open_project', { path: project })).project;
  assert.ok(filmID, 'open_project names the project');
  assert.equal((await ok('get_timeline')).production, undefined, 'no plan, no production member');

  // Misused arguments change nothing.
  assert.match(await refused('save_project', { expected_revision: 0 }),
    /expected_revision requires production\. Omit expected_revision for an ordinary save\./);
  assert.match(await refused('save_project', { expected_revision: null }),
    /expected_revision requires production\./);
  assert.match(await refused('save_project', { production: plan }),
    /production needs expected_revision from get_timeline \(0 for an absent plan\)\./);
  assert.equal(await refused('save_project', { production: plan, expected_revision: 1 }), stale);
  assert.equal((await ok('get_timeline')).production, undefined);

  // The first plan: revision 0 → 1, its clips bound as they are now.
  const first = await ok('save_project', { production: plan, expected_revision: 0 });
  assert.equal(first.production_revision, 1);
  assert.equal(first.production_authored, true);
  assert.ok(first.saved.endsWith('.orvik'), JSON.stringify(first));
  let report = await production();
  assert.equal(report.revision, 1);
  assert.equal(report.evidence_kind, 'caller_authored_observations');
  assert.equal(report.saving_plan_does_not_generate_media, true);
  assert.equal(report.catalog_status, 'not_revalidated_by_get_timeline');
  assert.equal(report.official_generation_allowed, undefined);
  assert.deepEqual(Object.keys(report.readiness).sort(), ['evidence', 'numeric_measurement_is_listening',
    'preflight_is_output_review', 'requested_sample_times_are_actual_decoded_times', 'shots', 'sound_cues']);
  assert.deepEqual(report.plan.shots.map((s) => s.film.shot.id), ['shot-1', 'shot-2', 'shot-3']);
  const expected = report.expected_snapshots.shots;
  assert.deepEqual(expected.map((s) => s.shot_id), ['shot-1', 'shot-2', 'shot-3']);
  for (const [i, shot] of report.plan.shots.entries()) {
    assert.match(expected[i].output_binding, /^[0-9a-f]{64}$/);
    assert.equal(shot.output_binding, expected[i].output_binding, 'bound as the clip is now');
    assert.equal(expected[i].source_geometry.fps, 24);
  }
  assert.equal(expected[0].previous_snapshot, undefined);
  assert.equal(expected[2].next_snapshot, undefined);
  assert.equal(expected[1].previous_snapshot, expected[0].next_snapshot);

  // The same plan again: nothing authored, the revision stays, the project is saved.
  const again = await ok('save_project', { production: report.plan, expected_revision: 1 });
  assert.deepEqual([again.production_revision, again.production_authored], [1, false]);

  // Outputs bound with the reported fingerprints and the last shot reviewed against them.
  const last = readiness(report, 'shot-3');
  const reviewed = structuredClone(report.plan);
  reviewed.shots.forEach((shot, i) => { shot.output_binding = expected[i].output_binding; });
  reviewed.shots[2].output_review = {
    source_times: last.required_source_times,
    notes: 'Head and tail hold; the pilot looks out.',
    action_samples: [{ action_id: 'action_3', source_times: [0.5, 0.5625], notes: 'The pilot turns to the window.' }],
    source_snapshot: expected[2].source_snapshot,
    previous: { timeline_times: expected[2].previous_timeline_times, notes: 'The cut reads as continuous.',
      snapshot: expected[2].previous_snapshot },
    next: null,
  };
  const second = await ok('save_project', { production: reviewed, expected_revision: 1 });
  assert.deepEqual([second.production_revision, second.production_authored], [2, true]);
  report = await production();
  assert.equal(report.revision, 2);
  assert.equal(readiness(report, 'shot-3').output_observations_current, true, JSON.stringify(readiness(report, 'shot-3')));
  assert.equal(report.plan.shots[2].output_review.source_snapshot, expected[2].source_snapshot);

  // An old revision is refused and changes nothing.
  assert.equal(await refused('save_project', { production: reviewed, expected_revision: 1 }), stale);
  assert.equal((await production()).revision, 2);

  // An anchor for the second shot's first frame: the last used frame of the first shot's output,
  // taken natively in a scratch project of the agent's own with the same source window.
  const geometry = report.expected_snapshots.shots[0].source_geometry;
  const scratch = (await ok('new_project', { name: 'Scratch' })).project;
  assert.ok(scratch && scratch !== filmID);
  await ok('save_project', { project: scratch, path: join(work, 'Scratch.orvik') });
  let added;
  const clips = [{ file: geometry.source_file, source_in: geometry.source_in, source_out: geometry.source_out }];
  let token;
  for (let tries = 0; ; ++tries) {
    const result = await call('add_clips', { project: scratch, clips, ...(token ? { confirm_token: token } : {}) });
    // The source lies outside the opened folder: the user agrees to its being read.
    if (!result.isError && payload(result)?.status === 'needs_confirmation' && !token) {
      token = payload(result).confirm_token;
      continue;
    }
    if (result.isError && text(result).includes('"retryable"') && tries < 40) {
      await new Promise((resolve) => setTimeout(resolve, 500));
      continue;
    }
    assert.equal(result.isError, false, text(result));
    added = payload(result);
    assert.ok(added && added.added, text(result));
    break;
  }
  assert.equal(added.added.length, 1);
  const frozen = await ok('freeze_frame', { project: scratch,
    time: geometry.last_project_time - geometry.timeline_start, clip_id: added.added[0].id });
  const assetURL = 'https://cdn.pellam.app/originals/acct-7/anchor-first.png';
  const render = { ...report.plan.shots[1].render, kind: 'image_to_video', inputs: { image_url: assetURL } };
  const anchored = withShotRender(report.plan, 1, render);
  anchored.shots[1].anchors = [{ role: 'first', source_edge: 'last_used', from_shot_id: 'shot-1',
    asset_url: assetURL, source_frame: frozen.source_frame }];
  const third = await ok('save_project', { project: filmID, production: anchored, expected_revision: 2 });
  assert.deepEqual([third.production_revision, third.production_authored], [3, true]);
  report = await ok('get_timeline', { project: filmID }).then((t) => t.production);
  assert.equal(readiness(report, 'shot-2').input_anchor_current, true, JSON.stringify(readiness(report, 'shot-2')));
  // The user trims the first shot's clip: the anchor no longer matches its source window.
  await user('trim');
  report = await ok('get_timeline', { project: filmID }).then((t) => t.production);
  const trimmed = readiness(report, 'shot-2');
  assert.equal(trimmed.input_anchor_current, false, JSON.stringify(trimmed));
  assert.ok(trimmed.regeneration_findings.includes('active_input_anchor_stale_or_invalid'), JSON.stringify(trimmed));
  assert.equal(report.plan.shots[1].anchors.length, 1, 'the anchor stays as recorded');

  // The user moves the last clip: its binding and review are stale, and readiness says so.
  await user('move');
  report = await production();
  const moved = readiness(report, 'shot-3');
  assert.equal(moved.output_observations_current, false);
  assert.ok(moved.findings.includes('output_binding_changed'), JSON.stringify(moved));
  assert.ok(moved.findings.includes('source_review_missing_or_stale'), JSON.stringify(moved));
  assert.notEqual(report.expected_snapshots.shots[2].output_binding, expected[2].output_binding);
  assert.equal(report.plan.shots[2].output_binding, expected[2].output_binding, 'kept as recorded');

  // A user edit while the plan is validated: nothing is authored. The test holds the analysis
  // queue until the edit is made, so the validation surely ends after it.
  await user('hold-analysis');
  const removal = call('save_project', { project: filmID, production: null, expected_revision: 3 });
  await user('edit-during-validation');
  const raced = await removal;
  assert.equal(raced.isError, true, text(raced));
  assert.equal(text(raced),
    'The project changed while validating production; nothing was authored. Read get_timeline again.');
  assert.equal((await production()).revision, 3);

  // Removing the plan is one undoable step; undone, the plan is back.
  let removed = await ok('save_project', { project: filmID, production: null, expected_revision: 3 });
  assert.deepEqual([removed.production_revision, removed.production_authored], [null, true]);
  assert.equal((await ok('get_timeline', { project: filmID })).production, undefined);
  await ok('undo', { project: filmID });
  assert.equal((await production()).revision, 3);

  // In a new round, removing it and undoing the whole round brings it back too.
  await user('end-round');
  removed = await ok('save_project', { project: filmID, production: null, expected_revision: 3 });
  assert.equal(removed.production_authored, true);
  await ok('undo', { project: filmID, round: true });
  assert.equal((await production()).revision, 3);

  // A save that fails after the plan changed says so and keeps the plan, unsaved.
  const current = await production();
  const failed = await call('save_project', { project: filmID, production: null, expected_revision: current.revision,
    path: '/proc/orvik-film.orvik' });
  assert.equal(failed.isError, true, text(failed));
  const failure = payload(failed);
  assert.equal(failure.status, 'production_authored_save_failed', text(failed));
  assert.deepEqual([failure.production_authored, failure.requested_save_succeeded], [true, false]);
  assert.equal((await ok('get_timeline', { project: filmID })).production, undefined);

  // A project whose stored plan no longer reads: reported in the invalid form until a plan with
  // its revision replaces it.
  filmID = (await ok('open_project', { path: damaged })).project;
  const invalid = await production();
  assert.deepEqual(Object.keys(invalid).sort(), ['message', 'official_generation_allowed', 'revision', 'status']);
  assert.equal(invalid.status, 'invalid_stored_production');
  assert.equal(invalid.official_generation_allowed, false);
  assert.match(invalid.message, /^production\.story: /);
  await user('touch-damaged');
  await ok('save_project', {});
  await user('check-damaged');
  assert.equal(await refused('save_project', { production: plan, expected_revision: 0 }), stale);
  const replaced = await ok('save_project', { production: plan, expected_revision: invalid.revision });
  assert.deepEqual([replaced.production_revision, replaced.production_authored], [invalid.revision + 1, true]);
  assert.equal((await production()).revision, invalid.revision + 1);
});
console.log('production: all checks passed');
