// The cloud account as an agent meets it, through the official MCP SDK client → orvik-mcp → the
// running application, over three launches: without a key, with one (get_settings then shows the
// account the service's stand-in answered at the launch check), and after the key was removed
// again. Each launch writes the provider marker where the helper reads it, naming the cloud
// provider exactly while a key is stored; the helper's tool list is the whole catalogue in every
// launch (the catalogue is never narrowed by the marker; generate_media's calls say what is missing).
// Usage: node providers.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startStandIn } from './pellamstandin.mjs';
import { makeSandbox } from './sandbox.mjs';
import { clientSession } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node providers.mjs /path/to/orvik-mcp /path/to/orvik');

const key = 'pk_test_providers_client_0123456789';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function run(command, args, input) {
  const result = spawnSync(command, args, { encoding: 'utf8', input });
  assert.equal(result.status, 0, `${command} ${args[0]}: ${result.stderr}`);
  return result.stdout;
}

const sandbox = makeSandbox(app, 'orvik-providers-sdk-', { ownHome: true });
// The helper reads the marker where the application writes it, not a fixed file of the sandbox.
delete sandbox.env.TAVLEN_MCP_PROVIDERS;
const appData = join(sandbox.env.XDG_DATA_HOME, 'com.tavlen.Tavlen');
const markerFile = join(appData, 'mcp-providers.json');
const keyFile = join(appData, 'pellam-key');

// The sandbox has no session bus, so the application keeps its key in the file only the user
// may read; the test puts one there and takes it away as the keyring's owner would.
function storeKey(text) {
  mkdirSync(appData, { recursive: true, mode: 0o700 });
  chmodSync(appData, 0o700);
  writeFileSync(keyFile, text, { mode: 0o600 });
}
const markerProviders = () => JSON.parse(readFileSync(markerFile, 'utf8')).providers;

const { standIn, cert, origin } = await startStandIn(sandbox, key);
Object.assign(sandbox.env, { TAVLEN_PELLAM_API_BASE: `${origin}/api/orvik/v1`, TAVLEN_PELLAM_CA_FILE: cert });
const accountReads = () => JSON.parse(run('curl', ['-sS', '--fail-with-body', '--cacert', cert, `${origin}/_received`]))
  .filter((r) => r.method === 'GET' && r.path === '/api/orvik/v1/me').length;

// One launch of the application: a client session whose first call starts it (and so its
// account, which writes the marker before the bridge answers); the session ends it again.
const listings = [];
async function launch(name, sessionSandbox, checks) {
  const session = clientSession(helper, sessionSandbox, name);
  await session.run(async () => {
    const pellam = (await session.ok('get_settings', { section: 'pellam' })).sections.pellam;
    const tools = (await session.client.listTools()).tools.map((tool) => tool.name);
    assert.ok(tools.includes('get_settings') && tools.includes('generate_media'), `the catalogue is listed: ${tools}`);
    listings.push(tools);
    await checks({ session, pellam });
  });
}

// Every launch but the last keeps the sandbox; the application is stopped each time.
const kept = { ...sandbox, folder: undefined };

try {
  await launch('orvik-providers-no-key', kept, async ({ pellam }) => {
    assert.equal(pellam.api_key_configured, false);
    assert.equal(pellam.email, undefined, 'no account answer without a key');
    assert.deepEqual(markerProviders(), []);
    assert.equal(accountReads(), 0, 'nothing is asked of the service without a key');
  });

  storeKey(key);
  await launch('orvik-providers-key', kept, async ({ session, pellam }) => {
    assert.equal(pellam.api_key_configured, true);
    assert.deepEqual(markerProviders(), ['pellam']);
    // The launch check asked the stand-in; its answer reaches get_settings once it is in.
    let account = pellam;
    for (let i = 0; i < 100 && account.email === undefined; ++i) {
      await sleep(100);
      account = (await session.ok('get_settings', { section: 'pellam' })).sections.pellam;
    }
    assert.equal(account.email, 'standin@example.com', JSON.stringify(account));
    assert.equal(typeof account.credit_balance_at_last_check, 'number');
    assert.equal(account.recharge_url, `${origin}/recharge`);
    assert.equal(accountReads(), 1, 'one launch check');
    assert.ok(!JSON.stringify(account).includes(key), 'the key is never part of an answer');
  });

  rmSync(keyFile);
  await launch('orvik-providers-removed', sandbox, async ({ pellam }) => {
    assert.equal(pellam.api_key_configured, false);
    assert.deepEqual(markerProviders(), [], 'the launch rewrote the marker of the run before');
    assert.equal(accountReads(), 1, 'no check without a key');
  });
  assert.deepEqual(listings[1], listings[0], 'the same catalogue with a key');
  assert.deepEqual(listings[2], listings[0], 'and after its removal');
} finally {
  standIn.kill('SIGTERM');
  if (existsSync(sandbox.folder)) rmSync(sandbox.folder, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
}
console.log('the provider marker names the cloud exactly while a Pellam key is stored: all checks passed');
