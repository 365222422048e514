// A private PulseAudio server for a recording test, in the sandbox's runtime folder, so that the
// application started in that sandbox records from it: a null sink that plays a 440 Hz tone (the
// computer's sound) plus the modules given. Resolves once pactl gets an answer.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';

export async function startPrivatePulse(env, modules = []) {
  const soundEnv = { ...process.env, HOME: env.HOME, XDG_RUNTIME_DIR: env.XDG_RUNTIME_DIR, XDG_CONFIG_HOME: env.XDG_CONFIG_HOME };
  const args = ['-n', '--daemonize=no', '--exit-idle-time=-1', '-L', 'module-native-protocol-unix',
    '-L', 'module-null-sink sink_name=out', '-L', 'module-sine sink=out frequency=440'];
  for (const module of modules) args.push('-L', module);
  const server = spawn('pulseaudio', args, { env: soundEnv, stdio: 'ignore' });
  process.on('exit', () => { try { server.kill('SIGKILL'); } catch {} });
  const pactl = (...words) => spawnSync('pactl', words, { env: soundEnv, encoding: 'utf8' });
  let answering = false;
  for (let i = 0; i < 100 && !answering; i++) {
    answering = pactl('info').status === 0;
    if (!answering) await new Promise((resolve) => setTimeout(resolve, 100));
  }
  assert.ok(answering, 'the private PulseAudio server did not answer');
  return { server, pactl };
}
