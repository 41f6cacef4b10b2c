// The catalogues and the seller data as a user meets them, against the fake GUS BIR and VAT
// whitelist: the GUS key is saved and never shown again; the seller's data is filled from its
// NIP, refused with a bad bank account and kept once saved; a contractor is filled by its NIP,
// added, edited, found and deleted; a product is added with a decimal-comma price.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startApp, startFakeLookup, launchBrowser, openPage } from './harness.mjs';

const GUS_KEY = 'BrowserTestKey000001';
const COMPANIES = [
  {
    nip: '5265877635',
    gus: { regon: '001234567', name: 'Kowalski & Syn Sp. z o.o.', street: 'ul. Polna', number: '12', flat: '3',
      postal_code: '00-001', town: 'Warszawa' },
    whitelist: { name: 'KOWALSKI I SYN SP. Z O.O.', regon: '001234567', krs: '0000123456',
      working_address: 'POLNA 12/3, 00-001 WARSZAWA', status_vat: 'Czynny' },
  },
  {
    nip: '7740001454',
    gus: { regon: '610188201', name: 'Moja Firma Sp. z o.o.', street: 'ul. Długa', number: '5', postal_code: '30-001',
      town: 'Kraków' },
  },
];

const alertText = (page) => page.locator('#message-area .alert').allInnerTexts().then((t) => t.join('\n'));

// Waits for the answer's document, not for its fonts and styles to load as well: the first
// browser of a fresh machine was seen to hold back the load event for minutes.
async function submit(page, selector) {
  await Promise.all([page.waitForNavigation({ waitUntil: 'domcontentloaded' }), page.click(selector)]);
}

test('GUS key, seller data, contractor by NIP lookup and a product with a decimal comma', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'tavir-companies-'));
  const companies = join(dir, 'companies.json');
  writeFileSync(companies, JSON.stringify(COMPANIES));
  const fakes = await startFakeLookup(['--companies', companies, '--gus-key', GUS_KEY]);
  const app = await startApp(fakes.env);
  const browser = await launchBrowser();
  try {
    const page = await openPage(browser, app);
    page.on('dialog', (d) => d.accept());

    // The GUS key: saved, then never sent back to the page.
    await page.goto(app.url + '/ustawienia-sprzedawcy');
    assert.match(await page.locator('#gus-key-state').innerText(), /Brak zapisanego klucza/);
    await page.fill('#gus-api-key', GUS_KEY);
    await page.check('#gus-env-production');
    await submit(page, '#gus-save');
    assert.match(await alertText(page), /Ustawienia GUS zapisane\./);
    assert.equal(await page.inputValue('#gus-api-key'), '');
    assert.equal(await page.getAttribute('#gus-api-key', 'type'), 'password');
    assert.match(await page.locator('#gus-key-state').innerText(), /Klucz jest zapisany/);
    assert.ok(!(await page.content()).includes(GUS_KEY));

    // The seller's data from its NIP; a bad bank account is refused, a good one kept.
    await page.fill('#seller-nip', '7740001454');
    await page.click('#seller-lookup');
    await page.locator('#seller-lookup-status[data-source="GUS"]').waitFor();
    assert.equal(await page.inputValue('#seller-name'), 'Moja Firma Sp. z o.o.');
    assert.equal(await page.inputValue('#seller-address1'), 'ul. Długa 5, 30-001 Kraków');
    assert.equal(await page.inputValue('#seller-regon'), '610188201');
    await page.fill('#seller-bank-account', 'PL62 1090 1014 0000 0712 1981 2874');
    await submit(page, '#seller-save');
    assert.match(await alertText(page), /cyfry kontrolne się nie zgadzają/);
    await page.fill('#seller-nip', '7740001454');
    await page.fill('#seller-name', 'Moja Firma Sp. z o.o.');
    await page.fill('#seller-issue-place', 'Kraków');
    await page.fill('#seller-bank-account', 'PL61 1090 1014 0000 0712 1981 2874');
    await submit(page, '#seller-save');
    assert.match(await alertText(page), /Domyślne dane sprzedawcy zapisane!/);
    await page.reload();
    assert.equal(await page.inputValue('#seller-nip'), '7740001454');
    assert.equal(await page.inputValue('#seller-name'), 'Moja Firma Sp. z o.o.');
    assert.equal(await page.inputValue('#seller-issue-place'), 'Kraków');
    assert.equal(await page.inputValue('#seller-bank-account'), 'PL61 1090 1014 0000 0712 1981 2874');
    assert.equal(await page.inputValue('#gus-api-key'), '');

    // A contractor filled by its NIP from GUS and the whitelist.
    await page.goto(app.url + '/katalog-kontrahentow');
    await page.fill('#contractor-nip', '526-587-76-35');
    await page.click('#contractor-lookup');
    await page.locator('#contractor-lookup-status[data-source="GUS+MF"]').waitFor();
    assert.match(await page.locator('#contractor-lookup-status').innerText(), /status VAT: Czynny/);
    assert.equal(await page.inputValue('#contractor-name'), 'Kowalski & Syn Sp. z o.o.');
    assert.equal(await page.inputValue('#contractor-krs'), '0000123456');
    assert.equal(await page.inputValue('#contractor-address1'), 'ul. Polna 12/3, 00-001 Warszawa');
    await submit(page, '#contractor-save');
    assert.match(await alertText(page), /Kontrahent "Kowalski & Syn Sp\. z o\.o\." został dodany!/);
    const rows = page.locator('#contractors-table tbody tr');
    assert.equal(await rows.count(), 1);
    assert.equal(await rows.first().locator('.contractor-nip').innerText(), '5265877635');

    // A wrong NIP is refused before any lookup; a consumer without a NIP is kept.
    await page.fill('#contractor-nip', '5265877636');
    await page.click('#contractor-lookup');
    await page.locator('#contractor-lookup-status.text-danger').waitFor();
    assert.equal(await page.locator('#contractor-lookup-status').innerText(), 'Nieprawidłowy NIP: błędna cyfra kontrolna.');
    await page.fill('#contractor-nip', '');
    await page.fill('#contractor-name', 'Anna Nowak <konsument>');
    await submit(page, '#contractor-save');
    assert.equal(await rows.count(), 2);
    assert.ok(await page.locator('#contractors-table td.contractor-name', { hasText: 'Anna Nowak <konsument>' }).count());

    // Edit: the form is filled from the row and the change is kept.
    const kowalski = page.locator('#contractors-table tbody tr', { hasText: 'Kowalski' });
    await kowalski.locator('.catalog-edit').click();
    assert.equal(await page.locator('#contractor-form-title').innerText(), 'Edycja kontrahenta');
    assert.equal(await page.inputValue('#contractor-nip'), '5265877635');
    await page.fill('#contractor-email', 'faktury@kowalski.pl');
    await submit(page, '#contractor-save');
    assert.match(await alertText(page), /został zaktualizowany!/);
    assert.match(await kowalski.innerText(), /faktury@kowalski\.pl/);
    assert.equal(await rows.count(), 2);

    // Search, then delete.
    await page.fill('#contractor-search', 'KOWAL');
    await submit(page, '#contractor-search-form button[type="submit"]');
    assert.equal(await rows.count(), 1);
    await Promise.all([page.waitForNavigation(), kowalski.locator('.catalog-delete').click()]);
    await page.locator('#message-area .alert[data-category="success"]').waitFor();
    assert.match(await alertText(page), /Kontrahent "Kowalski & Syn Sp\. z o\.o\." został usunięty/);
    assert.equal(await page.locator('#contractors-empty').count(), 1);
    await page.click('#contractor-search-reset');
    await page.locator('#contractors-table').waitFor();
    assert.equal(await rows.count(), 1);

    // A product priced with a decimal comma.
    await page.goto(app.url + '/katalog-towarow');
    await page.fill('#product-name', 'Konsultacja');
    await page.fill('#product-price', '12,50');
    await page.selectOption('#product-vat', '8');
    await submit(page, '#product-save');
    assert.match(await alertText(page), /Towar\/usługa "Konsultacja" został dodany!/);
    const product = page.locator('#products-table tbody tr', { hasText: 'Konsultacja' });
    assert.equal(await product.locator('.product-price').innerText(), '12,50');
    assert.equal(await product.locator('.product-vat').innerText(), '8');
    assert.equal(await product.locator('td').nth(1).innerText(), 'szt.');
    await product.locator('.catalog-edit').click();
    assert.equal(await page.inputValue('#product-price'), '12,5');
    const api = await (await page.request.get(app.url + '/api/products?q=konsul')).json();
    assert.equal(api.products[0].price_net, 12.5);
    const contractors = await (await page.request.get(app.url + '/api/contractors')).json();
    assert.deepEqual(contractors.contractors.map((c) => c.name), ['Anna Nowak <konsument>']);
  } finally {
    await browser.close();
    await app.stop();
    fakes.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});
