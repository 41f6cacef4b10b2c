// Starts the real program on a free port with a temporary storage folder (and, when asked, the
// fake KSeF beside it), and a headless Chromium driven by playwright-core.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { chromium } from 'playwright-core';

const ROOT = resolve(new URL('../..', import.meta.url).pathname);
const BUILD = process.env.TAVIR_BUILD_DIR || join(ROOT, 'build');

// The one limit of every wait in the browser tests (a program starting, a page, a selector, a
// job's status): generous, so that a busy machine only makes the tests slower. Tests wait for
// the state they need under this limit, never for a fixed time.
export const TIMEOUT_MS = Number(process.env.TAVIR_BROWSER_TIMEOUT_MS) || 120000;

export function freePort() {
  return new Promise((resolvePort, reject) => {
    const srv = createServer();
    srv.unref();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolvePort(port));
    });
  });
}

// Waits until the child prints a line matching pattern; returns the match.
function waitForLine(child, pattern, what, timeoutMs = TIMEOUT_MS) {
  return new Promise((resolveLine, reject) => {
    let seen = '';
    const timer = setTimeout(() => reject(new Error(`${what} did not start: ${seen}`)), timeoutMs);
    const onData = (chunk) => {
      seen += chunk.toString();
      const m = seen.match(pattern);
      if (m) {
        clearTimeout(timer);
        resolveLine(m);
      }
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', (c) => { seen += c.toString(); });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`${what} exited with ${code}: ${seen}`));
    });
  });
}

// Starts the fake KSeF program; options.invoices is the path of a JSON file of invoices to serve.
export async function startFakeKsef(args = []) {
  const exe = join(BUILD, 'tests', 'fake_ksef', 'fake_ksef');
  const port = await freePort();
  const child = spawn(exe, ['--port', String(port), ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  await waitForLine(child, /listening|port/i, 'fake KSeF');
  return { url: `http://127.0.0.1:${port}`, apiUrl: `http://127.0.0.1:${port}/v2`, port, stop: () => child.kill('SIGTERM'),
           // SIGUSR1: the invoices held "in progress" by --invoice-pending-polls are decided at their next read.
           signal: (name) => child.kill(name) };
}

// Starts the fake GUS BIR and VAT whitelist program; args go to it (--companies FILE, --gus-key KEY).
// env gives the settings that point TAVIR-KSEF at them.
export async function startFakeLookup(args = []) {
  const exe = join(BUILD, 'tests', 'fake_lookup', 'fake_lookup');
  const child = spawn(exe, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  const [, gusPort, whitelistPort] = await waitForLine(child, /gus port (\d+) whitelist port (\d+)/, 'fake registries');
  const gus = `http://127.0.0.1:${gusPort}`;
  return {
    env: {
      KSEF_GUS_URL: `${gus}/prod/wsBIR/UslugaBIRzewnPubl.svc`,
      KSEF_GUS_TEST_URL: `${gus}/test/wsBIR/UslugaBIRzewnPubl.svc`,
      KSEF_WHITELIST_URL: `http://127.0.0.1:${whitelistPort}`,
    },
    stop: () => child.kill('SIGTERM'),
  };
}

function spawnProgram(storage, port, env) {
  return spawn(join(BUILD, 'TAVIR-KSEF'), [], {
    cwd: storage,
    stdio: ['ignore', 'pipe', 'pipe'],
    env: {
      ...process.env,
      KSEF_PORT: String(port),
      KSEF_STORAGE_DIR: storage,
      KSEF_OPEN_BROWSER: '0',
      KSEF_PROGRAM_ROOT: ROOT,
      HOME: storage,
      ...env,
    },
  });
}

// Starts TAVIR-KSEF with its own storage folder (or options.storage, one a killed run left)
// on a free port (or options.port); env adds or overrides settings.
export async function startApp(env = {}, options = {}) {
  const storage = options.storage || mkdtempSync(join(tmpdir(), 'tavir-browser-'));
  const port = options.port || await freePort();
  const child = spawnProgram(storage, port, env);
  let output = '';
  child.stdout.on('data', (c) => { output += c.toString(); });
  child.stderr.on('data', (c) => { output += c.toString(); });
  const [, launchUrl] = await waitForLine(child, /Adres z kluczem dostępu: (http:\/\/\S+)/, 'TAVIR-KSEF');
  const exited = new Promise((r) => child.on('exit', (code, signal) => r({ code, signal })));
  return {
    url: `http://127.0.0.1:${port}`,
    // The address with this run's launch secret, the one the program opens the browser on.
    launchUrl,
    port,
    pid: child.pid,
    storage,
    output: () => output,
    exited,
    // Ends the process as a crash would; the storage folder stays for the next start.
    async kill() {
      child.kill('SIGKILL');
      return exited;
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      const result = await exited;
      rmSync(storage, { recursive: true, force: true });
      return result;
    },
  };
}

// Runs TAVIR-KSEF for a start that ends by itself (a refused start, a second start) with
// options.storage as its storage folder; resolves to its exit code and console output.
export async function runApp(env = {}, options = {}) {
  const port = options.port || await freePort();
  const child = spawnProgram(options.storage, port, env);
  let output = '';
  child.stdout.on('data', (c) => { output += c.toString(); });
  child.stderr.on('data', (c) => { output += c.toString(); });
  // A start that hangs instead of ending is a failure, not a stuck test run.
  const timer = setTimeout(() => child.kill('SIGKILL'), TIMEOUT_MS);
  const code = await new Promise((r) => child.on('exit', (c) => r(c)));
  clearTimeout(timer);
  return { code, output };
}

// A page in a fresh browser context of its own, ready to use the running program `app` as its
// owner: it has opened the launch address, as the browser the program starts does, and stands
// on the start page. contextOptions go to browser.newContext (acceptDownloads, viewport, ...).
export async function openPage(browser, app, contextOptions = {}) {
  const page = await openStrangerPage(browser, app, contextOptions);
  const response = await page.goto(app.launchUrl);
  if (!response || response.status() !== 200 || new URL(page.url()).search !== '') {
    throw new Error(`the launch address did not open the program: ${response && response.status()} ${page.url()}`);
  }
  return page;
}

// A page in a fresh context that has not opened the launch address: another user of the
// computer, or a browser the program did not start.
export async function openStrangerPage(browser, app, contextOptions = {}) {
  const context = await browser.newContext(contextOptions);
  context.setDefaultTimeout(TIMEOUT_MS);
  context.setDefaultNavigationTimeout(TIMEOUT_MS);
  return context.newPage();
}

// Polls `condition` (a function, may be async) until it gives a true value, which it returns.
export async function waitUntil(condition, what, timeoutMs = TIMEOUT_MS) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

export async function launchBrowser() {
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM_PATH || '/usr/bin/chromium',
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
  return browser;
}
