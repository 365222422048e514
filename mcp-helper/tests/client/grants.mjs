// What one agreement opens, through the official MCP SDK client → orvik-mcp → the running
// application, in a run whose home is its own. For each row (a link to a file, to a folder, to /,
// to the home, a document that cannot be read, a file in the home, a project in ~/Orvik/Projects,
// open_project outside and in a broad folder) the user agrees through the confirm token; then the
// remembered grants are exactly what the row shows, and the next read and write in the target, its
// parent and / ask again or go ahead as they should. Then the folders open_folder refuses, the
// write rules of manage_files, and a folder opened above the workspace that every session shares.
// Usage: node grants.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, readdirSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, payload, text } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node grants.mjs /path/to/orvik-mcp /path/to/orvik');

const sandbox = makeSandbox(app, 'orvik-grants-sdk-', { ownHome: true, logsApp: true });
const home = sandbox.folder;
assert.equal(sandbox.env.HOME, home, 'the sandbox does not give this run its own home');

const at = (...parts) => join(home, ...parts);
const put = (file, content = 'text') => { mkdirSync(join(file, '..'), { recursive: true }); writeFileSync(file, content); };
put(at('Store', 'Notes', 'secret.txt'), 'the secret');
put(at('Store', 'Notes', 'other.txt'));
put(at('Store', 'top.txt'));
put(at('Store', 'Pack.rtfd', 'TXT.rtf'), '{\\rtf1\\ansi Packed\\par}');
put(at('Inbox', 'plain.txt'));
put(at('loose.txt'), 'loose');
put(at('Clients', 'Acme', 'brief.txt'));
put(at('Clients', 'other.txt'));
put(at('Drafts', 'broken.docx'), 'not a zip');
put(at('Drafts', 'plan.txt'));
symlinkSync(at('Store', 'Notes', 'secret.txt'), at('Inbox', 'note.txt'));
symlinkSync(at('Store', 'Pack.rtfd'), at('Inbox', 'pack.rtfd'));
symlinkSync('/', at('Inbox', 'root.rtfd'));
symlinkSync('/', at('Inbox', 'clip.mp4'));
symlinkSync(home, at('Inbox', 'home.rtfd'));
// Places a run may only ever ask about; one is in /tmp, beside the home, and removed at the end.
const broadProject = join(home, '..', `orvik-grants-${process.pid}.orvik`);
const besideHome = join(home, '..', `orvik-grants-${process.pid}-beside.txt`);
const atRoot = `/orvik-grants-${process.pid}-probe.txt`;

const first = clientSession(helper, sandbox, 'orvik-grants-test');
const { call, ok } = first;
let probes = 0;
const written = [];

// Whether reading `file` asks; a read that does not ask answers its text or says the file is missing.
async function readAsks(file, session = first) {
  const result = await session.call('read_document', { file });
  const body = payload(result);
  if (body?.status === 'needs_confirmation') return true;
  if (result.isError) assert.match(text(result), / does not exist\.$|^Orvik could(?:n't| not) read /, `${file}: ${text(result)}`);
  return false;
}
// Whether making a project in `folder` asks; one that does not ask is made and closed again.
async function writeAsks(folder) {
  const name = `probe ${++probes}`;
  const file = join(folder, `${name} - v.orvik`);
  written.push(file);
  const result = await call('new_project', { name, version: 'v', folder });
  const body = payload(result);
  if (body?.status === 'needs_confirmation') {
    assert.ok(!existsSync(file), `${file} was written before the answer`);
    return true;
  }
  assert.equal(result.isError, false, `${folder}: ${text(result)}`);
  assert.equal(body.created, file);
  await ok('close_project', { project: body.project });
  return false;
}
async function remembered() {
  return (await ok('get_settings', { section: 'ai' })).sections.ai.remembered_read_permissions;
}
// Asks, checks the question, agrees with the token; the agreed call's own answer.
async function agree(tool, args, question) {
  const asked = payload(await call(tool, args));
  assert.equal(asked?.status, 'needs_confirmation', `${tool} ${JSON.stringify(args)} did not ask: ${JSON.stringify(asked)}`);
  if (question) assert.equal(asked.question, question);
  return call(tool, { ...args, confirm_token: asked.confirm_token });
}
const outsideQuestion = (verb, name) =>
  `Orvik needs to ${verb} ${name}, which is outside the folder you opened. Allow it? Orvik then remembers that folder and does not ask again for files in it.`;

try {
  await first.run(async () => {
    assert.deepEqual(await remembered(), []);
    const grants = [];
    // Each row: what is agreed to, what it remembers, then the next reads and writes.
    const rows = [
      {
        what: 'a link to a file',
        agree: () => agree('read_document', { file: at('Inbox', 'note.txt') }, outsideQuestion('read', 'note.txt')),
        read: 'the secret',
        remembers: [at('Store', 'Notes', 'secret.txt')],
        reads: [[at('Store', 'Notes', 'secret.txt'), false], [at('Inbox', 'note.txt'), false],
          [at('Store', 'Notes', 'other.txt'), true], [at('Inbox', 'plain.txt'), true], [at('Store', 'top.txt'), true], [atRoot, true]],
        writes: [[at('Store', 'Notes'), true], [at('Store'), true], ['/', true]],
      },
      {
        what: 'a link to a folder',
        agree: () => agree('read_document', { file: at('Inbox', 'pack.rtfd') }),
        read: 'Packed',
        remembers: [],
        reads: [[at('Inbox', 'pack.rtfd'), true], [at('Store', 'Pack.rtfd', 'TXT.rtf'), true], [at('Store', 'top.txt'), true], [atRoot, true]],
        writes: [[at('Store', 'Pack.rtfd'), true], [at('Store'), true], ['/', true]],
      },
      {
        what: 'a document linked to /',
        agree: () => agree('read_document', { file: at('Inbox', 'root.rtfd') }),
        fails: true,
        remembers: [],
        reads: [[at('Inbox', 'root.rtfd'), true], ['/etc/os-release', true], [atRoot, true]],
        writes: [['/', true]],
      },
      {
        what: 'a clip linked to /',
        agree: () => agree('look', { file: at('Inbox', 'clip.mp4') }, outsideQuestion('look at', 'clip.mp4')),
        fails: true,
        remembers: [],
        reads: [[at('Inbox', 'clip.mp4'), true], [atRoot, true]],
        writes: [['/', true]],
      },
      {
        what: 'a link to the home',
        agree: () => agree('read_document', { file: at('Inbox', 'home.rtfd') }),
        fails: true,
        remembers: [],
        reads: [[at('loose.txt'), true], [besideHome, true], [atRoot, true]],
        writes: [[home, true], [join(home, '..'), true], ['/', true]],
      },
      {
        // The agreement is remembered as it is accepted, whatever the read then meets.
        what: 'a document that cannot be read',
        agree: () => agree('read_document', { file: at('Drafts', 'broken.docx') }, outsideQuestion('read', 'broken.docx')),
        fails: true,
        remembers: [at('Drafts')],
        reads: [[at('Drafts', 'broken.docx'), false], [at('Drafts', 'plan.txt'), false]],
        writes: [[at('Drafts'), false]],
      },
      {
        what: 'a file directly in the home',
        agree: () => agree('read_document', { file: at('loose.txt') }),
        read: 'loose',
        remembers: [at('loose.txt')],
        reads: [[at('loose.txt'), false], [at('Inbox', 'plain.txt'), true], [besideHome, true], [atRoot, true]],
        writes: [[home, true], ['/', true]],
      },
    ];
    for (const row of rows) {
      const agreed = await row.agree();
      if (row.fails) assert.equal(agreed.isError, true, `${row.what}: the read went ahead: ${text(agreed)}`);
      else assert.equal(payload(agreed)?.text, row.read, `${row.what}: ${text(agreed)}`);
      grants.push(...row.remembers);
      assert.deepEqual(await remembered(), [...grants].sort(), row.what);
      for (const [file, asks] of row.reads) assert.equal(await readAsks(file), asks, `${row.what}: reading ${file}`);
      for (const [folder, asks] of row.writes) assert.equal(await writeAsks(folder), asks, `${row.what}: writing in ${folder}`);
      assert.deepEqual(await remembered(), [...grants].sort(), `${row.what}, after the probes`);
    }

    // A project saved in ~/Orvik/Projects, with no folder opened: its product folder is its
    // own, the home is not.
    const created = await ok('new_project', { name: 'Home cut' });
    assert.equal(created.created, at('Orvik', 'Projects', 'Home cut.orvik'));
    for (const [file, asks] of [[at('Orvik', 'Exports', 'cut.txt'), false], [at('Orvik', 'Projects', 'notes.txt'), false],
      [at('Store', 'top.txt'), true], [at('Inbox', 'plain.txt'), true], [besideHome, true], [atRoot, true]])
      assert.equal(await readAsks(file), asks, `a project in ~/Orvik/Projects: reading ${file}`);
    for (const [folder, asks] of [[at('Orvik', 'Projects'), false], [home, true], ['/', true]])
      assert.equal(await writeAsks(folder), asks, `a project in ~/Orvik/Projects: writing in ${folder}`);
    await ok('close_project', { project: created.project });
    assert.deepEqual(await remembered(), [...grants].sort(), 'a project in ~/Orvik/Projects remembers nothing');

    // open_project outside what may be read asks as a read does; agreed, the project's folder is
    // remembered and its own, its parent is not.
    const acme = at('Clients', 'Acme', 'Acme cut.orvik');
    copyFileSync(created.created, acme);
    copyFileSync(created.created, broadProject);
    const question = payload(await call('open_project', { path: acme }));
    assert.equal(question?.status, 'needs_confirmation');
    assert.equal(question.question, outsideQuestion('open', 'Acme cut.orvik'));
    assert.ok(!(await ok('get_status')).projects.some((project) => project.path === acme), 'opened before the answer');
    const opened = payload(await call('open_project', { path: acme, confirm_token: question.confirm_token }));
    assert.equal(opened?.opened, acme, JSON.stringify(opened));
    grants.push(at('Clients', 'Acme'));
    assert.deepEqual(await remembered(), [...grants].sort(), 'open_project outside');
    for (const [file, asks] of [[at('Clients', 'Acme', 'brief.txt'), false], [at('Clients', 'other.txt'), true], [atRoot, true]])
      assert.equal(await readAsks(file), asks, `open_project outside: reading ${file}`);
    for (const [folder, asks] of [[at('Clients', 'Acme'), false], [at('Clients'), true], ['/', true]])
      assert.equal(await writeAsks(folder), asks, `open_project outside: writing in ${folder}`);
    await ok('close_project', { project: opened.project });

    // A project directly in a top-level folder opens only itself.
    const broad = payload(await agree('open_project', { path: broadProject }));
    assert.equal(broad?.opened, broadProject, JSON.stringify(broad));
    grants.push(broadProject);
    assert.deepEqual(await remembered(), [...grants].sort(), 'open_project in a broad folder');
    assert.equal(await readAsks(besideHome), true, 'open_project in a broad folder: reading beside it');
    assert.equal(await writeAsks(join(home, '..')), true, 'open_project in a broad folder: writing beside it');
    await ok('close_project', { project: broad.project });

    // open_folder refuses the system's folders and the home's hidden ones in words, judged with
    // links and ".." resolved; nothing is opened.
    const work = at('Work');
    put(join(work, 'Day1', 'clip.txt'));
    put(join(work, 'x.txt'), 'x');
    mkdirSync(at('.ssh'));
    mkdirSync(at('.config', 'app'), { recursive: true });
    symlinkSync(at('.ssh'), join(work, 'keys'));
    symlinkSync('/etc', join(work, 'settings'));
    assert.equal((await ok('open_folder', { path: join(work, 'Day1') })).folder, join(work, 'Day1'));
    const system = (path, folder) => new RegExp(`^Not done: ${path} lies in ${folder}, where .*, not the user's files\\. Ask the user for the folder that holds the media\\.$`);
    const hidden = (path, name) => new RegExp(`^Not done: ${path} is in ${name}, a hidden folder of the home folder, .*Ask the user for the folder that holds the media\\.$`);
    const refusedFolders = [
      ['/proc/self', system('/proc/self', '/proc')],
      ['/dev/shm', system('/dev/shm', '/dev')],
      ['/sys/kernel', system('/sys/kernel', '/sys')],
      ['/etc/ssl', system('/etc/ssl', '/etc')],
      ['/boot', existsSync('/boot') ? system('/boot', '/boot') : / is not a folder/],
      ['~/.ssh', hidden(at('.ssh'), '.ssh')],
      [at('.config', 'app'), hidden(at('.config', 'app'), '.config')],
      ['../keys', hidden(at('.ssh'), '.ssh')],
      ['../settings/ssl', system('/etc/ssl', '/etc')],
      ['../../.ssh/../.config', hidden(at('.config'), '.config')],
      ['../../Inbox/root.rtfd', /^Not done: .* is too broad to open/],
    ];
    if (existsSync('/run/lock')) refusedFolders.push(['/run/lock', system('/run/lock', '/run')]);
    for (const [path, refusal] of refusedFolders) {
      const result = await call('open_folder', { path });
      assert.equal(result.isError, true, `${path} was opened`);
      assert.match(text(result), refusal, path);
    }
    assert.deepEqual((await ok('get_status')).folders, [join(work, 'Day1')]);

    // manage_files writes by the project tools' rules: no control characters in names.
    put(join(work, 'Day1', 'take.txt'));
    for (const args of [{ action: 'make_folder', path: 'line\nbreak' }, { action: 'rename', file: 'take.txt', new_name: 'tab\there.txt' },
      { action: 'move', files: ['take.txt'], to: 'Sel\nects' }]) {
      const result = await call('manage_files', args);
      assert.equal(result.isError, true, JSON.stringify(args));
      // Refused before anything opens, the path quoted with its control escaped.
      assert.match(text(result), /^(path|to|new_name|Not done: the path) holds a control character/, JSON.stringify(args));
    }
    assert.deepEqual(readdirSync(join(work, 'Day1')).sort(), ['clip.txt', 'take.txt']);

    // "open_folder .." opens the folder above for every session, as any opened folder is.
    assert.equal((await ok('open_folder', { path: '..' })).folder, work);
    assert.equal(await readAsks(join(work, 'x.txt')), false);
    const other = clientSession(helper, { env: sandbox.env }, 'orvik-grants-other');
    await other.run(async () => {
      assert.equal(await readAsks(join(work, 'x.txt'), other), false, 'another session reads in the folder opened above');
      assert.equal(await readAsks(join(work, 'Day1', 'clip.txt'), other), false, 'a folder opened plainly is shared');
    });
    assert.ok(existsSync(join(work, 'x.txt')));
    const renamed = await ok('manage_files', { action: 'rename', file: 'x.txt', new_name: 'y' });
    assert.deepEqual(renamed.done, [{ from: 'x.txt', to: 'y.txt' }]);
    console.log('grants, refused folders and opened folders through orvik-mcp: all checks passed');
  });
} finally {
  for (const file of [broadProject, besideHome, ...written.filter((file) => !file.startsWith(`${home}/`))])
    rmSync(file, { force: true });
}
