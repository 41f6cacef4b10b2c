// A crash while a draft is being sent: the program is killed with SIGKILL while its send job
// polls KSeF for the invoice's status, and started again on the same storage folder. The draft
// must still hold the references KSeF gave, a refresh must bring it to accepted with its UPO,
// and KSeF must have received the invoice exactly once.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, openPage, startApp, startFakeKsef } from './harness.mjs';
import { ITEMS, SELLER_NIP, TOKEN, draftFields, draftRow, logIn, loggedRequests, seededStorage, sentRow,
         waitFor } from './draft_helpers.mjs';

const NUMBER = 'FV/KILL/1';

function sqlite(storage, query) {
  return execFileSync('sqlite3', [join(storage, 'faktury.db'), query]).toString().trim();
}

test('a send killed while it polls is finished by a refresh after the restart, the invoice sent once', async () => {
  const logs = mkdtempSync(join(tmpdir(), 'tavir-fake-log-'));
  const log = join(logs, 'requests.jsonl');
  // KSeF keeps the invoice "in progress" until the test lets it decide.
  const fake = await startFakeKsef(['--nip', SELLER_NIP, '--token', TOKEN, '--log', log,
                                    '--invoice-pending-polls', '100000']);
  const storage = seededStorage([{ fields: draftFields(NUMBER), items: ITEMS }]);
  const env = { KSEF_API_URL: fake.apiUrl, KSEF_STORAGE_DIR: storage, HOME: storage };
  const browser = await launchBrowser();
  let app = await startApp(env, { storage });
  try {
    let page = await openPage(browser, app);
    page.on('dialog', (d) => d.accept());
    await logIn(page, app.url);
    await page.goto(app.url + '/faktury-robocze');
    await draftRow(page, NUMBER).locator('.draft-send').click();
    const polls = () => loggedRequests(log).filter((r) => r.endpoint === 'invoice-status').length;
    await waitFor(() => polls() >= 1, 'the job polling the invoice status');

    const killed = await app.kill();
    assert.equal(killed.signal, 'SIGKILL');
    const [status, session, invoice] = sqlite(storage,
      "SELECT ksef_send_status, ksef_session_reference, ksef_invoice_reference FROM invoices_draft").split('|');
    assert.equal(status, 'sending');
    const sent = loggedRequests(log).filter((r) => r.endpoint === 'session-send');
    assert.equal(sent.length, 1);
    assert.match(session, /-SO-/);
    assert.match(invoice, /-EE-/, 'the invoice reference was stored as soon as KSeF took the invoice');

    fake.signal('SIGUSR1');
    app = await startApp(env, { storage });
    await page.context().close();
    page = await openPage(browser, app, { acceptDownloads: true });
    const dialogs = [];
    page.on('dialog', (d) => { dialogs.push(d.message()); d.accept(); });
    await logIn(page, app.url);
    await page.goto(app.url + '/faktury-robocze');
    const row = draftRow(page, NUMBER);
    assert.equal(await row.locator('.ksef-badge').textContent(), 'W toku');
    // Not sent again: KSeF may hold it.
    await row.locator('.draft-send').click();
    await waitFor(() => dialogs.some((m) => m.includes('Faktura jest przetwarzana w KSeF. Odśwież status.')),
                  'the refusal of a second send');

    await Promise.all([page.waitForNavigation(), row.locator('.draft-refresh').click()]);
    assert.ok(dialogs.includes('Sukces'), dialogs.join(' | '));
    await page.click('#sent-tab');
    const accepted = sentRow(page, NUMBER);
    await accepted.waitFor();
    assert.equal(await accepted.locator('.ksef-badge').textContent(), 'Przyjęta');
    const ksefNumber = (await accepted.locator('.sent-ksef-number').textContent()).trim();
    assert.match(ksefNumber, new RegExp(`^${SELLER_NIP}-`));

    const [download] = await Promise.all([page.waitForEvent('download'), accepted.locator('.draft-upo').click()]);
    assert.equal(download.suggestedFilename(), 'UPO_FV_KILL_1.xml');
    assert.ok(readFileSync(await download.path(), 'utf8').includes(ksefNumber));

    assert.equal(loggedRequests(log).filter((r) => r.endpoint === 'session-send').length, 1, 'the invoice went once');
    assert.equal(sqlite(storage, "SELECT ksef_invoice_reference FROM invoices_draft"), invoice);
  } finally {
    await browser.close();
    await app.stop();
    fake.stop();
    rmSync(logs, { recursive: true, force: true });
  }
});
