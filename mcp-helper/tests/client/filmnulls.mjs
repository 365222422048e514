// A null inside the film record or the production plan, as an agent sends one, through the
// official MCP SDK client → orvik-mcp → the real application (started by the helper in a sandbox
// that is also its home) with the cloud service's stand-in. A null the agent writes inside those
// values is the film reader's and the plan reader's to judge, not an argument left out: a
// render's "params": null is no object, an "offscreen_actions": null no list of action ids, a
// continuous cut that carries "reason" (even null) is no continuous cut; the plan's
// "sound_cues": null and a shot's "anchors": null are no lists. Each call is refused in the
// reader's words and changes nothing. The calling test wrote the agent's three-shot plan to PLAN.
// Usage: node filmnulls.mjs /path/to/orvik-mcp /path/to/orvik PLAN
import assert from 'node:assert/strict';
import { existsSync, rmSync } from 'node:fs';
import { productionOf, savedFilmPlan } from './filmplan.mjs';
import { startStandInFor, storeKeyFile } from './pellamstandin.mjs';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, text } from './session.mjs';

const [helper, app, planFile] = process.argv.slice(2);
assert.ok(helper && app && planFile, 'usage: see the head of this file');

const key = 'pk_test_film_nulls_0123456789abcdef';
const sandbox = makeSandbox(app, 'orvik-film-nulls-', { ownHome: true, media: true, logsApp: true });
const { standIn, received } = await startStandInFor(sandbox, key);
storeKeyFile(sandbox.env, key);

// `value` with the member at `path` ("previous.render.params") set to `member`.
function withMember(value, path, member) {
  const changed = structuredClone(value);
  const steps = path.split('.');
  let at = changed;
  for (const step of steps.slice(0, -1)) at = at[step];
  at[steps.at(-1)] = member;
  return changed;
}

// An intentional cut across a seam that changes nothing: every boundary field is kept, so it
// lists no reset fields, and it needs only its offscreen actions to be read.
const quietJump = { type: 'time_jump', reason: 'Hours pass while the pilot waits.', reset_fields: [] };

const filmCases = [
  {
    name: 'a render whose params is null',
    film: (film) => withMember(film, 'previous.render.params', null),
    refusal: 'film.previous.render.params: Expected an object.',
  },
  {
    name: 'the next render whose inputs is null',
    film: (film) => withMember(film, 'next.render.inputs', null),
    refusal: 'film.next.render.inputs: Expected an object.',
  },
  {
    name: 'an intentional cut whose offscreen_actions is null',
    film: (film) => withMember(film, 'previous.cut', { ...quietJump, offscreen_actions: null }),
    refusal: 'film.previous.cut.offscreen_actions: Expected up to 24 unique action ids.',
  },
  {
    name: 'a continuous cut with reason null',
    film: (film) => withMember(film, 'next.cut', { type: 'continuous', reason: null }),
    refusal: 'film.next.cut: A continuous cut must preserve every boundary state and sound bed; reset flags are not '
      + 'allowed.',
  },
  {
    name: 'a continuous cut with reset_fields null',
    film: (film) => withMember(film, 'previous.cut', { type: 'continuous', reset_fields: null }),
    refusal: 'film.previous.cut: A continuous cut must preserve every boundary state and sound bed; reset flags are '
      + 'not allowed.',
  },
];

const planCases = [
  {
    name: 'the plan\'s sound_cues null',
    plan: (plan) => ({ ...plan, sound_cues: null }),
    refusal: 'production.sound_cues: Expected a bounded list (max 400).',
  },
  {
    name: 'a shot\'s anchors null',
    plan: (plan) => withMember(plan, 'shots.0.anchors', null),
    refusal: 'production.anchors: Expected at most one first and one last anchor.',
  },
  {
    name: 'a render params null inside a shot\'s film',
    plan: (plan) => withMember(plan, 'shots.1.film.previous.render.params', null),
    refusal: 'film.previous.render.params: Expected an object.',
  },
];

const session = clientSession(helper, sandbox, 'orvik-film-nulls');
try {
  await session.run(async () => {
    const { call, ok } = session;
    const report = await savedFilmPlan(ok, sandbox.media, planFile);
    // The middle shot, whose film declares both neighbours.
    const film = report.plan.shots[1].film;
    const shot = { kind: 'text_to_video', model: film.previous.render.model, prompt: 'The pilot turns the valve.',
      quote_only: true };
    const quotes = () => received('?method=POST&path=/api/orvik/v1/quote').length;

    const failures = [];
    const expectRefused = async (what, tool, args, refusal) => {
      const result = await call(tool, args);
      if (!result.isError || text(result) !== refusal)
        failures.push(`${what}: ${result.isError ? 'refused with' : 'answered'} ${text(result).slice(0, 400)}`);
    };
    const before = quotes();
    for (const c of filmCases)
      await expectRefused(`generate_media, ${c.name}`, 'generate_media', { ...shot, film: c.film(film) }, c.refusal);
    for (const c of planCases) {
      await expectRefused(`save_project, ${c.name}`, 'save_project',
        { production: c.plan(report.plan), expected_revision: report.revision }, c.refusal);
    }
    assert.deepEqual(failures, [], failures.join('\n'));
    assert.equal(quotes(), before, 'a refused film asks for no quote');
    const after = await productionOf(ok);
    assert.equal(after.revision, report.revision, 'a refused plan changes nothing');
    assert.deepEqual(after.plan, report.plan);
  });
} finally {
  standIn.kill('SIGTERM');
  if (existsSync(sandbox.folder)) rmSync(sandbox.folder, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
}
console.log('film nulls: all checks passed');
