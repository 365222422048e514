// Editing styles through the official MCP SDK client → orvik-mcp → the running application:
// the presets list in their order, a style saved by save_recipe is read back by recipes from its
// file, saving it again retires the earlier file to the freedesktop Trash, and saving a preset's
// name makes the user's own version of it.
// Usage: node recipes.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, payload, text } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node recipes.mjs /path/to/orvik-mcp /path/to/orvik');

const sandbox = makeSandbox(app, 'orvik-recipes-sdk-');
const { folder, pidFile, env } = sandbox;
// The home folder is the sandbox too, so the Trash and the "~" of the answers are its own.
env.HOME = folder;
const data = env.XDG_DATA_HOME;
const styles = join(data, 'Tavlen', 'Recipes');


const { call, ok, refused, run: runChecks } = clientSession(helper, sandbox, 'orvik-recipes-test');

await runChecks(async () => {

  const listed = await call('recipes');
  assert.equal(listed.isError, false, text(listed));
  const all = payload(listed);
  assert.deepEqual(all.recipes.map((r) => r.id), ['product-promo', 'cinematic-opening', 'sci-fi', 'documentary', 'daily-vlog']);
  assert.ok(all.recipes.every((r) => r.source === 'built_in' && r.title && r.use_for));
  assert.equal(all.folder, '~/data/Tavlen/Recipes');
  assert.match(all.next_step, /^Pick the editing style that fits what the user wants/);

  const body = '# Course promo\n\n## Structure\n- 0–3 s: the hook.\n';
  const saved = await call('save_recipe', { name: ' Course Promo ', use_for: 'Selling an online course', text: `\n${body}\n\n` });
  assert.equal(saved.isError, false, text(saved));
  const first = payload(saved);
  assert.deepEqual(first, { saved: 'course-promo', title: 'Course Promo', file: '~/data/Tavlen/Recipes/course-promo.md' });
  const file = join(styles, 'course-promo.md');
  assert.equal(readFileSync(file, 'utf8'),
    `---\nid: course-promo\ntitle: Course Promo\nuse_for: Selling an online course\n---\n${body.trim()}\n`);

  // recipes reads the file back: by its id, its name or its title in other case.
  for (const id of ['course-promo', 'Course Promo', 'COURSE PROMO']) {
    const read = payload(await call('recipes', { id }));
    assert.equal(read.id, 'course-promo', id);
    assert.equal(read.title, 'Course Promo');
    assert.equal(read.use_for, 'Selling an online course');
    assert.equal(read.source, 'yours');
    assert.ok(read.text.startsWith(`${body.trim()}\n\n## Rules for every style`), read.text);
  }

  // Saving it again retires the earlier file to the freedesktop Trash, with its info file.
  const again = payload(await call('save_recipe', { name: 'course promo', use_for: 'Courses', text: '# Course promo v2\nShorter.' }));
  assert.equal(again.saved, 'course-promo');
  assert.equal(again.previous_version, 'moved to the Trash: ~/data/Trash/files/course-promo.md');
  const trashed = join(data, 'Trash', 'files', 'course-promo.md');
  assert.ok(readFileSync(trashed, 'utf8').includes('0–3 s: the hook.'));
  const info = readFileSync(join(data, 'Trash', 'info', 'course-promo.md.trashinfo'), 'utf8');
  assert.match(info, /^\[Trash Info\]\n/);
  assert.ok(info.includes(`Path=${file}`), info);
  assert.match(info, /DeletionDate=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d/);
  assert.ok(readFileSync(file, 'utf8').includes('Shorter.'));

  // A preset's name makes the user's own version, listed in the preset's place.
  const vlog = payload(await call('save_recipe', { name: 'Daily Vlog', use_for: 'My days', text: '# My vlog\nFast.' }));
  assert.equal(vlog.saved, 'daily-vlog');
  assert.equal(vlog.replaces_built_in, 'daily-vlog');
  assert.equal(vlog.previous_version, undefined);
  const after = payload(await call('recipes'));
  assert.deepEqual(after.recipes.map((r) => [r.id, r.source]), [
    ['product-promo', 'built_in'], ['cinematic-opening', 'built_in'], ['sci-fi', 'built_in'], ['documentary', 'built_in'],
    ['daily-vlog', 'yours_replacing_built_in'], ['course-promo', 'yours']]);

  const refused = await call('save_recipe', { name: 'Other', use_for: ' ', text: 'x' });
  assert.equal(refused.isError, true);
  assert.equal(text(refused), 'use_for is required.');
  const missing = await call('recipes', { id: 'nope' });
  assert.equal(missing.isError, true);
  assert.equal(text(missing), 'There is no editing style called nope. Styles: product-promo, cinematic-opening, sci-fi, documentary, daily-vlog, course-promo.');
  assert.ok(!existsSync(join(styles, 'other.md')));
  console.log('editing styles through orvik-mcp: all checks passed');
});
