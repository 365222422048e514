// A price the paid tools cannot reckon with, as an agent meets it through the official MCP SDK
// client → orvik-mcp → the application → the cloud service's stand-in: a quote of -1, -0.5 or
// 1e999 credits (the last a number past what a double holds) is each paid tool's own refusal,
// "Pellam returned an invalid price; nothing was started.", never a garbled answer of the
// service; nothing is reserved or submitted. A price alone (quote_only) shows a negative price
// as the service named it and refuses one past what a number holds; a price of 0 goes on.
// Usage: node paidprices.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { startStandInFor, storeKeyFile } from './pellamstandin.mjs';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, clipsAdded, ffmpeg, payload, text } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node paidprices.mjs /path/to/orvik-mcp /path/to/orvik');

const key = 'pk_test_paid_prices_client_0123456789';
const sandbox = makeSandbox(app, 'orvik-paidprices-sdk-', { ownHome: true, media: true, logsApp: true });
ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=640x360:rate=24:duration=2', '-c:v', 'libx264', '-preset', 'ultrafast',
  '-pix_fmt', 'yuv420p', join(sandbox.media, 'small.mp4'));
storeKeyFile(sandbox.env, key);
const { standIn, cert, origin, control, received } = await startStandInFor(sandbox, key);
control({ generation: true, poll_after_seconds: 0.05 });
// The price of every later quote, written as the number's own text: JSON has no infinity, so
// 1e999 goes to the stand-in as text too.
const quoteAt = (credits) => execFileSync('curl', ['-sS', '--fail-with-body', '--cacert', cert, '-X', 'POST', '-H',
  'Content-Type: application/json', '--data', `{"quote": {"credits": ${credits}, "typical_seconds": 30}}`,
  `${origin}/_control`]);
const quotes = () => received('?method=POST&path=/api/orvik/v1/quote').length;
const submissions = () => received('?method=POST&path=/api/orvik/v1/jobs').length;

const invalidPrice = 'Pellam returned an invalid price; nothing was started.';
const session = clientSession(helper, sandbox, 'orvik-paidprices-test');
const { call, ok } = session;
const spentToday = async () => (await ok('get_settings', { section: 'pellam' })).sections.pellam.spent_today;

try {
  await session.run(async () => {
    await ok('open_folder', { path: sandbox.media });
    await ok('new_project', { name: 'Prices' });
    const clip = (await clipsAdded(call, { clips: [{ file: 'small.mp4' }] })).added[0].id;
    let asked = 0;
    const paid = (tool) => (tool === 'upscale_clip' ? { clip_id: clip, range: 'file' }
      : { kind: 'image', prompt: 'A red lighthouse at dusk', idempotency_key: `price-${++asked}` });
    const refusedFor = (words) => (result, what) => {
      assert.equal(result.isError, true, `${what} was taken: ${text(result)}`);
      assert.equal(payload(result)?.error ?? text(result), words, what);
    };
    const table = [];
    for (const credits of ['-1', '-0.5', '1e999'])
      for (const tool of ['upscale_clip', 'generate_media']) table.push([credits, tool, paid(tool), refusedFor(invalidPrice)]);
    table.push(
      ['-1', 'generate_media', { kind: 'image', prompt: 'A red lighthouse at dusk', quote_only: true }, (result, what) => {
        assert.equal(result.isError, false, `${what}: ${text(result)}`);
        assert.deepEqual([payload(result).status, payload(result).credits], ['quoted', -1], what);
      }],
      ['1e999', 'generate_media', { kind: 'image', prompt: 'A red lighthouse at dusk', quote_only: true },
        refusedFor(invalidPrice)],
      // A price of nothing is a price: the call goes on to the user's question.
      ['0', 'upscale_clip', paid('upscale_clip'), (result, what) => {
        assert.equal(result.isError, false, `${what}: ${text(result)}`);
        assert.equal(payload(result).status, 'needs_confirmation', `${what}: ${text(result)}`);
      }]);
    for (const [credits, tool, args, expect] of table) {
      const what = `${tool} quoted at ${credits}`;
      quoteAt(credits);
      const [quoted, submitted, spent] = [quotes(), submissions(), await spentToday()];
      expect(await call(tool, args), what);
      assert.ok(quotes() > quoted, `${what}: the service was asked for its price`);
      assert.equal(submissions(), submitted, `${what}: nothing was submitted`);
      assert.equal(await spentToday(), spent, `${what}: nothing was reserved`);
    }
    console.log(`${table.length} prices answered in the paid tools' own words`);
  });
} finally {
  standIn.kill('SIGTERM');
}
