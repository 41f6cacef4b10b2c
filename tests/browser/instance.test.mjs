// The program's process as a user and another account see it: one program per storage folder
// (a second start opens the running one), a port held by another program, the files of a first
// start readable by their user alone, and the browser started without the program's blocked
// signals.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { freePort, launchBrowser, openPage, runApp, startApp } from './harness.mjs';

// A stand-in for xdg-open that writes down the address, the blocked signals and the umask it
// was started with.
function fakeBrowser() {
  const bin = mkdtempSync(join(tmpdir(), 'tavir-fake-browser-'));
  const record = join(bin, 'opened');
  writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh
grep SigBlk /proc/self/status > "${record}.signals"
umask > "${record}.umask"
echo "$1" >> "${record}"
`);
  chmodSync(join(bin, 'xdg-open'), 0o755);
  return {
    env: { PATH: `${bin}:${process.env.PATH}`, KSEF_OPEN_BROWSER: '1' },
    async opened() {
      // Waits for the program's browser start, which runs on a thread of its own.
      for (let i = 0; i < 600 && !existsSync(record); i++) await new Promise((r) => setTimeout(r, 50));
      return existsSync(record) ? readFileSync(record, 'utf8').trim().split('\n') : [];
    },
    signals: () => readFileSync(`${record}.signals`, 'utf8').trim(),
    umask: () => readFileSync(`${record}.umask`, 'utf8').trim(),
    remove: () => rmSync(bin, { recursive: true, force: true }),
  };
}

// Name, size and modification time of every file of the folder.
function snapshot(folder) {
  return readdirSync(folder).sort().map((name) => {
    const st = statSync(join(folder, name));
    return `${name} ${st.size} ${st.mtimeMs}`;
  });
}

// The owner's start page, shown and closed again (the program opens its database for it).
async function showStartPage(app) {
  const browser = await launchBrowser();
  try {
    const page = await openPage(browser, app);
    await page.locator('nav .navbar-brand').waitFor();
  } finally {
    await browser.close();
  }
}

test('a first start makes the storage folder and every file in it its user\'s alone', async () => {
  const base = mkdtempSync(join(tmpdir(), 'tavir-perms-'));
  const storage = join(base, 'dane');
  const app = await startApp({ KSEF_STORAGE_DIR: storage }, { storage: base });
  await showStartPage(app);
  const check = () => {
    assert.equal(statSync(storage).mode & 0o777, 0o700);
    for (const name of readdirSync(storage)) {
      assert.equal(statSync(join(storage, name)).mode & 0o777, 0o600, name);
    }
  };
  assert.ok(existsSync(join(storage, 'faktury.db')));
  check();
  process.kill(app.pid, 'SIGTERM');
  assert.equal((await app.exited).code, 0);
  assert.ok(existsSync(join(storage, 'faktury.db.enc')));
  check();
  rmSync(base, { recursive: true, force: true });
  await app.stop();
});

test('a second start opens the browser on the running program and ends touching nothing', async () => {
  const storage = mkdtempSync(join(tmpdir(), 'tavir-second-'));
  // Leftovers of exits that were stopped halfway: the first start removes them.
  writeFileSync(join(storage, '.faktury.db.enc.tmp-AbC123'), 'half an encryption');
  writeFileSync(join(storage, '.faktury.db.tmp-XyZ789'), 'half a decryption');
  const firstBrowser = fakeBrowser();
  const first = await startApp(firstBrowser.env, { storage });
  const secondBrowser = fakeBrowser();
  try {
    // The first start's own browser: the launch address, no blocked signal, the user's umask.
    assert.deepEqual(await firstBrowser.opened(), [first.launchUrl]);
    assert.match(firstBrowser.signals(), /^SigBlk:\s+0+$/);
    assert.equal(firstBrowser.umask(), process.umask().toString(8).padStart(4, '0'));
    assert.deepEqual(readdirSync(storage).filter((n) => n.includes('.tmp-')), []);

    const before = snapshot(storage);
    const second = await runApp(secondBrowser.env, { storage });
    assert.equal(second.code, 0, second.output);
    assert.match(second.output, /TAVIR-KSEF już działa/);
    assert.ok(second.output.includes(`Adres z kluczem dostępu: ${first.launchUrl}`), second.output);
    assert.doesNotMatch(second.output, /Aplikacja uruchomiona/);
    assert.deepEqual(await secondBrowser.opened(), [first.launchUrl]);
    assert.match(secondBrowser.signals(), /^SigBlk:\s+0+$/);
    assert.deepEqual(snapshot(storage), before);

    await showStartPage(first);  // the first program still serves its database
  } finally {
    firstBrowser.remove();
    secondBrowser.remove();
    await first.stop();
  }
});

test('a port another program listens on stops the start before the database is touched', async () => {
  const storage = mkdtempSync(join(tmpdir(), 'tavir-port-'));
  // An encrypted database from an earlier run.
  const earlier = await startApp({}, { storage });
  process.kill(earlier.pid, 'SIGTERM');
  await earlier.exited;
  const encrypted = readFileSync(join(storage, 'faktury.db.enc'));

  const port = await freePort();
  const other = createServer().listen(port, '127.0.0.1');
  await new Promise((r) => other.on('listening', r));
  try {
    const run = await runApp({}, { storage, port });
    assert.equal(run.code, 1, run.output);
    assert.match(run.output, new RegExp(`Port ${port} na 127\\.0\\.0\\.1 jest zajety przez inny program`));
    assert.doesNotMatch(run.output, /Aplikacja uruchomiona/);
    assert.equal(existsSync(join(storage, 'faktury.db')), false);
    assert.deepEqual(readFileSync(join(storage, 'faktury.db.enc')), encrypted);
  } finally {
    other.close();
    rmSync(storage, { recursive: true, force: true });
  }
});
