// The catalogues and the seller's data on the issue form, against the fake GUS BIR and VAT
// whitelist: a contractor added by its NIP is picked on the form and fills the buyer, a product
// fills a row, and the seller's defaults fill a new invoice (and only a new one).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startApp, startFakeLookup, launchBrowser, openPage } from './harness.mjs';

const COMPANIES = [{
  nip: '5265877635',
  whitelist: { name: 'KOWALSKI & SYN SP. Z O.O.', regon: '001234567', krs: '0000123456',
    working_address: 'POLNA 12/3, 00-001 WARSZAWA', status_vat: 'Czynny' },
}];

async function submit(page, selector) {
  await Promise.all([page.waitForNavigation(), page.click(selector)]);
}

// A template through the API with the frame's templates token.
async function createTemplate(page, name, extraIds) {
  return page.evaluate(async ([templateName, ids]) => {
    const fields = await (await fetch('/api/invoice-template-fields')).json();
    const selected = fields.required_ids.concat(ids);
    const r = await fetch('/api/invoice-templates', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json',
                 'X-CSRF-Token': document.getElementById('stworz-szablon-button').dataset.csrf },
      body: JSON.stringify({ name: templateName, is_default: true,
                             profile: { selected_field_ids: selected, required_field_ids: [] } }),
    });
    return (await r.json()).template_id;
  }, [name, extraIds]);
}

test('a contractor by NIP lookup and a product fill the form; the seller defaults prefill a new invoice', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'tavir-companies-'));
  const companies = join(dir, 'companies.json');
  writeFileSync(companies, JSON.stringify(COMPANIES));
  const fakes = await startFakeLookup(['--companies', companies]);
  const app = await startApp(fakes.env);
  const browser = await launchBrowser();
  try {
    const page = await openPage(browser, app);
    page.on('dialog', (d) => d.accept());

    // A contractor added through the NIP lookup of the catalogue.
    await page.goto(app.url + '/katalog-kontrahentow');
    await page.fill('#contractor-nip', '526-587-76-35');
    await page.click('#contractor-lookup');
    await page.locator('#contractor-lookup-status[data-source="MF"]').waitFor();
    await page.fill('#contractor-email', 'faktury@kowalski.pl');
    await submit(page, '#contractor-save');
    await page.locator('#contractors-table td.contractor-name', { hasText: 'KOWALSKI & SYN' }).waitFor();

    // A product of the catalogue.
    await page.goto(app.url + '/katalog-towarow');
    await page.fill('#product-name', 'Konsultacja prawna');
    await page.fill('#product-price', '250,50');
    await page.selectOption('#product-vat', '8');
    await submit(page, '#product-save');

    // The seller's defaults.
    await page.goto(app.url + '/ustawienia-sprzedawcy');
    await page.fill('#seller-nip', '7740001454');
    await page.fill('#seller-name', 'Moja Firma Sp. z o.o.');
    await page.fill('#seller-address1', 'ul. Długa 5, 30-001 Kraków');
    await page.fill('#seller-issue-place', 'Kraków');
    await page.fill('#seller-bank-account', 'PL61 1090 1014 0000 0712 1981 2874');
    await submit(page, '#seller-save');
    assert.match(await page.locator('#message-area').innerText(), /Domyślne dane sprzedawcy zapisane!/);

    await createTemplate(page, 'Z kontaktami', ['chkFaP1M', 'chkFaRachunekBankowy', 'chkFaPlatnosc', 'chkBuyerEmail1',
                                                'chkBuyerKRS', 'chkFaPKWiU']);
    await page.goto(app.url + '/wystaw-fakture');
    await page.locator('#issue-page[data-ready="1"]').waitFor();
    assert.equal(await page.inputValue('#f-nip_seller'), '7740001454');
    assert.equal(await page.inputValue('#f-seller_name'), 'Moja Firma Sp. z o.o.');
    assert.equal(await page.inputValue('#f-seller_address_line1'), 'ul. Długa 5, 30-001 Kraków');
    assert.equal(await page.inputValue('#f-issue_place'), 'Kraków');
    assert.equal(await page.inputValue('#f-bank_account'), 'PL61 1090 1014 0000 0712 1981 2874');

    // The contractor picked by keyboard from the catalogue search fills the buyer.
    await page.fill('#contractor-search', 'kowal');
    await page.locator('#contractor-results .contractor-option').first().waitFor();
    assert.match(await page.locator('#contractor-results').innerText(), /KOWALSKI & SYN SP\. Z O\.O\.\s*NIP 5265877635/);
    await page.press('#contractor-search', 'ArrowDown');
    await page.keyboard.press('Enter');
    assert.equal(await page.inputValue('#f-buyer_nip'), '5265877635');
    assert.equal(await page.inputValue('#f-buyer_name'), 'KOWALSKI & SYN SP. Z O.O.');
    assert.equal(await page.inputValue('#f-buyer_address_line1'), 'POLNA 12/3, 00-001 WARSZAWA');
    assert.equal(await page.inputValue('#f-buyer_krs'), '0000123456');
    assert.equal(await page.inputValue('#f-buyer_email_1'), 'faktury@kowalski.pl');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'f-buyer_name');

    // The buyer looked up by NIP on the form itself.
    await page.fill('#f-buyer_name', '');
    await page.click('#buyer-nip-lookup');
    await page.locator('#buyer-lookup-status[data-source="MF"]').waitFor();
    assert.equal(await page.inputValue('#f-buyer_name'), 'KOWALSKI & SYN SP. Z O.O.');

    // A product picked from the catalogue fills its row.
    const name = page.locator('#items-body tr.item-row >> nth=0 >> [data-key="name"]');
    await name.fill('Konsul');
    await page.locator('#product-options option[value="Konsultacja prawna"]').waitFor({ state: 'attached' });
    await name.fill('Konsultacja prawna');
    await name.dispatchEvent('change');
    const row = page.locator('#items-body tr.item-row').first();
    assert.equal(await row.locator('[data-key="price"]').inputValue(), '250,5');
    assert.equal(await row.locator('[data-key="vat"]').inputValue(), '8');
    assert.equal(await row.locator('[data-key="unit"]').inputValue(), 'szt.');
    assert.equal(await page.locator('#total-gross').innerText(), '270,54');

    // The seller can be reloaded from the settings after a change on the form.
    await page.fill('#f-seller_name', 'Inna nazwa');
    await page.click('#seller-defaults-load');
    await page.locator('#seller-defaults-status', { hasText: 'Wczytano dane sprzedawcy.' }).waitFor();
    assert.equal(await page.inputValue('#f-seller_name'), 'Moja Firma Sp. z o.o.');
  } finally {
    await browser.close();
    await app.stop();
    fakes.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});
