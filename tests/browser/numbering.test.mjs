// Invoice numbering on the KSeF settings page: the preview of the next number, choosing a
// format, setting the next number by hand and a refused value, all kept after a reload.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startApp, launchBrowser, openPage } from './harness.mjs';

const pad2 = (n) => String(n).padStart(2, '0');

test('number format and the next number on the settings page', async () => {
  const app = await startApp();
  const browser = await launchBrowser();
  try {
    const page = await openPage(browser, app);
    await page.goto(app.url + '/ksef-settings');
    const now = new Date();
    const monthly = `FV-${now.getFullYear()}.${pad2(now.getMonth() + 1)}/`;
    const preview = page.locator('#next-invoice-number');
    const message = page.locator('#invoice-number-message');
    assert.equal(await preview.innerText(), `FV/${now.getFullYear()}/0001`);
    assert.equal(await page.locator('#invoice_number_format').inputValue(), 'FV_YYYY_NR');

    await page.selectOption('#invoice_number_format', 'YYYY_MM_NR');
    await page.click('#save-invoice-number-format');
    await preview.filter({ hasText: `${monthly}0001` }).waitFor();
    assert.equal(await message.innerText(), 'Format zapisany.');

    await page.fill('#next_invoice_number', ' 43 ');
    await page.click('#set-next-invoice-number');
    await preview.filter({ hasText: `${monthly}0043` }).waitFor();
    assert.equal(await message.innerText(), `Następny numer ustawiony na ${monthly}0043.`);
    assert.match(await message.getAttribute('class'), /alert-success/);

    await page.fill('#next_invoice_number', 'abc');
    await page.click('#set-next-invoice-number');
    await page.locator('#invoice-number-message.alert-danger').waitFor();
    assert.equal(await message.innerText(), 'Podaj liczbę całkowitą (np. 43).');
    assert.equal(await preview.innerText(), `${monthly}0043`);

    await page.reload();
    assert.equal(await page.locator('#invoice_number_format').inputValue(), 'YYYY_MM_NR');
    assert.equal(await preview.innerText(), `${monthly}0043`);
  } finally {
    await browser.close();
    await app.stop();
  }
});
