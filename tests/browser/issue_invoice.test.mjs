// Issuing an invoice as an accountant does it: a template made in the editor, the parties and
// three rows (23 %, zw, 0 WDT) typed with the keyboard, the live row and document totals, the
// save of a schema-valid draft, the draft opened again and changed, and a bad row that is shown
// beside itself and saves nothing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startApp, launchBrowser, openPage } from './harness.mjs';

const text = (page, selector) => page.locator(selector).innerText();

// The answers of the saves of the issue form, read on their way to the page (which may leave for
// the draft list at once): nextSave(page) is the answer of the next save.
const waiting = new WeakMap();
async function watchSaves(page) {
  await page.route('**/wystaw-fakture', async (route) => {
    if (route.request().method() !== 'POST') return route.fallback();
    const response = await route.fetch();
    const body = await response.json();
    await route.fulfill({ response, json: body });
    const resolve = waiting.get(page);
    waiting.delete(page);
    if (resolve) resolve({ json: async () => body });
  });
}
function nextSave(page) {
  return new Promise((resolve) => waiting.set(page, resolve));
}

async function typeRow(page, index, values) {
  const row = page.locator('#items-body tr.item-row').nth(index);
  await row.locator('[data-key="name"]').fill(values.name);
  await row.locator('[data-key="quantity"]').fill(values.quantity);
  await row.locator('[data-key="price"]').fill(values.price);
  await row.locator('[data-key="vat"]').selectOption(values.vat);
  return row;
}

test('a template, three rows with live totals, a saved draft edited again, a bad row refused', async () => {
  const app = await startApp();
  const browser = await launchBrowser();
  try {
    const page = await openPage(browser, app);
    page.on('dialog', (d) => d.accept());
    await watchSaves(page);

    // Without a template the form cannot open; the editor in the frame makes one.
    await page.goto(app.url + '/wystaw-fakture');
    await page.locator('#no-templates h2', { hasText: 'Brak aktywnych szablonow faktur' }).waitFor();
    await page.click('#stworz-szablon-button');
    await page.locator('#template-editor .template-field[data-id="chkNIP"]').waitFor();
    assert.ok(await page.locator('#tpl-show-chkNIP').isChecked());
    assert.ok(await page.locator('#tpl-show-chkNIP').isDisabled(), 'mandatory fields stay on');
    await page.fill('#template-name', 'Usługi krajowe');
    await page.check('#tpl-show-chkFaTerminPlatnosci');
    await page.check('#tpl-required-chkFaP1M');
    assert.ok(await page.locator('#tpl-show-chkFaP1M').isChecked(), 'a required field is shown');
    await page.check('#tpl-show-chkFaP19');
    assert.ok(await page.locator('#tpl-show-chkFaAdnotacje').isChecked(), 'a child brings its parent');
    await page.uncheck('#tpl-show-chkFaP19');
    await page.check('#template-default');
    await page.click('#template-save');
    await page.locator('#template-messages .message-title', { hasText: 'Szablon został zapisany.' }).waitFor();
    assert.match(await text(page, '#template-list'), /Usługi krajowe\s*domyślny/);

    await page.goto(app.url + '/wystaw-fakture');
    await page.locator('#issue-page[data-ready="1"]').waitFor();
    assert.equal(await page.locator('#template-select option:checked').innerText(), 'Usługi krajowe (domyślny)');
    const year = new Date().getFullYear();
    await page.waitForFunction((y) => document.getElementById('f-invoice_number').value === `FV/${y}/0001`, year);
    assert.equal(await page.inputValue('#f-header_form_code'), 'FA');
    assert.equal(await page.getAttribute('#f-header_form_code', 'readonly'), '');
    assert.ok(await page.locator('label[for="f-issue_place"] .required-mark').count(), 'required fields are marked');

    // The parties, typed field after field with Enter moving on.
    await page.fill('#f-nip_seller', '5265877635');
    await page.press('#f-nip_seller', 'Enter');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'f-seller_name');
    await page.keyboard.type('Sprzedawca <Test> & Syn');
    await page.fill('#f-seller_address_line1', 'ul. Polna 1, 00-001 Warszawa');
    await page.fill('#f-buyer_nip', '7740001454');
    await page.fill('#f-buyer_name', 'Nabywca S.A.');
    await page.fill('#f-buyer_address_line1', 'ul. Długa 5, 30-001 Kraków');
    await page.fill('#f-issue_place', 'Warszawa');

    // Three rows: Enter in the last row opens the next one.
    await typeRow(page, 0, { name: 'Konsultacja', quantity: '2', price: '100,005', vat: '23' });
    await page.press('#items-body tr.item-row >> nth=0 >> [data-key="price"]', 'Enter');
    assert.equal(await page.locator('#items-body tr.item-row').count(), 2);
    await typeRow(page, 1, { name: 'Szkolenie zwolnione', quantity: '1', price: '50', vat: 'zw' });
    await page.click('#add-item');
    await typeRow(page, 2, { name: 'Dostawa do Niemiec', quantity: '3', price: '10,10', vat: '0 WDT' });
    // 2 x 100.005 = 200.01 net at 23 %: VAT 46.0023 -> 46.00; 50.00 zw; 30.30 0 WDT.
    assert.equal(await text(page, '#items-body tr.item-row >> nth=0 >> .item-net'), '200,01');
    assert.equal(await text(page, '#items-body tr.item-row >> nth=0 >> .item-gross'), '246,01');
    assert.equal(await text(page, '#items-body tr.item-row >> nth=2 >> .item-gross'), '30,30');
    assert.equal(await text(page, '#total-net'), '280,31');
    assert.equal(await text(page, '#total-vat'), '46,00');
    assert.equal(await text(page, '#total-gross'), '326,31');
    assert.match(await text(page, '#totals-body'), /0% WDT\s+30,30/);

    // A removed row leaves the totals without it.
    await page.click('#add-item');
    await typeRow(page, 3, { name: 'Do usunięcia', quantity: '1', price: '1000', vat: '8' });
    assert.equal(await text(page, '#total-gross'), '1\u00a0406,31');
    await page.click('#items-body tr.item-row >> nth=3 >> .item-remove');
    assert.equal(await text(page, '#total-gross'), '326,31');

    // A price with three decimals is refused beside its row, and nothing is saved.
    let answer = nextSave(page);
    await page.keyboard.press('Control+Enter');
    let saved = await (await answer).json();
    assert.equal(saved.status, 'error');
    assert.deepEqual(saved.errors, ['Pozycja 1: cena moze miec maks. 2 miejsca po przecinku.']);
    await page.locator('#items-body tr.item-error-row', { hasText: 'Pozycja 1: cena moze miec maks. 2 miejsca' }).waitFor();
    assert.ok(await page.locator('#items-body tr.item-row >> nth=0').evaluate((r) => r.classList.contains('table-danger')));

    // Corrected, the invoice saves as a schema-valid draft and the page goes to the draft list.
    await page.fill('#items-body tr.item-row >> nth=0 >> [data-key="price"]', '100,01');
    assert.equal(await text(page, '#total-gross'), '326,32');
    answer = nextSave(page);
    await page.click('#save-button');
    saved = await (await answer).json();
    assert.equal(saved.status, 'success', JSON.stringify(saved));
    assert.equal(saved.message, `Faktura zapisana. ID: ${saved.invoice_id}`);
    assert.equal(saved.warnings, undefined, 'no schema warning');
    await page.waitForURL(/\/faktury-robocze$/);

    // Opened again, the draft shows its rows; a changed row is saved over the old ones.
    await page.goto(`${app.url}/wystaw-fakture?edit_draft_id=${saved.invoice_id}`);
    await page.locator('#issue-page[data-ready="1"]').waitFor();
    assert.equal(await text(page, 'h1'), 'Edycja faktury roboczej');
    assert.equal(await page.inputValue('#f-seller_name'), 'Sprzedawca <Test> & Syn');
    assert.equal(await page.inputValue('#f-invoice_number'), `FV/${year}/0001`);
    assert.equal(await page.locator('#items-body tr.item-row').count(), 3);
    assert.equal(await page.inputValue('#items-body tr.item-row >> nth=0 >> [data-key="price"]'), '100,01');
    assert.equal(await page.inputValue('#items-body tr.item-row >> nth=2 >> [data-key="vat"]'), '0 WDT');
    assert.equal(await text(page, '#total-gross'), '326,32');
    await page.fill('#items-body tr.item-row >> nth=1 >> [data-key="quantity"]', '2');
    assert.equal(await text(page, '#total-gross'), '376,32');

    // A bad row on the edited draft: its message beside it, the stored draft unchanged.
    await page.fill('#items-body tr.item-row >> nth=2 >> [data-key="discount"]', '150');
    answer = nextSave(page);
    await page.click('#save-button');
    saved = await (await answer).json();
    assert.equal(saved.status, 'error');
    await page.locator('#items-body tr.item-error-row', { hasText: 'Pozycja 3: rabat musi byc liczba od 0 do 100 (%).' }).waitFor();
    await page.fill('#items-body tr.item-row >> nth=2 >> [data-key="discount"]', '');
    answer = nextSave(page);
    await page.click('#save-button');
    saved = await (await answer).json();
    assert.equal(saved.message, `Faktura zaktualizowana. ID: ${saved.invoice_id}`);
    await page.waitForURL(/\/faktury-robocze$/);
    await page.goto(`${app.url}/wystaw-fakture?edit_draft_id=${saved.invoice_id}`);
    await page.locator('#issue-page[data-ready="1"]').waitFor();
    assert.equal(await page.inputValue('#items-body tr.item-row >> nth=1 >> [data-key="quantity"]'), '2');
    assert.equal(await text(page, '#total-gross'), '376,32');
  } finally {
    await browser.close();
    await app.stop();
  }
});
