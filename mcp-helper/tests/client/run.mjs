// Drives orvik-mcp with the official MCP TypeScript SDK client: every legacy protocol version,
// the tool list with each input schema compiled by ajv, and a tool call with Orvik absent.
// Usage: node run.mjs /path/to/orvik-mcp
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import Ajv from 'ajv';
import { removeOnExit } from './sandbox.mjs';

const helper = process.argv[2];
assert.ok(helper, 'usage: node run.mjs /path/to/orvik-mcp');

const legacyVersions = ['2025-11-25', '2025-06-18', '2025-03-26', '2024-11-05'];
const folder = mkdtempSync(join(tmpdir(), 'orvik-mcp-sdk-'));
removeOnExit(folder);

// The SDK client always asks for its latest version; this transport asks for another one and
// keeps the answer to initialize, leaving everything else to the SDK.
class VersionedTransport {
  constructor(inner, version) {
    this.inner = inner;
    this.version = version;
    this.initializeResult = undefined;
  }
  start() {
    this.inner.onmessage = (message) => {
      if (message.id === this.initializeId && message.result) this.initializeResult = message.result;
      this.onmessage?.(message);
    };
    this.inner.onerror = (error) => this.onerror?.(error);
    this.inner.onclose = () => this.onclose?.();
    return this.inner.start();
  }
  send(message, options) {
    if (message.method === 'initialize') {
      this.initializeId = message.id;
      message = { ...message, params: { ...message.params, protocolVersion: this.version } };
    }
    return this.inner.send(message, options);
  }
  close() { return this.inner.close(); }
  setProtocolVersion(version) { this.inner.setProtocolVersion?.(version); }
  get sessionId() { return this.inner.sessionId; }
}

async function session(version) {
  const inner = new StdioClientTransport({
    command: helper,
    env: {
      PATH: process.env.PATH ?? '/usr/bin:/bin',
      TAVLEN_MCP_NO_LAUNCH: '1',
      TAVLEN_MCP_SOCKET: join(folder, 'absent.sock'),
      TAVLEN_MCP_PROVIDERS: join(folder, 'providers.json'),
    },
    stderr: 'pipe',
  });
  let errorOutput = '';
  inner.stderr?.on('data', (chunk) => { errorOutput += chunk; });
  const transport = new VersionedTransport(inner, version);
  const client = new Client({ name: 'orvik-sdk-test', version: '1.0.0' });
  await client.connect(transport);
  return { client, transport, errorOutput: () => errorOutput };
}

const failures = [];
async function check(name, body) {
  try {
    await body();
    console.log(`ok - ${name}`);
  } catch (error) {
    failures.push(name);
    console.log(`not ok - ${name}\n${error.stack ?? error}`);
  }
}

for (const version of legacyVersions) {
  await check(`initialize with ${version}`, async () => {
    const { client, transport, errorOutput } = await session(version);
    try {
      assert.equal(transport.initializeResult?.protocolVersion, version);
      assert.deepEqual(client.getServerVersion(), { name: 'orvik', title: 'Orvik', version: client.getServerVersion().version });
      assert.deepEqual(client.getServerCapabilities(), { tools: { listChanged: true } });
      assert.ok(client.getInstructions()?.startsWith('Orvik edits projects'));
      await client.ping();
    } finally {
      await client.close();
    }
    assert.equal(errorOutput(), '', 'the helper writes nothing to standard error');
  });
}

await check('lists 55 tools whose input schemas compile', async () => {
  const { client } = await session('2025-11-25');
  try {
    const { tools } = await client.listTools();
    assert.equal(tools.length, 55);
    assert.equal(new Set(tools.map((tool) => tool.name)).size, 55, 'tool names are unique');
    const ajv = new Ajv({ strict: false, allErrors: true });
    for (const tool of tools) {
      assert.equal(tool.inputSchema.type, 'object', `${tool.name} takes an object`);
      try {
        ajv.compile(tool.inputSchema);
      } catch (error) {
        throw new Error(`${tool.name}: ${error.message}`);
      }
    }
  } finally {
    await client.close();
  }
});

await check('a tool call with Orvik absent and launching off is a worded error result', async () => {
  const { client } = await session('2025-11-25');
  try {
    const result = await client.callTool({ name: 'get_status', arguments: {} });
    assert.equal(result.isError, true);
    assert.deepEqual(result.content, [{ type: 'text', text: 'Orvik is not running. Ask the user to open Orvik.' }]);
  } finally {
    await client.close();
  }
});

rmSync(folder, { recursive: true, force: true });
if (failures.length > 0) {
  console.log(`${failures.length} failed: ${failures.join(', ')}`);
  process.exit(1);
}
