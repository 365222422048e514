// What the film client tests share about a production plan as an agent edits it: the report
// get_timeline gives, one shot's readiness in it, and a plan whose shot renders anew.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

// get_timeline's production report of the project (the one opened last without `project`).
export async function productionOf(ok, project) {
  return (await ok('get_timeline', project ? { project } : {})).production;
}

// A new project "Film" in the opened media folder with the plan of `planFile` saved as its first
// production revision, the models read first as an agent does (new renders are checked against
// the catalogue it has read); the production report then.
export async function savedFilmPlan(ok, media, planFile) {
  await ok('open_folder', { path: media });
  await ok('new_project', { name: 'Film' });
  await ok('get_status', { models: true });
  const plan = JSON.parse(readFileSync(planFile, 'utf8'));
  const saved = await ok('save_project', { production: plan, expected_revision: 0 });
  assert.equal(saved.production_revision, 1, JSON.stringify(saved));
  return productionOf(ok);
}

export const readiness = (report, shot) => report.readiness.shots.find((s) => s.shot_id === shot);

// A copy of the plan in which shot `index` renders with `render`: its own render and its
// neighbours' declarations of it, every shot's film record one revision on.
export function withShotRender(plan, index, render) {
  const changed = structuredClone(plan);
  changed.shots[index].render = render;
  if (index > 0) changed.shots[index - 1].film.next.render = render;
  if (index + 1 < changed.shots.length) changed.shots[index + 1].film.previous.render = render;
  for (const shot of changed.shots) shot.film.shot.revision += 1;
  return changed;
}

// Asks the calling test for a user's edit (a REQUEST-NAME file in `work`) and waits until it
// says the edit is made (DONE-NAME).
export async function userEdit(work, name) {
  writeFileSync(join(work, `REQUEST-${name}`), '');
  for (let i = 0; i < 600; ++i) {
    if (existsSync(join(work, `DONE-${name}`))) return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  assert.fail(`the test never made the edit ${name}`);
}
