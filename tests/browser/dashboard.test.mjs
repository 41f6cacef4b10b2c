// The dashboard as a user meets it: the first start asks for the KSeF data, the settings form
// refuses bad values, a valid pair is saved and logs in at the fake KSeF; the tabs list the
// stored invoices, the payment mark toggles and stays, the date sort flips and clearing the
// database empties the tabs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { startApp, startFakeKsef, launchBrowser, openPage } from './harness.mjs';

const NIP = '1234567890';
const TOKEN = '20250101-EC-ABCDEF|nip-1234567890|0123456789abcdef0123';
const ARTIFACTS = resolve(new URL('../../test-results', import.meta.url).pathname);

function daysAgo(days) {
  return new Date(Date.now() - days * 86400000).toISOString().replace(/\.\d+Z$/, 'Z');
}

function sql(app, statements) {
  execFileSync('sqlite3', [join(app.storage, 'faktury.db')], { input: statements });
}

const quote = (s) => `'${String(s).replace(/'/g, "''")}'`;

function seedMeta(app, number, subject, date, meta) {
  const json = JSON.stringify({ permanentStorageDate: date, ...meta });
  sql(app, `INSERT INTO faktury_meta (ksef_number, typ, permanent_storage_date, meta_json, nip) VALUES
    (${quote(number)}, ${quote(subject)}, ${quote(date)}, ${quote(json)}, ${quote(meta.sellerNip || '')});`);
}

function seedXml(app, number, tab, seller) {
  const xml = `<?xml version="1.0" encoding="UTF-8"?><Faktura xmlns="http://crd.gov.pl/wzor/2025/06/25/13775/">` +
    `<Podmiot1><DaneIdentyfikacyjne><NIP>1111111111</NIP><Nazwa>${seller}</Nazwa></DaneIdentyfikacyjne></Podmiot1>` +
    `<Podmiot2><DaneIdentyfikacyjne><NIP>${NIP}</NIP><Nazwa>Nasza Firma</Nazwa></DaneIdentyfikacyjne></Podmiot2>` +
    `<Fa><P_2>FV/${number}</P_2><P_13_1>100.00</P_13_1><P_14_1>23.00</P_14_1><P_15>123.00</P_15>` +
    `<FaWiersz><P_7>Usługa księgowa</P_7></FaWiersz></Fa></Faktura>`;
  sql(app, `INSERT INTO faktury (ksef_number, xml_data, typ, payment_status) VALUES (${quote(number)}, ${quote(xml)}, ${quote(tab)}, 0);`);
}

async function saveSettings(page, nip, token) {
  await page.fill('#ksef_nip', nip);
  await page.fill('#ksef_token', token);
  await Promise.all([page.waitForNavigation(), page.click('#save-ksef-settings')]);
}

const alertText = (page) => page.locator('#message-area .alert').allInnerTexts().then((t) => t.join('\n'));

test('first start, settings checks, saving and logging in to KSeF', async () => {
  const fake = await startFakeKsef(['--nip', NIP, '--token', TOKEN]);
  const app = await startApp({ KSEF_API_URL: `${fake.url}/v2` });
  const browser = await launchBrowser();
  try {
    const page = await openPage(browser, app);
    await page.goto(app.url + '/');
    assert.match(page.url(), /\/ksef-settings$/);
    assert.equal(await page.locator('.alert[data-category="warning"]').innerText(), 'Wprowadź dane do logowania KSeF');

    await saveSettings(page, '123456789', TOKEN);
    assert.match(await alertText(page), /NIP KSeF musi zawierac dokladnie 10 cyfr\./);
    await saveSettings(page, NIP, '20250101-EC-ABCDEF|nip-1234567890abcdef0123');
    assert.match(await alertText(page), /Token KSeF ma nieprawidlowy format\./);

    await saveSettings(page, NIP, TOKEN);
    assert.equal(new URL(page.url()).pathname, '/');
    assert.match(await alertText(page), /Dane KSeF zapisane! Możesz teraz zalogować się\./);
    assert.equal(await page.locator('#ksef_token').count(), 0);

    await Promise.all([page.waitForNavigation(), page.click('#login-button')]);
    assert.match(await alertText(page), /Logowanie do KSeF zakończone sukcesem!/);
    assert.equal(await page.locator('#logged-nip').innerText(), NIP);
    const status = await (await page.request.get(app.url + '/api/ksef-login-status')).json();
    assert.deepEqual(status, { success: true, logged_in: true, ksef_nip: NIP });
  } finally {
    await browser.close();
    await app.stop();
    fake.stop();
  }
});

test('tabs list stored invoices; payment mark, date sort and clearing the database', async () => {
  const app = await startApp();
  const browser = await launchBrowser();
  try {
    const page = await openPage(browser, app);
    const dialogs = [];
    page.on('dialog', (d) => { dialogs.push(d.message()); d.dismiss(); });
    await page.setViewportSize({ width: 1440, height: 1000 });
    await page.goto(app.url + '/');
    await saveSettings(page, NIP, TOKEN);

    seedMeta(app, 'SALE-1', 'Subject1', daysAgo(3), { buyerName: 'Kupiec <b>SA</b>', itemName: 'Szkolenie', amount: '1230.00' });
    seedMeta(app, 'BUY-NEW', 'Subject2', daysAgo(1), { sellerNip: '1111111111', sellerName: 'Nowy dostawca' });
    seedMeta(app, 'BUY-OLD', 'Subject2', daysAgo(20), { sellerNip: '1111111111', sellerName: 'Stary dostawca' });
    seedXml(app, 'BUY-NEW', '2', 'Biuro Rachunkowe Sp. z o.o.');

    await page.goto(app.url + '/');
    const sales = page.locator('#table-faktury-sprzedazowe tbody tr');
    assert.equal(await sales.count(), 1);
    assert.match(await sales.first().innerText(), /Kupiec <b>SA<\/b>.*Brak danych XML/s);

    await Promise.all([page.waitForNavigation(), page.click('#invoice-tabs a[data-tab="2"]')]);
    const rows = page.locator('#table-faktury-zakupowe tbody tr');
    assert.equal(await rows.count(), 2);
    assert.match(await rows.nth(0).innerText(), /Biuro Rachunkowe/);
    await page.screenshot({ path: (mkdirSync(ARTIFACTS, { recursive: true }), join(ARTIFACTS, 'dashboard.png')), fullPage: true });

    const mark = page.locator('.payment-toggle[data-ksef="BUY-NEW"]');
    assert.equal(await mark.innerText(), 'Do zapłaty');
    await mark.click();
    await page.locator('.payment-toggle[data-ksef="BUY-NEW"][data-status="1"]').waitFor();
    assert.equal((await mark.innerText()).trim(), 'Opłacona');
    await page.reload();
    assert.equal(await page.locator('.payment-toggle[data-ksef="BUY-NEW"]').getAttribute('data-status'), '1');

    const dateHeader = page.locator('#table-faktury-zakupowe th[data-col="1"]');
    assert.match(await dateHeader.innerText(), /▼/);
    await Promise.all([page.waitForNavigation(), dateHeader.click()]);
    const url = new URL(page.url());
    assert.equal(url.searchParams.get('sort_dir'), 'asc');
    assert.equal(url.searchParams.get('tab'), '2');
    assert.match(await rows.nth(0).innerText(), /Stary dostawca/);
    assert.match(await page.locator('#table-faktury-zakupowe th[data-col="1"]').innerText(), /▲/);

    // The confirmation names what goes, with the counts, before anything is deleted.
    await page.click('#clear-db-button');
    const modal = page.locator('#clear-db-modal');
    await modal.locator('#clear-db-confirm:enabled').waitFor();
    const listed = await modal.locator('#clear-db-list').innerText();
    assert.match(listed, /Faktury z KSeF: 3 \(w tym pobrane dokumenty XML: 1\)/);
    assert.match(listed, /Oznaczenia płatności „Opłacona”: 1/);
    assert.match(listed, /Zapisane dane logowania KSeF/);
    await modal.locator('button', { hasText: 'Anuluj' }).click();
    await modal.waitFor({ state: 'hidden' });
    assert.equal(await page.locator('.payment-toggle[data-ksef="BUY-NEW"]').getAttribute('data-status'), '1', 'nothing was deleted');

    await page.click('#clear-db-button');
    await modal.locator('#clear-db-confirm:enabled').waitFor();
    await Promise.all([page.waitForNavigation(), modal.locator('#clear-db-confirm').click()]);
    assert.match(page.url(), /\/ksef-settings$/);
    assert.match(await alertText(page), /Wykonano pelne czyszczenie danych/);
    await saveSettings(page, NIP, TOKEN);
    await page.goto(app.url + '/?tab=2');
    assert.equal(await page.locator('#table-faktury-zakupowe tbody tr').count(), 0);
    await page.locator('#empty-state').waitFor();
    assert.deepEqual(dialogs, [], 'no browser dialog: the confirmation is the page\'s own');
  } finally {
    await browser.close();
    await app.stop();
  }
});
