// get_status models=true as an agent meets it, through the official MCP SDK client →
// orvik-mcp → the running application → the cloud service's stand-in over HTTPS. Without a key
// the model list says so and nothing is fetched; with one, the list is the stand-in's catalogue
// read as the client reads it, judged by jq applying the reading rules to what curl fetched
// itself; one model or none when asked for one; one GET models serves every call.
// Usage: node models.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { chmodSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startStandIn } from './pellamstandin.mjs';
import { makeSandbox } from './sandbox.mjs';
import { clientSession } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node models.mjs /path/to/orvik-mcp /path/to/orvik');

const key = 'pk_test_models_client_0123456789';
const NO_KEY_MESSAGE = 'No Pellam API key is set in Orvik. Ask the user to create one in Pellam (the avatar at the top '
  + 'right → Orvik) and paste it in Orvik Settings → Pellam.';

// The sandbox has no session bus, so the application keeps its key in the file only the user
// may read; the test puts one there as a save would.
function storeKey(sandbox, text) {
  const folder = join(sandbox.env.XDG_DATA_HOME, 'com.tavlen.Tavlen');
  mkdirSync(folder, { recursive: true, mode: 0o700 });
  chmodSync(folder, 0o700);
  writeFileSync(join(folder, 'pellam-key'), text, { mode: 0o600 });
}

function run(command, args, input) {
  const result = spawnSync(command, args, { encoding: 'utf8', input });
  assert.equal(result.status, 0, `${command} ${args[0]}: ${result.stderr}`);
  return result.stdout;
}

const sandbox = makeSandbox(app, 'orvik-models-sdk-', { ownHome: true });
const { standIn, cert, origin } = await startStandIn(sandbox, key);
const base = `${origin}/api/orvik/v1`;
const curl = (...args) => run('curl', ['-sS', '--fail-with-body', '--cacert', cert, ...args]);
const control = (switches) => curl('-X', 'POST', '-H', 'Content-Type: application/json', '--data-binary',
  JSON.stringify(switches), `${origin}/_control`);
const modelsFetched = () => JSON.parse(curl(`${origin}/_received`))
  .filter((r) => r.method === 'GET' && r.path === '/api/orvik/v1/models').length;

// A catalogue that shows the reading rules: a model without a title, a price sent as a number,
// members the client does not know, and elements that are no model.
control({ catalogue: {
  models: [
    { id: 'nano2', kind: 'image', title: 'Nano 2', price: { credits: 2 }, params: { resolution: ['1k', '2k'] } },
    { id: 'veo-fast', kind: 'image_to_video', price: 12, params: { duration_values: [5, 10] }, operation: 'generate',
      inputs: { modes: { frames: { resolution: ['720p'] } } }, notes: ['kept as sent'] },
    { id: '', kind: 'image' }, { id: 'numbered', kind: 3 }, 'not a model',
  ],
  billing_policy: { refunds: 'provider failures only' },
} });

Object.assign(sandbox.env, { TAVLEN_PELLAM_API_BASE: base, TAVLEN_PELLAM_CA_FILE: cert });
const { ok, refused, run: runChecks } = clientSession(helper, sandbox, 'orvik-models-test');

try {
  await runChecks(async () => {
    const without = await ok('get_status', { models: true });
    assert.deepEqual(without.generation_models, { available: false, message: NO_KEY_MESSAGE });
    assert.equal((await ok('get_status')).generation_models, undefined, 'only with models=true');
    assert.equal(modelsFetched(), 0, 'nothing is fetched without a key');

    storeKey(sandbox, key);
    const listed = (await ok('get_status', { models: true })).generation_models;
    // The judge: curl fetches the catalogue itself and jq reads it by the client's rules.
    const served = curl('-H', `Authorization: Bearer ${key}`, `${base}/models`);
    const expected = JSON.parse(run('jq', ['-c', `
      def obj(f): if (f | type) == "object" then f else {} end;
      [.models[] | select(type == "object" and (.id | type) == "string" and .id != ""
                          and (.kind | type) == "string" and .kind != "")
       | . + {title: (if (.title | type) == "string" then .title else .id end),
              price: obj(.price), params: obj(.params), limits: obj(.limits), defaults: obj(.defaults),
              inputs: obj(.inputs)}]`], served));
    assert.deepEqual(listed.models, expected);
    assert.equal(listed.models.length, 2);
    assert.deepEqual(listed.billing_policy, { refunds: 'provider failures only' });
    for (const member of ['selection_guidance', 'billing_note', 'price_note'])
      assert.equal(typeof listed[member], 'string', member);

    const one = (await ok('get_status', { models: true, model: 'veo-fast' })).generation_models;
    assert.deepEqual(one.models.map((m) => [m.id, m.title]), [['veo-fast', 'veo-fast']]);
    const none = (await ok('get_status', { models: true, model: 'veo-pro' })).generation_models;
    assert.deepEqual(none.models, []);
    assert.equal(typeof none.selection_guidance, 'string');
    // The first load with the key and the judge's own fetch; the later calls came from the cache.
    assert.equal(modelsFetched(), 2);

    assert.match(await refused('get_status', { models: true, model: 'm'.repeat(161) }), /model/);
    assert.match(await refused('get_status', { models: 'yes' }), /models/);
  });
} finally {
  standIn.kill('SIGTERM');
}
console.log('get_status models=true: all checks passed');
