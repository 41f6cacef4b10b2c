// The draft list in the browser: an invoice issued on the issue page is listed, sent to KSeF,
// shows "W toku" while KSeF works on it and "Przyjęta" once KSeF accepted it, under "Wysłane do
// KSeF" with its UPO; a draft KSeF rejects shows its badge and KSeF's reason; the XML preview
// and deleting a draft, and what the page says when the program answers without its JSON.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { launchBrowser, openPage, startApp, startFakeKsef } from './harness.mjs';
import { ITEMS, SELLER_NIP, TOKEN, draftFields, draftRow, issueInvoice, logIn, makeTemplate, seededStorage, sentRow,
         waitFor } from './draft_helpers.mjs';

// Saved before this version of the issue page checked dates: KSeF refuses an invoice issued
// later than the day it takes it.
const LATE = 'FV/STARY/1';

test('an issued invoice is sent, accepted and kept with its UPO; a rejected one shows why', async () => {
  const fake = await startFakeKsef(['--nip', SELLER_NIP, '--token', TOKEN, '--invoice-pending-polls', '100000']);
  const storage = seededStorage([{ fields: draftFields(LATE, { issue_date: '2049-12-31' }), items: ITEMS }]);
  const app = await startApp({ KSEF_API_URL: fake.apiUrl, KSEF_STORAGE_DIR: storage, HOME: storage }, { storage });
  const browser = await launchBrowser();
  try {
    const page = await openPage(browser, app, { acceptDownloads: true });
    const dialogs = [];
    page.on('dialog', (d) => { dialogs.push(d.message()); d.accept(); });

    await makeTemplate(page, app.url);
    const number = await issueInvoice(page, app.url, 'Nowak <Handel> & Syn');
    const row = draftRow(page, number);
    assert.equal(await row.locator('.ksef-badge').textContent(), 'Nie wysłano');
    assert.equal(await row.locator('td').nth(3).textContent(), 'Nowak <Handel> & Syn');
    assert.equal(await row.locator('td').nth(6).textContent(), '369,00\u00a0zł');

    // Without a KSeF login the send stops at once.
    await row.locator('.draft-send').click();
    await waitFor(() => dialogs.length > 0, 'the alert');
    assert.equal(dialogs[0], 'Nie jesteś zalogowany do KSeF.\nPrzejdź do panelu głównego i zaloguj się przed wysyłką faktury.');

    await logIn(page, app.url);
    await page.click('#link-drafts');
    await page.waitForURL('**/faktury-robocze');

    // The XML preview shows the document, escaped, as text.
    await row.locator('.draft-xml-preview').click();
    const preview = page.locator('#xml-preview-text');
    await preview.waitFor();
    assert.ok((await preview.textContent()).includes(`<tns:P_2>${number}</tns:P_2>`));
    assert.ok((await preview.textContent()).includes('Nowak &lt;Handel&gt; &amp; Syn'));
    await page.locator('#xml-preview-modal .modal-footer button').click();
    await page.locator('#xml-preview-modal').waitFor({ state: 'hidden' });

    dialogs.length = 0;
    await Promise.all([page.waitForNavigation(), row.locator('.draft-send').click()]);
    assert.deepEqual(dialogs, [`Wysłać tę fakturę do KSeF?\n(Sesja aktywna dla NIP: ${SELLER_NIP})`,
                               'Wysyłka uruchomiona. Za chwilę odświeżymy listę.']);
    assert.equal(await row.locator('.ksef-badge').textContent(), 'W toku');
    assert.ok(await row.locator('.draft-edit').isDisabled());

    // KSeF decides; the page follows the job and reloads once it has ended.
    fake.signal('SIGUSR1');
    await row.waitFor({ state: 'detached', timeout: 30000 });
    await page.click('#sent-tab');
    const sent = sentRow(page, number);
    await sent.waitFor({ state: 'visible' });
    assert.equal(await sent.locator('.ksef-badge').textContent(), 'Przyjęta');
    const ksefNumber = (await sent.locator('.sent-ksef-number').textContent()).trim();
    assert.match(ksefNumber, new RegExp(`^${SELLER_NIP}-\\d{8}-[0-9A-F]{12}-[0-9A-F]{2}$`));
    assert.match(await sent.locator('.sent-at').textContent(), /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}$/);
    const fileName = number.replace(/[^A-Za-z0-9._-]/g, '_');
    const [upo] = await Promise.all([page.waitForEvent('download'), sent.locator('.draft-upo').click()]);
    assert.equal(upo.suggestedFilename(), `UPO_${fileName}.xml`);
    assert.ok(readFileSync(await upo.path(), 'utf8').includes(ksefNumber));
    const [xml] = await Promise.all([page.waitForEvent('download'), sent.locator('.draft-xml-download').click()]);
    assert.equal(xml.suggestedFilename(), `FA3_${fileName}.xml`);

    // The late invoice is rejected with KSeF's reason, and may then be deleted.
    await page.click('#drafts-tab');
    await Promise.all([page.waitForNavigation(), draftRow(page, LATE).locator('.draft-send').click()]);
    const late = draftRow(page, LATE);
    await late.locator('.ksef-badge', { hasText: 'Odrzucona' }).waitFor({ timeout: 30000 });
    assert.match(await late.locator('.badge-note').textContent(), /^Błąd weryfikacji semantyki dokumentu faktury/);
    assert.ok(await late.locator('.draft-edit').isEnabled(), 'a rejected draft may be corrected');

    dialogs.length = 0;
    await Promise.all([page.waitForNavigation(), late.locator('.draft-delete').click()]);
    assert.deepEqual(dialogs, ['Czy na pewno chcesz usunąć tę fakturę roboczą?\n\nTej operacji nie można cofnąć!',
                               'Faktura została usunięta']);
    assert.equal(await late.count(), 0);
    assert.equal(await page.locator('#drafts-empty').count(), 1);
  } finally {
    await browser.close();
    await app.stop();
    fake.stop();
  }
});

test('a delete or an XML preview the program answers without JSON says what failed, in Polish', async () => {
  const storage = seededStorage([{ fields: draftFields('FV/BLAD/1'), items: ITEMS }]);
  const app = await startApp({ KSEF_STORAGE_DIR: storage, HOME: storage }, { storage });
  const browser = await launchBrowser();
  try {
    const page = await openPage(browser, app);
    const dialogs = [];
    page.on('dialog', (d) => { dialogs.push(d.message()); d.accept(); });
    // What a failing program answers: a page instead of its JSON, or JSON without a message.
    await page.route('**/api/draft-invoice/*', (route) => route.fulfill({ status: 502, contentType: 'text/html', body: '<h1>Bad Gateway</h1>' }));
    await page.route('**/api/draft-invoice/*/xml', (route) => route.fulfill({ status: 500, contentType: 'application/json', body: '{}' }));
    await page.goto(app.url + '/faktury-robocze');
    const row = draftRow(page, 'FV/BLAD/1');

    await row.locator('.draft-delete').click();
    await waitFor(() => dialogs.length === 2, 'the confirmation and the alert');
    assert.equal(dialogs[1], 'Błąd: Nie udało się usunąć faktury.');
    assert.equal(await row.count(), 1);

    await row.locator('.draft-xml-preview').click();
    await page.locator('#xml-preview-body .alert-danger', { hasText: 'Nie udało się przygotować podglądu XML.' }).waitFor();
  } finally {
    await browser.close();
    await app.stop();
  }
});
