// The cloud service's stand-in for the client tests: its own certificate in the sandbox, the
// script started with the key it accepts, and its origin once it has told its port.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const standInScript = join(dirname(fileURLToPath(import.meta.url)), '../../../Tavlen/tests/cloud/pellam_standin.py');

export async function startStandIn(sandbox, key) {
  const cert = join(sandbox.folder, 'standin-cert.pem');
  const certKey = join(sandbox.folder, 'standin-key.pem');
  const made = spawnSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1',
    '-nodes', '-keyout', certKey, '-out', cert, '-days', '2', '-subj', '/CN=127.0.0.1',
    '-addext', 'subjectAltName=IP:127.0.0.1'], { encoding: 'utf8' });
  assert.equal(made.status, 0, `openssl req: ${made.stderr}`);
  const standIn = spawn('python3', [standInScript, '--cert', cert, '--key', certKey, '--root', sandbox.xdg('standin')],
    { stdio: ['pipe', 'pipe', 'inherit'] });
  standIn.stdin.end(`${key}\n`);
  const port = await new Promise((resolve, reject) => {
    let line = '';
    const silent = setTimeout(() => reject(new Error('the stand-in gave no port')), 30000);
    standIn.stdout.on('data', (chunk) => {
      line += chunk;
      if (line.includes('\n')) { clearTimeout(silent); resolve(Number(line.split('\n')[0])); }
    });
    standIn.on('exit', () => reject(new Error('the stand-in ended')));
  });
  return { standIn, cert, origin: `https://127.0.0.1:${port}` };
}
