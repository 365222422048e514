// The on-device voices as an agent and a user meet them, through the official MCP SDK client →
// orvik-mcp → the running application on an X server: the voice pack installs from a local HTTPS
// server (the network tests' server, its certificate made by openssl and trusted through
// TAVLEN_TEST_CA_FILE, its address set through the "voiceModelBaseURL" setting) while the user
// presses Download and later Delete in Settings > Editing & Voices (xdotool, the buttons found by
// Tesseract on the window's picture). get_settings section=editing, get_status and the row (read
// back by Tesseract) report the same state before, during (a percentage cut, not rounded) and
// after the install, and after Delete.
// Usage (under scripts/with-window-manager): node voices.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { startHttpsHost } from './httpshost.mjs';
import { click, openEditingAndVoices, screenReader, seen, sleep } from './screen.mjs';
import { clientSession } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node voices.mjs /path/to/orvik-mcp /path/to/orvik');
assert.ok(process.env.DISPLAY, 'run under scripts/with-window-manager');

const sandbox = makeSandbox(app, 'orvik-voices-sdk-', { logsApp: true });
const { folder, env } = sandbox;
env.QT_QPA_PLATFORM = 'xcb';
env.DISPLAY = process.env.DISPLAY;
if (process.env.XAUTHORITY) env.XAUTHORITY = process.env.XAUTHORITY;

// The pack on the host: three files, the second held in its middle until the checks of the
// held state are done (or 90 s). While it waits, (100,000 + 327,000) of 1,000,000 bytes are in: 42.7 %, which a rounding would call 43.
const root = join(folder, 'host', 'files');
const modelPath = join(root, 'Models', 'Kokoro-82M-CoreML', 'v1');
const files = [['model/a.bin', 100000], ['model/b.bin', 654000], ['voices/c.json', 246000]];
const entries = files.map(([path, size], i) => {
  const bytes = Buffer.alloc(size);
  for (let k = 0; k < size; k++) bytes[k] = (k * 31 + i * 7) & 0xff;
  mkdirSync(dirname(join(modelPath, path)), { recursive: true });
  writeFileSync(join(modelPath, path), bytes);
  return { path, size, sha256: createHash('sha256').update(bytes).digest('hex') };
});
writeFileSync(join(modelPath, 'manifest.json'), JSON.stringify({ name: 'Kokoro-82M-CoreML', version: 1, files: entries }));

const { server, port, cert } = await startHttpsHost(folder, root);
const pauseMs = 90000;
mkdirSync(join(env.XDG_CONFIG_HOME, 'Tavlen'), { recursive: true });
writeFileSync(join(env.XDG_CONFIG_HOME, 'Tavlen', 'Orvik.ini'),
  `[General]\nvoiceModelBaseURL=https://127.0.0.1:${port}/slow/b.bin/${pauseMs}\n`);
env.TAVLEN_TEST_CA_FILE = cert;
const model = join(folder, 'voices', 'Kokoro-82M-CoreML');
env.TAVLEN_VOICES_DIR = model;

const words = screenReader(folder, 'voices-sdk');

const notDownloaded = /^not downloaded \(add_voiceover download_voices=true(, \d+(\.\d)? (KB|MB|GB))?\)$/;
const { ok: call, run: runChecks } = clientSession(helper, sandbox, 'orvik-voices-test');
const voices = async () => (await call('get_settings', { section: 'editing' })).sections.editing.local_voices;
const status = async () => (await call('get_status', {})).orvik_voices;

try {
  await runChecks(async () => {
    // Before: nothing on disk, and no size is made up before a manifest is known.
    assert.deepEqual(await voices(), { status: 'not_downloaded' });
    assert.match(await status(), notDownloaded);

    // The user opens Settings (Ctrl+comma in the main window) and its Editing & Voices page.
    const settings = await openEditingAndVoices(words);
    await sleep(800);
    let page = words(settings, 'voices-not-downloaded');
    assert.ok(seen(page, 'Orvik') && seen(page, 'voices'), page.map((w) => w.text).join(' '));
    assert.ok(seen(page, 'Not') && seen(page, 'downloaded'), page.map((w) => w.text).join(' '));
    const download = seen(page, 'Download');
    assert.ok(download, `no Download button: ${page.map((w) => w.text).join(' ')}`);
    await click(settings, download);

    // During: the second file waits in its middle. The three places agree on one percentage.
    let during;
    for (let i = 0; i < 100; i++) {
      during = await voices();
      if (during.status === 'downloading' && during.progress > 0.2) break;
      await sleep(100);
    }
    assert.equal(during.status, 'downloading', JSON.stringify(during));
    await sleep(1000);  // the last report of the half has landed
    during = await voices();
    assert.equal(during.status, 'downloading');
    assert.ok(during.progress > 0.2 && during.progress <= 0.427 + 1e-9, JSON.stringify(during));
    const percent = Math.floor(during.progress * 100 + 1e-9);
    assert.equal(await status(), `downloading ${percent}%`);
    page = words(settings, 'voices-downloading');
    assert.ok(seen(page, `${percent}%`), `the row shows no ${percent}%: ${page.map((w) => w.text).join(' ')}`);
    assert.ok(seen(page, 'Stop'), page.map((w) => w.text).join(' '));
    assert.deepEqual(await voices(), during, 'the state held while the file waited');
    writeFileSync(join(root, '.release'), '');
    console.log(`voices: during the held file get_settings progress ${during.progress}, get_status "downloading ${percent}%", the row ${percent}%`);

    // After: the rest arrives, the model folder holds the host's files.
    let after;
    for (let i = 0; i < 300; i++) {
      after = await voices();
      if (after.status !== 'downloading') break;
      await sleep(100);
    }
    assert.deepEqual(after, { status: 'downloaded' });
    assert.equal(await status(), 'downloaded');
    for (const entry of entries) {
      assert.equal(createHash('sha256').update(readFileSync(join(model, entry.path))).digest('hex'), entry.sha256, entry.path);
    }
    await sleep(500);
    page = words(settings, 'voices-downloaded');
    assert.ok(seen(page, 'Downloaded'), page.map((w) => w.text).join(' '));
    const remove = seen(page, 'Delete');
    assert.ok(remove, `no Delete button: ${page.map((w) => w.text).join(' ')}`);

    // Delete, without a question: gone from the disk and from every answer.
    await click(settings, remove);
    await sleep(800);
    assert.deepEqual(await voices(), { status: 'not_downloaded' });
    assert.equal(await status(), 'not downloaded (add_voiceover download_voices=true, 1 MB)');
    assert.equal(existsSync(model), false);
    page = words(settings, 'voices-deleted');
    assert.ok(seen(page, 'Not') && seen(page, 'Download'), page.map((w) => w.text).join(' '));
  });
} finally {
  server.kill();
}
console.log('voices: ok');
