// Drives a running Orvik through orvik-mcp with the official MCP SDK client. The helper finds
// no application at first and starts it (offscreen, with temporary XDG folders); the calls then
// go through the application's bridge, router and project tools.
// Usage: node app.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, payload, text } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node app.mjs /path/to/orvik-mcp /path/to/orvik');

// The helper starts "<TAVLEN_MCP_APP>/orvik", which notes its process id so the test can end it.
const sandbox = makeSandbox(app, 'orvik-app-sdk-');
const { folder, pidFile, env } = sandbox;
const { client, call, run: runChecks } = clientSession(helper, sandbox, 'orvik-app-test');

await runChecks(async () => {
  // The first call starts the application.
  const status = await call('get_status');
  assert.equal(status.isError, false, text(status));
  assert.ok(existsSync(pidFile), 'the helper did not start the application');
  const first = payload(status);
  assert.ok(first, text(status));
  assert.equal(first.projects[0].id, 'p1');
  assert.equal(first.project.id, 'p1');
  // The application reports the version of its bundle, the one its helper announces.
  assert.equal(first.app_version, client.getServerVersion().version);
  assert.notEqual(first.app_version, 'dev');
  assert.equal(first.film_contract, undefined);
  const film = payload(await call('get_status', { film_contract: true }));
  assert.equal(typeof film?.film_contract, 'object');

  // A folder outside the user's folders is written only once the user agreed, with the token
  // the question carries; nothing is created before.
  const projects = join(folder, 'projects');
  const asked = payload(await call('new_project', { name: 'Trailer', folder: projects }));
  assert.equal(asked?.status, 'needs_confirmation', JSON.stringify(asked));
  assert.equal(asked.question, `Orvik needs to save Trailer.orvik in ${projects}, which is outside the folder you opened. Allow it? Orvik then remembers that folder and does not ask again for files in it.`);
  assert.ok(!existsSync(projects));
  const created = await call('new_project', { name: 'Trailer', folder: projects, confirm_token: asked.confirm_token });
  assert.equal(created.isError, false, text(created));
  const made = payload(created);
  assert.equal(made.created, join(projects, 'Trailer.orvik'));
  assert.ok(existsSync(made.created));
  // The empty main window is reused, and the answer says how to address the project from now on.
  assert.equal(made.shown_in, 'main window');
  assert.equal(made.next_step, `Pass project="${made.project}" on the calls for this project, especially when you edit several at once (calls without project go to the one you opened last).`);

  const again = await call('new_project', { name: 'Trailer', folder: projects });
  assert.equal(again.isError, true);
  assert.match(text(again), /^Not created: you already have p\d+ Trailer open in this folder\. Pass version/);

  const missing = await call('open_project', { path: join(projects, 'none.orvik') });
  assert.equal(missing.isError, true);
  assert.equal(text(missing), `${join(projects, 'none.orvik')} is not an existing Orvik project (.orvik, or .tavlenproj from before the rename).`);

  const noProject = await call('close_project', {});
  assert.equal(noProject.isError, true);
  assert.equal(text(noProject), 'Pass project: the id (p1, p2\u2026) open_project or new_project gave you.');

  const saved = await call('save_project', { project: made.project });
  assert.equal(saved.isError, false, text(saved));
  assert.equal(payload(saved).saved, made.created);

  const closed = await call('close_project', { project: made.project });
  assert.equal(closed.isError, false, text(closed));
  assert.equal(payload(closed).saved_to, made.created);

  const reopened = await call('open_project', { path: made.created });
  assert.equal(reopened.isError, false, text(reopened));
  assert.equal(payload(reopened).opened, made.created);

  // Wrong argument types and tools of later parts answer in words; the application keeps serving.
  const badType = await call('save_project', { project: payload(reopened).project, path: true });
  assert.equal(badType.isError, true);
  assert.equal(text(badType), 'path must be a string.');
  // Megabytes of name are refused before anything looks at them, and the application answers
  // the next call at once; a device is never a place to save to.
  const huge = await call('new_project', { name: 'n'.repeat(6 << 20) });
  assert.equal(huge.isError, true);
  assert.equal(text(huge), 'name is too long (6291456 bytes; at most 255). Nothing was done.');
  assert.equal((await call('get_status')).isError, false);
  const device = await call('save_project', { project: payload(reopened).project, path: '/dev/null' });
  assert.equal(device.isError, true);
  assert.match(text(device), /^Not saved: \/dev\/null lies in \/dev, where the system keeps its devices/);
  assert.ok(!existsSync('/dev/null.orvik'));
  const later = await call('add_clips', { clips: [] });
  assert.equal(later.isError, true);
  assert.equal(text(later), 'clips is required.');

  const fresh = payload(reopened).project;
  const noView = await call('set_view', {});
  assert.equal(text(noView), 'mode is required: visible or background.');
  const view = payload(await call('set_view', { mode: 'visible', project: fresh }));
  assert.deepEqual(view.projects, [fresh]);
  assert.equal(payload(await call('seek', { project: fresh, time: -3 })).playhead, 0);
  assert.equal(text(await call('seek', { project: fresh })), 'time is required.');
  assert.equal(text(await call('undo', { project: fresh })), 'Orvik has nothing to undo.');
  assert.equal(text(await call('undo', { project: fresh, round: true })), 'There is nothing from this round of AI edits to undo.');

  // Jobs: unknown ids and missing arguments are answered in words.
  assert.equal(text(await call('get_job', { job_id: 'export-9' })), 'There is no job export-9. Jobs are forgotten when Orvik quits.');
  assert.equal(text(await call('cancel_job', {})), 'job_id is required.');

  // Settings: one section, a refused section, a plain change, and a mode change that waits for a token.
  const aiSettings = payload(await call('get_settings', { section: 'AI' }));
  assert.deepEqual(Object.keys(aiSettings.sections), ['ai']);
  assert.equal(aiSettings.sections.ai.ai_access_mode, 'ask_for_approval');
  assert.equal(text(await call('get_settings', { section: 'voices' })), 'section must be one of: all, general, ai, editing, cache, pellam.');
  const themed = payload(await call('set_settings', { theme: 'Classic' }));
  assert.equal(themed.sections.general.theme, 'classic');
  const ask = payload(await call('set_settings', { ai_access_mode: 'full_access' }));
  assert.equal(ask.status, 'needs_confirmation');
  assert.match(ask.question, /permission mode: Ask for approval -> Full access\./);
  assert.equal(payload(await call('get_settings', { section: 'ai' })).sections.ai.ai_access_mode, 'ask_for_approval');
  const agreed = payload(await call('set_settings', { ai_access_mode: 'full_access', confirm_token: ask.confirm_token }));
  assert.equal(agreed.sections.ai.ai_access_mode, 'full_access');
  const reused = payload(await call('set_settings', { ai_access_mode: 'ask_for_approval', confirm_token: ask.confirm_token }));
  assert.equal(reused.status, 'needs_confirmation');
  assert.match(reused.confirm_token_refused, /already used/);
  // The stores write the application's settings file (Qt writes it from its event loop).
  const iniPath = join(env.XDG_CONFIG_HOME, 'Tavlen', 'Orvik.ini');
  let ini = '';
  for (let i = 0; i < 100 && !/accessMode\.v1=full_access/.test(ini); i++) {
    if (i) await new Promise((resolve) => setTimeout(resolve, 100));
    ini = existsSync(iniPath) ? readFileSync(iniPath, 'utf8') : '';
  }
  assert.match(ini, /Tavlen\.ui\.theme\.v1=classic/);
  assert.match(ini, /Tavlen\.ai\.accessMode\.v1=full_access/);

  // A folder the user named is listed with the facts of its media; ffprobe judges them.
  const media = join(folder, 'media');
  mkdirSync(media);
  const clip = join(media, 'clip.mp4');
  const made4 = spawnSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', 'testsrc2=size=160x90:rate=25:duration=1',
    '-f', 'lavfi', '-i', 'sine=duration=1', '-shortest', '-c:v', 'libx264', '-c:a', 'aac', clip]);
  assert.equal(made4.status, 0, String(made4.stderr));
  const probe = spawnSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration:stream=width,height',
    '-of', 'json', clip]);
  const facts = JSON.parse(String(probe.stdout));
  assert.match(text(await call('open_folder', { path: '/' })), /^Not done: \/ is too broad to open/);
  const listing = payload(await call('open_folder', { path: media }));
  assert.equal(listing.folder, media);
  assert.deepEqual(listing.counts, { video: 1 });
  const entry = listing.files[0];
  assert.equal(entry.path, 'clip.mp4');
  const stream = facts.streams.find((s) => s.width);
  assert.equal(entry.width, stream.width);
  assert.equal(entry.height, stream.height);
  assert.ok(Math.abs(entry.duration - Number(facts.format.duration)) < 0.05, `${entry.duration} vs ${facts.format.duration}`);
  assert.equal(entry.has_audio, true);
  assert.deepEqual(payload(await call('get_status')).folders, [media]);

  const after = payload(await call('get_status'));
  assert.ok(after.projects.some((p) => p.path === made.created));
  console.log('orvik through orvik-mcp: all checks passed');
});
