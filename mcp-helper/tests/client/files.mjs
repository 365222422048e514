// Documents and file management through the official MCP SDK client → orvik-mcp → the running
// application: read_document of a PDF, a .docx, an .odt, an RTF and text in UTF-16 and GBK agrees
// with pdftotext, the documents' own XML and iconv; a 2 GB file is refused at once; manage_files
// renames, moves into a new folder and trashes with its token, and refuses paths outside the
// opened folder, symbolic links and a spent token; open_folder from_finder is refused as an empty
// selection.
// Usage: node files.mjs /path/to/orvik-mcp /path/to/orvik
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { closeSync, existsSync, mkdirSync, openSync, readFileSync, rmSync, symlinkSync, writeFileSync, ftruncateSync } from 'node:fs';
import { join } from 'node:path';
import { makeSandbox } from './sandbox.mjs';
import { clientSession, payload, text } from './session.mjs';

const [helper, app] = process.argv.slice(2);
assert.ok(helper && app, 'usage: node files.mjs /path/to/orvik-mcp /path/to/orvik');

const sandbox = makeSandbox(app, 'orvik-files-sdk-');
const { folder, pidFile, env } = sandbox;
env.HOME = folder;  // the Trash of this run is its own
const docs = join(folder, 'Docs');
const outside = join(folder, 'Outside');
mkdirSync(docs, { recursive: true });
mkdirSync(outside, { recursive: true });

function run(command, args, options = {}) {
  const result = spawnSync(command, args, { encoding: options.encoding ?? 'utf8', cwd: options.cwd });
  assert.equal(result.status, 0, `${command} ${args.join(' ')}: ${result.stderr}`);
  return result.stdout;
}
const collapsed = (text) => text.replace(/\s+/g, ' ').trim();

// A PDF written object by object: one page per entry, one line of Helvetica per text.
function writePdf(file, pages) {
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>',
    `<< /Type /Pages /Kids [${pages.map((_, i) => `${4 + 2 * i} 0 R`).join(' ')}] /Count ${pages.length} >>`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>'];
  pages.forEach((lines, i) => {
    objects.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents ${5 + 2 * i} 0 R >>`);
    const stream = lines.map((line, n) => `BT /F1 14 Tf 72 ${720 - 24 * n} Td (${line.replace(/[()\\]/g, '\\$&')}) Tj ET\n`).join('');
    objects.push(`<< /Length ${stream.length} >>\nstream\n${stream}endstream`);
  });
  let pdf = '%PDF-1.4\n';
  const offsets = objects.map((object, i) => { const at = pdf.length; pdf += `${i + 1} 0 obj\n${object}\nendobj\n`; return at; });
  const xref = pdf.length;
  pdf += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n${offsets.map((o) => `${String(o).padStart(10, '0')} 00000 n \n`).join('')}`;
  pdf += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  writeFileSync(file, pdf, 'latin1');
}
function zipParts(file, parts) {
  const work = `${file}.parts`;
  for (const [name, content] of parts) {
    mkdirSync(join(work, name, '..'), { recursive: true });
    writeFileSync(join(work, name), content);
  }
  run('zip', ['-q', '-X', '-0', file, parts[0][0]], { cwd: work });
  run('zip', ['-q', '-X', '-r', file, '.', '-x', parts[0][0]], { cwd: work });
  rmSync(work, { recursive: true, force: true });
}
const escaped = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
const paragraphs = ['Product: the Orvik travel tripod', 'Light & strong: 900 g, carbon legs', 'Folds to 35 cm <fits a bag>'];

writePdf(join(docs, 'Pitch.PDF'), [['Our pitch in three scenes.', 'Scene one (dawn): the summit.'], ['Scene two: the descent.']]);
zipParts(join(docs, 'points.docx'), [
  ['[Content_Types].xml', '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/></Types>'],
  ['word/document.xml', `<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>${paragraphs.map((p) => `<w:p><w:r><w:t xml:space="preserve">${escaped(p)}</w:t></w:r></w:p>`).join('')}</w:body></w:document>`]]);
zipParts(join(docs, 'points.odt'), [
  ['mimetype', 'application/vnd.oasis.opendocument.text'],
  ['content.xml', `<?xml version="1.0" encoding="UTF-8"?><office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"><office:body><office:text>${paragraphs.map((p) => `<text:p>${escaped(p)}</text:p>`).join('')}</office:text></office:body></office:document-content>`]]);
writeFileSync(join(docs, 'outline.rtf'), '{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Helvetica;}}\\f0 Outline\\par Caf\\\'e9 scene\\par\\par\\par End \\u8364?}');
const notes = '剧本笔记：第一场\nNotes for scene one — ünicode\n';
writeFileSync(join(docs, 'notes-utf8.txt'), notes);
for (const [encoding, name] of [['UTF-16', 'notes-utf16.txt'], ['GBK', 'notes-gbk.txt']])
  writeFileSync(join(docs, name), run('iconv', ['-f', 'UTF-8', '-t', encoding, join(docs, 'notes-utf8.txt')], { encoding: 'buffer' }));
const huge = openSync(join(docs, 'huge.txt'), 'w');
ftruncateSync(huge, 2 * 1024 * 1024 * 1024);
closeSync(huge);

const { call, ok, refused, run: runChecks } = clientSession(helper, sandbox, 'orvik-files-test');
async function read(file, extra = {}) {
  const result = await call('read_document', { file, ...extra });
  assert.equal(result.isError, false, text(result));
  return payload(result);
}

await runChecks(async () => {
  // No file manager here shares its selection: from_finder gets the refusal for an empty one.
  const fromFinder = await call('open_folder', { from_finder: true });
  assert.equal(fromFinder.isError, true, text(fromFinder));
  assert.equal(text(fromFinder),
    'Nothing is selected in the file manager and no file manager window is open. Ask the user to select the '
    + 'files or open the folder in the file manager, or to tell you the folder.');
  assert.equal((await call('open_folder', { path: docs })).isError, false);

  const pdf = await read('Pitch.PDF');
  assert.equal(pdf.kind, 'pdf');
  assert.equal(pdf.pages, 2);
  assert.equal(pdf.file, 'Pitch.PDF');
  assert.equal(collapsed(pdf.text), collapsed(run('pdftotext', [join(docs, 'Pitch.PDF'), '-'])));

  const ownXml = (file, part, element) => {
    const xml = run('unzip', ['-p', join(docs, file), part]);
    return [...xml.matchAll(new RegExp(`<${element}[^>]*>([^<]*)</${element}>`, 'g'))]
      .map((m) => m[1].replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&amp;/g, '&')).join('\n');
  };
  const docx = await read('points.docx');
  assert.equal(docx.kind, 'word');
  assert.equal(docx.text, ownXml('points.docx', 'word/document.xml', 'w:t'));
  const odt = await read('points.odt');
  assert.equal(odt.kind, 'word');
  assert.equal(odt.text, ownXml('points.odt', 'content.xml', 'text:p'));

  const rtf = await read('outline.rtf');
  assert.equal(rtf.kind, 'rtf');
  assert.equal(rtf.text, 'Outline\nCafé scene\n\nEnd €');

  for (const [encoding, name] of [['UTF-16', 'notes-utf16.txt'], ['GBK', 'notes-gbk.txt']]) {
    const document = await read(name);
    assert.equal(document.kind, 'text');
    assert.equal(document.text, run('iconv', ['-f', encoding, '-t', 'UTF-8', join(docs, name)]).trim(), encoding);
    assert.equal(document.characters, [...new Intl.Segmenter().segment(notes.trim())].length);
  }

  const started = Date.now();
  const refused = await call('read_document', { file: 'huge.txt' });
  assert.equal(refused.isError, true);
  assert.equal(text(refused), 'huge.txt is 2.0 GB; Orvik reads documents of up to 256.0 MB. Ask the user for a smaller file, or for the part you need as PDF or text.');
  assert.ok(Date.now() - started < 5000, `took ${Date.now() - started} ms`);

  // manage_files inside the opened folder.
  const manage = async (args) => payload(await call('manage_files', args));
  const renamed = await manage({ action: 'rename', file: 'outline.rtf', new_name: 'Outline v2' });
  assert.deepEqual(renamed.done, [{ from: 'outline.rtf', to: 'Outline v2.rtf' }]);
  assert.ok(existsSync(join(docs, 'Outline v2.rtf')));
  const moved = await manage({ action: 'move', files: ['points.docx', 'points.odt'], to: 'Sources/Text' });
  assert.deepEqual(moved.done, [{ from: 'points.docx', to: 'Sources/Text/points.docx' }, { from: 'points.odt', to: 'Sources/Text/points.odt' }]);
  assert.ok(existsSync(join(docs, 'Sources', 'Text', 'points.odt')));

  const asked = await manage({ action: 'trash', files: ['notes-utf8.txt'] });
  assert.equal(asked.status, 'needs_confirmation');
  assert.equal(asked.question, 'Orvik will move 1 file(s) to the Trash: notes-utf8.txt. Go ahead?');
  assert.ok(existsSync(join(docs, 'notes-utf8.txt')));
  const trashed = await manage({ action: 'trash', files: ['notes-utf8.txt'], confirm_token: asked.confirm_token });
  const inTrash = join(folder, 'data', 'Trash', 'files', 'notes-utf8.txt');
  assert.deepEqual(trashed.done, [{ from: 'notes-utf8.txt', in_trash: inTrash }]);
  assert.equal(readFileSync(inTrash, 'utf8'), notes);
  assert.ok(!existsSync(join(docs, 'notes-utf8.txt')));

  // A spent token asks again and touches nothing.
  const spent = await manage({ action: 'trash', files: ['notes-gbk.txt'], confirm_token: asked.confirm_token });
  assert.equal(spent.status, 'needs_confirmation');
  assert.match(spent.confirm_token_refused, /^The confirm_token you passed was already used/);
  assert.ok(existsSync(join(docs, 'notes-gbk.txt')));

  // Outside the opened folder, and through a symbolic link that leads outside.
  writeFileSync(join(outside, 'keep.mov'), 'keep');
  symlinkSync(outside, join(docs, 'Escape'));
  symlinkSync(join(docs, 'notes-gbk.txt'), join(docs, 'alias.txt'));
  for (const [args, message] of [
    [{ action: 'trash', files: [join(outside, 'keep.mov')] }, `${join(outside, 'keep.mov')} is not inside a folder the user named; Orvik does not touch it.`],
    [{ action: 'trash', files: ['Escape/keep.mov'] }, `${join(docs, 'Escape', 'keep.mov')} is not inside a folder the user named; Orvik does not touch it.`],
    [{ action: 'move', files: ['notes-gbk.txt'], to: 'Escape' }, `${join(docs, 'Escape')} is not inside a folder the user named.`],
    [{ action: 'rename', file: 'alias.txt', new_name: 'x' }, `${join(docs, 'alias.txt')} is a symbolic link; Orvik does not move, rename or trash links.`],
  ]) {
    const result = await call('manage_files', args);
    assert.equal(result.isError, true, JSON.stringify(args));
    assert.equal(text(result), message);
  }
  assert.ok(existsSync(join(outside, 'keep.mov')));
  assert.ok(existsSync(join(docs, 'notes-gbk.txt')));
  console.log('documents and files through orvik-mcp: all checks passed');
});
