// The one-click update as a user meets it: a local release server announces 1.0.56, the program
// prints the notice at start and the dashboard shows it; "Zaktualizuj" downloads and verifies
// the package and starts a copy of the updater, which here is a stand-in that records how it was
// started, waits for the program to end and looks at what the program left behind.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { chmodSync, existsSync, mkdtempSync, mkdirSync, readFileSync, readdirSync, rmSync, symlinkSync,
  writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { startApp, launchBrowser, openPage, waitUntil } from './harness.mjs';
import { NIP, TOKEN } from './sync_helpers.mjs';

const ROOT = resolve(new URL('../..', import.meta.url).pathname);
const PACKAGE_PATH = '/pkg/TAVIR-KSEF-1.0.56.msi';

// Serves the manifest and the package, the package in pieces (chunked transfer). The first
// manifest request (the program's check at start) is answered only after releaseFirst().
async function startReleaseServer(pkg) {
  let port = 0;
  let releaseFirst;
  const firstReleased = new Promise((r) => { releaseFirst = r; });
  let manifests = 0;
  const server = createServer(async (req, res) => {
    if (req.url === '/releases/latest.json') {
      if (++manifests === 1) await firstReleased;
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify({ latest_version: '1.0.56', download_url: `http://127.0.0.1:${port}${PACKAGE_PATH}`,
        sha256: createHash('sha256').update(pkg).digest('hex').toUpperCase(), changelog: 'Poprawki.' }));
    } else if (req.url === PACKAGE_PATH) {
      res.writeHead(200, { 'Content-Type': 'application/x-msi' });
      if (req.method === 'HEAD') return res.end();
      for (let at = 0; at < pkg.length; at += 200000) res.write(pkg.subarray(at, at + 200000));
      res.end();
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  port = server.address().port;
  return { url: `http://127.0.0.1:${port}`, releaseFirst, close: () => { releaseFirst(); return new Promise((r) => server.close(r)); } };
}

// A program root of its own: the real templates and static files, and the stand-in updater.
function installFolder(folder) {
  const install = join(folder, 'TAVIR KSEF');
  mkdirSync(install, { recursive: true });
  for (const name of ['templates', 'static', 'schemas']) symlinkSync(join(ROOT, name), join(install, name));
  writeFileSync(join(install, 'launcher.ps1'), '');
  const updater = join(install, 'TAVIR-Updater.exe');
  writeFileSync(updater, `#!/bin/sh
out="$FAKE_UPDATER_RECORD"
pid=""; prev=""
for a in "$@"; do [ "$prev" = "--pid" ] && pid="$a"; prev="$a"; done
{ echo "program:$0"; for a in "$@"; do echo "arg:$a"; done
  echo "cwd:$(pwd)"; echo "sid:$(cut -d' ' -f6 /proc/$$/stat)"; } > "$out.tmp"
i=0
while kill -0 "$pid" 2>/dev/null && [ $i -lt 1200 ]; do i=$((i+1)); sleep 0.05; done
kill -0 "$pid" 2>/dev/null && echo "app:running" >> "$out.tmp" || echo "app:ended" >> "$out.tmp"
[ -e "$FAKE_UPDATER_STORAGE/faktury.db" ] && echo "plain:present" >> "$out.tmp"
[ -e "$FAKE_UPDATER_STORAGE/faktury.db.enc" ] && echo "encrypted:present" >> "$out.tmp"
mv "$out.tmp" "$out"
`);
  chmodSync(updater, 0o755);
  return install;
}

test('the update button hands over to the updater, which outlives the program that leaves its database encrypted', async () => {
  const folder = mkdtempSync(join(tmpdir(), 'tavir-update-'));
  const temp = join(folder, 'tmp');
  mkdirSync(temp);
  const install = installFolder(folder);
  const record = join(folder, 'updater-record');
  const pkg = randomBytes(3 * 1048576 + 12345);
  const release = await startReleaseServer(pkg);
  const storage = mkdtempSync(join(tmpdir(), 'tavir-update-storage-'));
  const app = await startApp({ KSEF_PROGRAM_ROOT: install, KSEF_UPDATE_URL: release.url, TMPDIR: temp,
    FAKE_UPDATER_RECORD: record, FAKE_UPDATER_STORAGE: storage }, { storage });
  const browser = await launchBrowser();
  try {
    const page = await openPage(browser, app);
    await page.goto(app.url + '/ksef-settings');
    await page.fill('#ksef_nip', NIP);
    await page.fill('#ksef_token', TOKEN);
    // Saving leads to the dashboard while the check at start still waits for the release server:
    // the page comes at once, and its script asks for the answer and shows the notice.
    const [dashboard] = await Promise.all([page.waitForNavigation(), page.click('#save-ksef-settings')]);
    assert.equal(new URL(dashboard.url()).pathname, '/');
    assert.match(await dashboard.text(), /id="update-notice" hidden data-pending="1"/);
    const notice = page.locator('#update-alert');
    await notice.waitFor();
    assert.match(await notice.innerText(), /Dostępna jest nowa wersja 1\.0\.56 \(zainstalowana: 1\.0\.55\)/);
    release.releaseFirst();
    await waitUntil(() => /Dostępna jest nowa wersja: 1\.0\.56/.test(app.output()), 'the notice at start');
    assert.match(app.output(), new RegExp(`\\n={60}\\nDostępna jest nowa wersja: 1\\.0\\.56\\nPobierz z: ${release.url}${PACKAGE_PATH}\\n={60}\\n`));

    page.on('dialog', (dialog) => dialog.accept());
    await page.click('#start-update');
    await page.locator('#program-ended').waitFor();
    assert.equal(await page.locator('#program-ended h1').innerText(),
      'Aktualizacja uruchomiona. Aplikacja zostanie zamknieta i zaktualizowana automatycznie.');
    const result = await app.exited;
    assert.equal(result.code, 0);
    assert.equal(existsSync(join(storage, 'faktury.db')), false);
    assert.equal(existsSync(join(storage, 'faktury.db.enc')), true);

    await waitUntil(() => existsSync(record), 'the updater\'s record');
    const lines = readFileSync(record, 'utf8').trim().split('\n');
    const packageFile = join(temp, 'TAVIR-KSEF-updates', 'TAVIR-KSEF-1.0.56.msi');
    assert.match(lines[0], new RegExp(`^program:${temp}/TAVIR-KSEF-updater-runs/TAVIR-Updater-[0-9a-f]{32}\\.exe$`));
    assert.deepEqual(lines.slice(1, 11), [`arg:--package`, `arg:${packageFile}`, 'arg:--install-dir', `arg:${install}`,
      'arg:--app-exe-name', 'arg:TAVIR-KSEF.exe', 'arg:--pid', `arg:${app.pid}`, 'arg:--launcher', `arg:${install}/launcher.ps1`]);
    assert.equal(lines[11], `cwd:${install}`);
    const ownSession = readFileSync('/proc/self/stat', 'utf8').split(' ')[5];
    assert.notEqual(lines[12], `sid:${ownSession}`, 'the updater runs in a session of its own');
    assert.deepEqual(lines.slice(13), ['app:ended', 'encrypted:present']);
    assert.ok(readFileSync(packageFile).equals(pkg), 'the verified package is the one served');
    assert.deepEqual(readdirSync(join(temp, 'TAVIR-KSEF-updates')), ['TAVIR-KSEF-1.0.56.msi']);
    assert.match(readFileSync(join(temp, 'TAVIR-updater.log'), 'utf8'), /\| version \| Aktualizacja pobrana i zweryfikowana: /);
  } finally {
    await browser.close();
    await app.stop();
    await release.close();
    rmSync(folder, { recursive: true, force: true });
  }
});
