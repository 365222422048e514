// The cloud service's stand-in for the client tests: its own certificate in the sandbox, the
// script started with the key it accepts, and its origin once it has told its port.
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { chmodSync, mkdirSync, writeFileSync } from 'node:fs';
import { createServer, connect } from 'node:net';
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

// The key where the application reads it without a session bus (the sandbox has none): a file
// only the user reads, in the application's own data folder.
export function storeKeyFile(env, key) {
  const appData = join(env.XDG_DATA_HOME, 'com.tavlen.Tavlen');
  mkdirSync(appData, { recursive: true, mode: 0o700 });
  chmodSync(appData, 0o700);
  writeFileSync(join(appData, 'pellam-key'), key, { mode: 0o600 });
}

// The stand-in with the sandbox's application pointed at it, and the test's calls of its
// control switches and of its record of what it received.
export async function startStandInFor(sandbox, key) {
  const { standIn, cert, origin } = await startStandIn(sandbox, key);
  Object.assign(sandbox.env, { TAVLEN_PELLAM_API_BASE: `${origin}/api/orvik/v1`, TAVLEN_PELLAM_CA_FILE: cert });
  const curl = (...args) =>
    JSON.parse(execFileSync('curl', ['-sS', '--fail-with-body', '--cacert', cert, ...args], { encoding: 'utf8' }));
  const control = (switches) => curl('-X', 'POST', '-H', 'Content-Type: application/json', '--data',
    JSON.stringify(switches), `${origin}/_control`);
  const received = (query = '') => curl(`${origin}/_received${query}`);
  return { standIn, cert, origin, curl, control, received };
}

// A door between the application and the stand-in: a relay of its connections on a port of its
// own, which can be shut (every connection refused, as when the service is down) and opened again
// on the same port. It never keeps the test's process alive.
export async function openDoor(origin) {
  const { hostname, port } = new URL(origin);
  const connections = new Set();
  const listen = (at) => new Promise((resolve, reject) => {
    const server = createServer((inbound) => {
      const outbound = connect(Number(port), hostname);
      for (const [from, to] of [[inbound, outbound], [outbound, inbound]]) {
        connections.add(from);
        from.unref();
        from.on('error', () => to.destroy());
        from.on('close', () => { connections.delete(from); to.destroy(); });
        from.pipe(to);
      }
    });
    server.unref();
    server.once('error', reject);
    server.listen(at, '127.0.0.1', () => resolve(server));
  });
  let server = await listen(0);
  const doorPort = server.address().port;
  return {
    origin: `https://127.0.0.1:${doorPort}`,
    async shut() {
      if (!server) return;
      const closing = server;
      server = undefined;
      const closed = new Promise((resolve) => closing.close(resolve));
      for (const connection of connections) connection.destroy();
      await closed;
    },
    async open() {
      if (!server) server = await listen(doorPort);
    },
  };
}
