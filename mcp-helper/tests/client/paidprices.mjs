// A price the paid tools cannot reckon with, as an agent meets it through the official MCP SDK
// client → orvik-mcp → the application → the cloud service's stand-in: a quote of -1, -0.5 or
// 1e999 credits (the last a number past what a double holds) is each paid tool's own refusal,
// "Pellam returned an invalid price; nothing was started.", never a garbled answer of the
// service; nothing is reserved or submitted. A price alone (quote_only) shows a negative price
// as the service named it and refuses one past what a number holds; a price of 0 goes on.
// A cloud voice-over quoted at -1, -0.5 or 1e999 credits, or at a text, null or no credits at
// all, starts its job, which ends failed in those words before anyone is asked to approve a
// payment, in ask mode (its first run and a resume that may pay) and in full access; get_job
// reads it and cancel_job answers it as JSON, and nothing is reserved or submitted.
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
const { call, ok, ended } = session;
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

    // The voice-over's price, as the service's answer text says it.
    const voicePrices = [
      ['-1', '{"credits": -1, "typical_seconds": 30}'],
      ['-0.5', '{"credits": -0.5, "typical_seconds": 30}'],
      ['1e999', '{"credits": 1e999, "typical_seconds": 30}'],
      ['a text', '{"credits": "five", "typical_seconds": 30}'],
      ['null', '{"credits": null, "typical_seconds": 30}'],
      ['no credits', '{"typical_seconds": 30}'],
    ];
    const voiceArgs = { lines: [{ text: 'The harbour lights come on.' }], voice: 'Rachel' };
    // The job the call started ends in the invalid-price words, never asking; get_job and
    // cancel_job answer it as JSON.
    const refusedVoiceover = async (args, what) => {
      const started = await call('add_voiceover', args);
      assert.equal(started.isError, false, `${what}: ${text(started)}`);
      assert.equal(payload(started)?.status, 'started', `${what}: ${text(started)}`);
      const id = payload(started).job_id;
      const job = await ended(id);
      assert.deepEqual([job.status, job.message], ['failed', invalidPrice], `${what}: ${JSON.stringify(job)}`);
      assert.equal(job.question, undefined, `${what}: no one is asked`);
      assert.equal(job.confirm_token, undefined, `${what}: no one is asked`);
      assert.equal(job.credits_needed, undefined, `${what}: ${JSON.stringify(job)}`);
      const cancelled = await call('cancel_job', { job_id: id });
      assert.equal(cancelled.isError, false, `${what}: ${text(cancelled)}`);
      assert.deepEqual([payload(cancelled)?.job_id, payload(cancelled)?.status], [id, 'failed'],
        `${what}: ${text(cancelled)}`);
      return job;
    };
    const voiceRows = [];
    const voiceFailures = [];
    for (const mode of ['ask_for_approval', 'full_access']) {
      if (mode === 'full_access') {
        const asked = await ok('set_settings', { ai_access_mode: mode });
        assert.equal((await ok('set_settings', { ai_access_mode: mode, confirm_token: asked.confirm_token }))
          .sections.ai.ai_access_mode, mode);
      }
      for (const [price, answer] of voicePrices) {
        const what = `add_voiceover quoted at ${price} in ${mode}`;
        control({ rules: [{ path: 'quote', status: 200, text: answer }] });
        const [quoted, submitted, spent] = [quotes(), submissions(), await spentToday()];
        // Every row is judged, so that one report names each price that went wrong.
        try {
          const job = await refusedVoiceover(voiceArgs, what);
          // A resume that may pay for the batch meets the same price the same way.
          if (mode === 'ask_for_approval')
            await refusedVoiceover({ resume: job.recovery_file, generate_missing: true }, `${what}, resumed`);
          assert.ok(quotes() > quoted, `${what}: the service was asked for its price`);
          assert.equal(submissions(), submitted, `${what}: nothing was submitted`);
          assert.equal(await spentToday(), spent, `${what}: nothing was reserved`);
        } catch (error) {
          voiceFailures.push(error.message);
        }
        voiceRows.push(what);
      }
    }
    control({ rules: null });
    assert.deepEqual(voiceFailures, [], voiceFailures.join('\n'));
    console.log(`${voiceRows.length} voice-over prices ended in words before any question`);
  });
} finally {
  standIn.kill('SIGTERM');
}
