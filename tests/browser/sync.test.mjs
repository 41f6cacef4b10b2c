// Synchronisation from the dashboard against the fake KSeF: log in, synchronise all tabs and
// watch the job's progress finish, download the missing XML and see the invoices in the tabs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startApp, startFakeKsef, launchBrowser } from './harness.mjs';

const NIP = '1234567890';
const TOKEN = '20250101-EC-ABCDEF|nip-1234567890|0123456789abcdef0123';

function invoice(number, subject, daysAgo, seller) {
  const date = new Date(Date.now() - daysAgo * 86400000).toISOString().replace(/\.\d+Z$/, '+00:00');
  const xml = `<?xml version="1.0" encoding="UTF-8"?><Faktura xmlns="http://crd.gov.pl/wzor/2025/06/25/13775/">` +
    `<Podmiot1><DaneIdentyfikacyjne><NIP>${seller}</NIP><Nazwa>Firma ${seller}</Nazwa></DaneIdentyfikacyjne></Podmiot1>` +
    `<Fa><P_2>FV/${number}</P_2><P_15>123.00</P_15></Fa></Faktura>`;
  return {
    subject_type: subject,
    xml,
    metadata: { ksefNumber: number, permanentStorageDate: date, invoiceNumber: `FV/${number}`,
      seller: { nip: seller, name: `Firma ${seller}` }, buyer: { identifier: { type: 'Nip', value: NIP } }, grossAmount: 123 },
  };
}

test('synchronising all tabs, then downloading the missing XML', async () => {
  const folder = mkdtempSync(join(tmpdir(), 'tavir-sync-'));
  const invoices = join(folder, 'invoices.json');
  writeFileSync(invoices, JSON.stringify([
    invoice(`${NIP}-20260101-000000000001-01`, 'Subject1', 3, NIP),
    invoice(`${NIP}-20260101-000000000002-02`, 'Subject1', 2, NIP),
    invoice(`${NIP}-20260101-000000000003-03`, 'Subject1', 1, NIP),
    invoice('1111111111-20260101-000000000004-04', 'Subject2', 2, '1111111111'),
    invoice('1111111111-20260101-000000000005-05', 'Subject2', 1, '1111111111'),
  ]));
  const fake = await startFakeKsef(['--nip', NIP, '--token', TOKEN, '--invoices', invoices]);
  const app = await startApp({ KSEF_API_URL: `${fake.url}/v2` });
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage();
    await page.goto(app.url + '/ksef-settings');
    await page.fill('#ksef_nip', NIP);
    await page.fill('#ksef_token', TOKEN);
    await Promise.all([page.waitForNavigation(), page.click('#save-ksef-settings')]);
    await Promise.all([page.waitForNavigation(), page.click('#login-button')]);

    await page.click('#sync-all-button');
    await page.waitForSelector('#sync-progress[data-finished="done"]', { timeout: 20000 });
    assert.equal(await page.locator('#sync-message').innerText(), 'Pobrano nowych metadanych: 5');
    assert.match(await page.locator('#sync-log').innerText(), /Pobrano nowych metadanych: 5/);
    await page.waitForEvent('load');  // the page reloads to list what came

    await page.click('#missing-xml-all-button');
    await page.waitForSelector('#missing-xml-result[data-done="1"]', { timeout: 20000 });
    assert.equal(await page.locator('#missing-xml-result').innerText(), 'Pobrano XML: 5. Pozostało brakujących: 0.');

    await page.goto(app.url + '/?tab=1');
    assert.equal(await page.locator('#table-faktury-sprzedazowe tbody tr').count(), 3);
    await page.goto(app.url + '/?tab=2');
    assert.match(await page.locator('#invoice-tabs').innerText(), /Zakup/);
    const limit = await (await page.request.get(app.url + '/api/ksef-rate-limit-status')).json();
    assert.equal(limit.active, false);
  } finally {
    await browser.close();
    await app.stop();
    fake.stop();
    rmSync(folder, { recursive: true, force: true });
  }
});
