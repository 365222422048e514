// The network tests' HTTPS server serving `root`, with a certificate openssl makes for 127.0.0.1
// (to be trusted through TAVLEN_TEST_CA_FILE); resolves once the server has said its port.
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { get } from 'node:https';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { run } from './screen.mjs';

const serverScript = join(dirname(fileURLToPath(import.meta.url)), '../../../platform/net/tests/https_test_server.py');

export async function startHttpsHost(folder, root) {
  const cert = join(folder, 'host', 'cert.pem');
  const key = join(folder, 'host', 'key.pem');
  run('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-keyout', key,
    '-out', cert, '-days', '2', '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1']);
  const server = spawn('python3', [serverScript, '--cert', cert, '--key', key, '--root', root], { stdio: ['ignore', 'pipe', 'inherit'] });
  const port = await new Promise((resolve, reject) => {
    let line = '';
    const silent = setTimeout(() => reject(new Error('the HTTPS server gave no port')), 30000);
    server.stdout.on('data', (chunk) => {
      line += chunk;
      if (line.includes('\n')) {
        clearTimeout(silent);
        resolve(Number(line.split('\n')[0]));
      }
    });
    server.on('exit', () => reject(new Error('the HTTPS server ended')));
  });
  return { server, port, cert };
}

// How often the host at `port` has served `path` (its own count of requests).
export function requestCounter(port, cert) {
  return (path) => new Promise((resolve, reject) => {
    get(`https://127.0.0.1:${port}/count?path=${encodeURIComponent(path)}`, { ca: readFileSync(cert) }, (answer) => {
      let body = '';
      answer.on('data', (chunk) => { body += chunk; });
      answer.on('end', () => resolve(Number(body)));
    }).on('error', reject);
  });
}
