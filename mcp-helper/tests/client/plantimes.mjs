// The seconds of a production plan, as an agent writes them, through the official MCP SDK client →
// orvik-mcp → the real application (started by the helper in a sandbox that is also its home)
// with the cloud service's stand-in. A cue's "at" or "duration" past the day, or a sample time
// of a review past it, is the plan reader's to refuse, under its path in the plan and in the
// reader's words, as it refuses a negative one or a cue ending after the day; no refusal of the
// router's own comes first. Each call is refused and changes nothing. The calling test wrote the
// agent's three-shot plan to PLAN.
// Usage: node plantimes.mjs /path/to/orvik-mcp /path/to/orvik PLAN
import assert from 'node:assert/strict';
import { existsSync, rmSync } from 'node:fs';
import { productionOf, savedFilmPlan } from './filmplan.mjs';
import { startStandInFor, storeKeyFile } from './pellamstandin.mjs';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, text } from './session.mjs';

const [helper, app, planFile] = process.argv.slice(2);
assert.ok(helper && app && planFile, 'usage: see the head of this file');

const key = 'pk_test_plan_times_0123456789abcdef';
const sandbox = makeSandbox(app, 'orvik-plan-times-', { ownHome: true, media: true, logsApp: true });
const { standIn } = await startStandInFor(sandbox, key);
storeKeyFile(sandbox.env, key);

const cue = (changes = {}) => ({ id: 'cue-drone', shot_ids: ['shot-1'], layer: 'music',
  purpose: 'Let the drone carry the opening.', at: 1, duration: 1, ...changes });
const silence = (changes = {}) => cue({ layer: 'silence', silence_reason: 'The hatch hisses alone.',
  recovery_at: 2, ...changes });
const noSnapshot = '0'.repeat(64);
// A review of shot `index` whose members are as given, each other one well formed.
const review = (changes) => ({ source_times: [0], notes: 'The pilot looks out.', source_snapshot: noSnapshot,
  ...changes });
const withCues = (cues) => (plan) => ({ ...plan, sound_cues: cues });
const withReview = (index, changes) => (plan) => {
  const changed = structuredClone(plan);
  changed.shots[index].output_review = review(changes);
  return changed;
};

const atBounds = 'Expected finite seconds in 0...86400.';
const cases = [
  { name: 'a cue at 86401', plan: withCues([cue({ at: 86401 })]),
    refusal: `production.sound_cues[0].at: ${atBounds}` },
  { name: 'a cue at 1e9', plan: withCues([cue({ at: 1e9 })]),
    refusal: `production.sound_cues[0].at: ${atBounds}` },
  { name: 'a cue at 86401 written as text', plan: withCues([cue({ at: '86401' })]),
    refusal: `production.sound_cues[0].at: ${atBounds}` },
  { name: 'a cue at 12 written as text', plan: withCues([cue({ at: '12' })]),
    refusal: `production.sound_cues[0].at: ${atBounds}` },
  { name: 'a cue lasting 86401', plan: withCues([cue({ duration: 86401 })]),
    refusal: `production.sound_cues[0].duration: ${atBounds}` },
  { name: 'a cue lasting 1e9', plan: withCues([cue({ at: 0, duration: 1e9 })]),
    refusal: `production.sound_cues[0].duration: ${atBounds}` },
  { name: 'a cue ending past the day', plan: withCues([cue({ at: 86000, duration: 401 })]),
    refusal: 'production.sound_cues[0].duration: Duration must be positive and end within 86400 seconds.' },
  { name: 'a second cue at 86401', plan: withCues([cue(), cue({ id: 'cue-late', at: 86401 })]),
    refusal: `production.sound_cues[1].at: ${atBounds}` },
  { name: 'a silence recovering at 86401', plan: withCues([silence({ recovery_at: 86401 })]),
    refusal: `production.sound_cues[0].recovery_at: ${atBounds}` },
  { name: 'a review looking at 1e9', plan: withReview(0, { source_times: [0, 1e9] }),
    refusal: `production.shots[0].output_review.source_times: ${atBounds}` },
  { name: 'an action sample at 86401', plan: withReview(0, { action_samples: [{ action_id: 'action_1',
    source_times: [86401], notes: 'The hatch opens.' }] }),
    refusal: `production.shots[0].output_review.action_samples[0].source_times: ${atBounds}` },
  { name: 'a seam looked at 1e9', plan: withReview(1, { previous: { timeline_times: [1e9],
    notes: 'The cut reads as continuous.', snapshot: noSnapshot } }),
    refusal: `production.shots[1].output_review.previous.timeline_times: ${atBounds}` },
];

const session = clientSession(helper, sandbox, 'orvik-plan-times');
try {
  await session.run(async () => {
    const { call, ok } = session;
    const report = await savedFilmPlan(ok, sandbox.media, planFile);

    const failures = [];
    for (const c of cases) {
      const result = await call('save_project', { production: c.plan(report.plan), expected_revision: report.revision });
      if (!result.isError || text(result) !== c.refusal)
        failures.push(`${c.name}: ${result.isError ? 'refused with' : 'answered'} ${text(result).slice(0, 400)}`);
    }
    assert.deepEqual(failures, [], failures.join('\n'));
    const after = await productionOf(ok);
    assert.equal(after.revision, report.revision, 'a refused plan changes nothing');
    assert.deepEqual(after.plan, report.plan);

    // The same cue within the day is saved: the plan's seconds are read, not only refused.
    const kept = await ok('save_project', { production: withCues([cue({ at: 86399.5, duration: 0.5 })])(report.plan),
      expected_revision: report.revision });
    assert.equal(kept.production_revision, report.revision + 1, JSON.stringify(kept));
    assert.deepEqual((await productionOf(ok)).plan.sound_cues.map((c) => [c.at, c.duration]), [[86399.5, 0.5]]);
  });
} finally {
  standIn.kill('SIGTERM');
  if (existsSync(sandbox.folder)) rmSync(sandbox.folder, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
}
console.log('plan times: all checks passed');
