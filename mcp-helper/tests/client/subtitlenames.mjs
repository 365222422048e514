// The names exported subtitle files get after an on-device translation, through the official MCP
// SDK client → orvik-mcp → the running application, translating with Apertium (eng-spa). The
// translation records the target as the language the computer offers ("es" resolves to its
// es-Latn-ES), and the saved project keeps that. A file's name carries the language its text
// reads as, else that recorded one: Spanish that the text tells gives Talk.es.srt, a line too
// short to tell gives Talk.es-Latn-ES.srt. Apertium itself judges the translated lines.
// Usage: node subtitlenames.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, run } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node subtitlenames.mjs /path/to/orvik-mcp /path/to/orvik');

const sandbox = makeSandbox(app, 'orvik-subtitle-names-sdk-', { ownHome: true, media: true });
const { media } = sandbox;
const srt = (lines) => lines.map((line, i) => `${i + 1}\n00:00:0${i},000 --> 00:00:0${i},900\n${line}\n`).join('\n');

const rows = [
  { what: 'Spanish the text tells', project: 'Told',
    lines: ['Thank you very much for coming today.', 'We are going to the market with my brother.',
      'I do not know where the house is.'],
    names: ['Talk.en.srt', 'Talk.es.srt'] },
  { what: 'a line too short to tell', project: 'Short', lines: ['Hello world.'],
    names: ['Talk.en.srt', 'Talk.es-Latn-ES.srt'] },
];
for (const row of rows) writeFileSync(join(media, `${row.project}.srt`), srt(row.lines));

// The recorded target of the saved project's subtitle companion.
function recordedTarget(file) {
  const document = JSON.parse(readFileSync(file, 'utf8'));
  const found = [];
  (function walk(value) {
    if (!value || typeof value !== 'object') return;
    if (value.subtitleCompanion) found.push(value.subtitleCompanion.targetLanguage);
    for (const member of Object.values(value)) walk(member);
  })(document);
  assert.equal(found.length, 1, `${file}: ${found.length} subtitle companions`);
  return found[0];
}

const { ok, finished, run: runChecks } = clientSession(helper, sandbox, 'orvik-subtitle-names-test');
await runChecks(async () => {
  await ok('open_folder', { path: media });
  for (const row of rows) {
    const made = await ok('new_project', { name: row.project });
    const project = made.project;
    await ok('add_clips', { project, clips: [{ file: `${row.project}.srt` }] });
    const job = await ok('translate_subtitles', { project, target_language: 'es', source_language: 'en' });
    await finished(job.job_id);

    const both = await ok('get_subtitles', { project });
    // Apertium's lines, less the closing full stop that a subtitle line does not keep.
    const spanish = row.lines.map((line) =>
      String(run('sh', ['-c', 'printf %s "$0" | apertium -u eng-spa', line])).trim().replace(/\s+/g, ' ').replace(/\.$/, ''));
    assert.deepEqual(both.translation.lines.map((l) => l.text), spanish, `${row.what}: ${JSON.stringify(both.original.lines.map((l) => l.text))}`);

    const exported = await ok('export_subtitles', { project, name: 'Talk', format: 'srt', folder: join(media, row.project) });
    assert.deepEqual(exported.files.map((f) => f.path.split('/').pop()), row.names, `${row.what}: ${spanish.join(' / ')}`);

    const saved = await ok('save_project', { project });
    assert.equal(recordedTarget(saved.saved), 'es-Latn-ES', row.what);
    await ok('close_project', { project });
    console.log(`ok - ${row.what} (${spanish.join(' / ')}): ${row.names.join(', ')}, recorded es-Latn-ES`);
  }
  console.log('subtitle file names after a translation: all checks passed');
});
