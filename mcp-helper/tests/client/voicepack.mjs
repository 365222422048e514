// The voices of a build without a download host, as a user meets them, through the official MCP
// SDK client → orvik-mcp → the running application on an X server: the user presses Download in
// Settings > Editing & Voices (xdotool, the button found by Tesseract on the window's picture) and
// the application installs the voice pack the build laid out beside it (../share/orvik/
// Kokoro-82M-CoreML). get_settings section=editing and get_status report it downloaded, the row
// says so, and every file of the model folder has the digest the bundled manifest lists
// (computed here), the manifest itself copied byte for byte.
// Usage (under scripts/with-window-manager): node voicepack.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { click, openEditingAndVoices, screenReader, seen, shown, sleep } from './screen.mjs';
import { clientSession } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node voicepack.mjs /path/to/orvik-mcp /path/to/orvik');
assert.ok(process.env.DISPLAY, 'run under scripts/with-window-manager');

const bundled = join(dirname(app), '..', 'share', 'orvik', 'Kokoro-82M-CoreML');
assert.ok(existsSync(join(bundled, 'manifest.json')), `the build laid out no voice pack at ${bundled}`);
const manifestBytes = readFileSync(join(bundled, 'manifest.json'));
const manifest = JSON.parse(manifestBytes);

const sandbox = makeSandbox(app, 'orvik-voicepack-sdk-', { logsApp: true });
const { folder, env } = sandbox;
env.QT_QPA_PLATFORM = 'xcb';
env.DISPLAY = process.env.DISPLAY;
if (process.env.XAUTHORITY) env.XAUTHORITY = process.env.XAUTHORITY;
const model = join(folder, 'voices', 'Kokoro-82M-CoreML');
env.TAVLEN_VOICES_DIR = model;

const words = screenReader(folder, 'voicepack-sdk');

const { ok: call, run: runChecks } = clientSession(helper, sandbox, 'orvik-voicepack-test');
const voices = async () => (await call('get_settings', { section: 'editing' })).sections.editing.local_voices;
const status = async () => (await call('get_status', {})).orvik_voices;

await runChecks(async () => {
  assert.deepEqual(await voices(), { status: 'not_downloaded' });

  // The user opens Settings (Ctrl+comma in the main window) and its Editing & Voices page, where
  // the pack laid out beside the application is installed, not downloaded.
  const settings = await openEditingAndVoices(words);
  await sleep(800);
  let page = words(settings, 'voices-not-downloaded');
  const download = seen(page, 'Install');
  assert.ok(download, `no Install button: ${shown(page)}`);
  await click(settings, download);

  // The bundled pack comes in through the install's staging and checks.
  let after;
  for (let i = 0; i < 300; i++) {
    after = await voices();
    if (after.status !== 'downloading' && after.status !== 'not_downloaded') break;
    await sleep(100);
  }
  assert.deepEqual(after, { status: 'downloaded' });
  assert.equal(await status(), 'downloaded');
  assert.ok(readFileSync(join(model, 'manifest.json')).equals(manifestBytes), 'the installed manifest is not the bundled one');
  for (const entry of manifest.files) {
    const bytes = readFileSync(join(model, entry.path));
    assert.equal(bytes.length, entry.size, entry.path);
    assert.equal(createHash('sha256').update(bytes).digest('hex'), entry.sha256, entry.path);
  }
  await sleep(500);
  page = words(settings, 'voices-downloaded');
  assert.ok(seen(page, 'Installed'), shown(page));
  assert.ok(seen(page, 'Delete'), `no Delete button: ${shown(page)}`);
  console.log(`voicepack: ${manifest.files.length} files installed from ${bundled}`);
});
console.log('voicepack: ok');
