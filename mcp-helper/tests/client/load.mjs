// Many official MCP SDK clients at once, each through its own orvik-mcp, against one running
// Orvik (offscreen, temporary XDG folders, loopback unix socket only). Each client works in
// rounds until the time is up: new_project, a few calls at once, close_project. At the end
// every close_project must have been answered, no AI client may have seen a busy answer (the
// helpers send those calls again), and no project may still be held by a session that ended.
// Usage: node load.mjs /path/to/orvik-mcp /path/to/orvik [clients=200] [seconds=60]
import assert from 'node:assert/strict';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { makeSandbox, residentMB } from './sandbox.mjs';

const [helper, app, clientsText = '200', secondsText = '60'] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node load.mjs /path/to/orvik-mcp /path/to/orvik [clients] [seconds]');
// Bounded whatever is asked: at most 400 clients for at most 10 minutes.
const clients = Math.min(400, Math.max(1, Number(clientsText) || 200));
const seconds = Math.min(600, Math.max(1, Number(secondsText) || 60));
const busyText = 'Not done: Orvik is already serving many AI calls. Nothing was changed. Wait for the earlier calls to finish, then call again.';

const { folder, xdg, pidFile, appLog, env } = makeSandbox(app, 'orvik-load-', { logsApp: true });
const projects = xdg('projects');

function text(result) {
  const items = (result.content ?? []).filter((item) => item.type === 'text' && !item.text.startsWith('Note: '));
  return items[0]?.text ?? '';
}
function payload(result) {
  try { return JSON.parse(text(result)); } catch { return undefined; }
}

const figures = { calls: 0, errors: 0, busySeen: 0, lost: 0, created: 0, refusedFull: 0, closes: 0, closed: 0, rounds: 0 };
const failures = [];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function connect(name) {
  const transport = new StdioClientTransport({ command: helper, env, stderr: 'ignore' });
  const client = new Client({ name, version: '1.0.0' });
  await client.connect(transport);
  return client;
}

async function call(client, name, args = {}) {
  figures.calls += 1;
  let result;
  try {
    result = await client.callTool({ name, arguments: args }, undefined, { timeout: 180000 });
  } catch (error) {
    figures.lost += 1;
    failures.push(`${name}: ${error.message}`);
    return undefined;
  }
  if (result.isError) figures.errors += 1;
  if (text(result) === busyText) figures.busySeen += 1;
  return result;
}

async function worker(index, until) {
  const client = await connect(`orvik-load-${index}`);
  try {
    await call(client, 'set_view', { mode: 'background' });
    let round = 0;
    while (Date.now() < until) {
      round += 1;
      const made = await call(client, 'new_project', { name: `Load ${index}`, version: `r${round}`, folder: projects });
      const id = made && !made.isError ? payload(made)?.project : undefined;
      if (!id) {
        if (made && /already has 8 projects open/.test(text(made))) figures.refusedFull += 1;
        else if (made) failures.push(`new_project: ${text(made)}`);
        await sleep(50 + Math.random() * 200);
        continue;
      }
      figures.created += 1;
      await Promise.all([
        call(client, 'get_status'),
        call(client, 'get_timeline', { project: id }),
        call(client, 'save_project', { project: id }),
      ]);
      figures.closes += 1;
      const closed = await call(client, 'close_project', { project: id });
      if (closed && !closed.isError && payload(closed)?.closed === id) figures.closed += 1;
      else failures.push(`close_project ${id}: ${closed ? text(closed) : 'no answer'}`);
      figures.rounds += 1;
    }
  } finally {
    await client.close().catch(() => {});
  }
}

let status = 1;
const started = Date.now();
try {
  // The first client starts the application; the others find it running.
  const first = await connect('orvik-load-start');
  const up = await call(first, 'get_status');
  assert.ok(up && !up.isError, up ? text(up) : 'no answer');
  // The application's resident memory, shown beside the figures.
  figures.rssStartedMB = Math.round(residentMB(pidFile) * 10) / 10;
  // Writing outside an opened folder asks the user once; the user agrees for the projects folder.
  const asked = payload(await call(first, 'new_project', { name: 'Agreed', folder: projects }));
  assert.equal(asked?.status, 'needs_confirmation', JSON.stringify(asked));
  const agreed = payload(await call(first, 'new_project', { name: 'Agreed', folder: projects, confirm_token: asked.confirm_token }));
  assert.ok(agreed?.project, JSON.stringify(agreed));
  await call(first, 'close_project', { project: agreed.project });
  await first.close();

  const until = Date.now() + seconds * 1000;
  const results = await Promise.allSettled(Array.from({ length: clients }, (_, i) => worker(i, until)));
  for (const r of results) if (r.status === 'rejected') failures.push(`client: ${r.reason?.message ?? r.reason}`);

  // Every session above has ended: none may still hold a project.
  const observer = await connect('orvik-load-check');
  const after = payload(await call(observer, 'get_status'));
  await observer.close();
  const held = (after?.projects ?? []).filter((p) => p.edited_by !== undefined);
  figures.heldAfter = held.length;
  figures.openAfter = (after?.projects ?? []).length;
  figures.rssAfterMB = Math.round(residentMB(pidFile) * 10) / 10;

  const took = (Date.now() - started) / 1000;
  console.log(JSON.stringify({ clients, seconds, took, ...figures }));
  assert.equal(figures.busySeen, 0, 'an AI client saw a busy answer');
  assert.equal(figures.lost, 0, failures.slice(0, 5).join('\n'));
  assert.equal(figures.closed, figures.closes, failures.slice(0, 5).join('\n'));
  assert.equal(figures.heldAfter, 0, JSON.stringify(held));
  assert.ok(figures.created > 0, 'no project was ever created');
  status = 0;
} catch (error) {
  console.error(error.message);
  if (failures.length) console.error(failures.slice(0, 20).join('\n'));
} finally {
  if (existsSync(pidFile)) {
    const pid = Number(readFileSync(pidFile, 'utf8').trim());
    try { process.kill(pid, 'SIGTERM'); } catch {}
    for (let i = 0; i < 100; i++) {
      try { process.kill(pid, 0); } catch { break; }
      await sleep(100);
    }
  }
  const log = existsSync(appLog) ? readFileSync(appLog, 'utf8') : '';
  const busy = /(\d+) tool calls were answered busy/.exec(log);
  console.log(`busy answers the helpers sent again: ${busy ? busy[1] : 0}`);
  rmSync(folder, { recursive: true, force: true });
  if (status === 0) console.log('orvik under load: all checks passed');
  process.exit(status);
}
