// "Zamknij program" as a user meets it: without the token the program refuses and runs on; with
// it the page says the program closed and the program ends leaving only the encrypted database.
// While a synchronisation runs the program refuses to close, the page shows why and stays usable,
// and when the user chooses to wait the program closes once the synchronisation has ended.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, rmSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startApp, startFakeKsef, launchBrowser, openPage } from './harness.mjs';
import { NIP, TOKEN, clickInMore, saveSettingsAndLogIn } from './sync_helpers.mjs';

const RATE_LIMIT_SECONDS = 8;  // how long the synchronisation waits, and so how long it runs

function assertEncryptedOnly(storage) {
  assert.equal(existsSync(join(storage, 'faktury.db')), false, 'no plain database file');
  assert.equal(existsSync(join(storage, 'faktury.db.enc')), true, 'the encrypted database file');
}

// The page's dialogs answered in turn: true accepts, false dismisses; the texts are kept.
function answerDialogs(page, answers) {
  const seen = [];
  page.on('dialog', async (dialog) => {
    seen.push(dialog.message());
    if (answers.shift()) await dialog.accept();
    else await dialog.dismiss();
  });
  return seen;
}

test('the shutdown button ends the program only with its token and leaves the database encrypted', async () => {
  const app = await startApp();
  const browser = await launchBrowser();
  try {
    const page = await openPage(browser, app);
    await page.goto(app.url + '/ksef-settings');
    const statuses = await page.evaluate(async () => [
      (await fetch('/shutdown', { method: 'POST' })).status,
      (await fetch('/shutdown', { method: 'POST', headers: { 'X-CSRF-Token': 'not-the-token' } })).status,
    ]);
    assert.deepEqual(statuses, [403, 403]);
    assert.equal((await page.reload()).status(), 200, 'the program runs on');

    const dialogs = answerDialogs(page, [true]);
    await page.click('#shutdown-button');
    await page.locator('#program-ended').waitFor();
    assert.equal(await page.locator('#program-ended h1').innerText(), 'Program został zamknięty.');
    assert.deepEqual(dialogs, ['Zamknąć program? Baza zostanie zaszyfrowana.']);
    const result = await app.exited;
    assert.equal(result.code, 0);
    assertEncryptedOnly(app.storage);
  } finally {
    await browser.close();
    await app.stop();
  }
});

test('a running synchronisation refuses the shutdown, and a shutdown that waits ends after it', async () => {
  const logs = mkdtempSync(join(tmpdir(), 'tavir-shutdown-'));
  const requestLog = join(logs, 'requests.jsonl');
  const fake = await startFakeKsef(['--nip', NIP, '--token', TOKEN, '--log', requestLog,
    '--script-429', `metadata:1:${RATE_LIMIT_SECONDS}`]);
  const app = await startApp({ KSEF_API_URL: fake.apiUrl });
  const browser = await launchBrowser();
  try {
    const page = await openPage(browser, app);
    await saveSettingsAndLogIn(page, app.url);
    await clickInMore(page, '#sync-button');
    await page.locator('#sync-countdown:not(.d-none)').waitFor();  // the job waits out KSeF's limit

    // First the user does not want to wait: the error stays on the page, which goes on working.
    const dialogs = answerDialogs(page, [true, false, true, true]);
    await page.click('#shutdown-button');
    const error = page.locator('#message-area .alert-danger .alert-text');
    await error.waitFor();
    assert.match(await error.innerText(), /^Nie można teraz zamknąć programu: trwa synchronizacja faktur z KSeF\./);
    assert.match(dialogs[1], /Zamknąć program po zakończeniu tych zadań\?$/);
    assert.equal(await page.locator('#shutdown-button').isEnabled(), true);
    assert.equal(await page.locator('#program-ended').count(), 0);
    const alive = await page.evaluate(async () => (await fetch('/api/ksef-rate-limit-status')).status);
    assert.equal(alive, 200);

    // Then the user waits: the program closes once the synchronisation has ended.
    await page.click('#shutdown-button');
    await page.locator('#message-area .alert-info', { hasText: 'Czekam na zakończenie zadań: synchronizacja faktur z KSeF' })
      .waitFor();
    await page.locator('#program-ended').waitFor();
    assert.equal(await page.locator('#program-ended h1').innerText(), 'Program został zamknięty.');
    const result = await app.exited;
    assert.equal(result.code, 0);
    assertEncryptedOnly(app.storage);
    const metadataCalls = readFileSync(requestLog, 'utf8').split('\n').filter(Boolean)
      .map((line) => JSON.parse(line)).filter((r) => r.endpoint === 'metadata');
    assert.ok(metadataCalls.length >= 2, 'the synchronisation went on after the limit before the program ended');
  } finally {
    await browser.close();
    await app.stop();
    fake.stop();
    rmSync(logs, { recursive: true, force: true });
  }
});
