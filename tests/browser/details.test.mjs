// The invoice details modal as a user meets it: a purchase invoice already in the database is
// opened from its tab with "Pokaż", its details show (values written by another company stay
// text, amounts the Polish way), and its XML downloads under its KSeF file name; an invoice
// known only from its metadata offers no XML or PDF.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { startApp, launchBrowser, openPage } from './harness.mjs';

const ROOT = resolve(new URL('../..', import.meta.url).pathname);
const BUILD = process.env.TAVIR_BUILD_DIR || join(ROOT, 'build');
const OFFICIAL_SAMPLE = join(ROOT, '..', 'shared', 'fixtures', 'fa3', 'FA_3_Przyklad_1.xml');

const HOSTILE_KSEF = '1111111111-20260110-0A1B2C3D4E5F-7A';
const META_ONLY_KSEF = '2222222222-20260111-0B1B2C3D4E5F-7B';
const ARTIFACTS = join(ROOT, 'test-results');
const NBSP = '\u00a0';
const zl = (text) => text.replace(/ /g, NBSP) + NBSP + 'zł';
const SAMPLE_KSEF = '9999999999-20260215-1A2B3C4D5E6F-01';

// An invoice whose seller and line texts carry markup, as a dishonest issuer could write them.
const HOSTILE_XML = `<?xml version="1.0" encoding="UTF-8"?>
<Faktura xmlns="http://crd.gov.pl/wzor/2025/06/25/13775/">
  <Podmiot1><DaneIdentyfikacyjne><NIP>1111111111</NIP><Nazwa>Firma &lt;img src=x onerror="window.pwned=1"&gt;</Nazwa></DaneIdentyfikacyjne></Podmiot1>
  <Podmiot2><DaneIdentyfikacyjne><NIP>5260250274</NIP><Nazwa>Nasza Firma</Nazwa></DaneIdentyfikacyjne></Podmiot2>
  <Fa><KodWaluty>PLN</KodWaluty><P_1>2026-01-10</P_1><P_2>FV/&lt;b&gt;1&lt;/b&gt;</P_2>
    <P_13_1>100</P_13_1><P_14_1>23</P_14_1><P_15>123</P_15>
    <FaWiersz><NrWierszaFa>1</NrWierszaFa><P_7>&lt;script&gt;window.pwned=2&lt;/script&gt;Usługa</P_7><P_8A>szt.</P_8A><P_8B>2</P_8B><P_9A>50</P_9A><P_11>100</P_11><P_12>23</P_12></FaWiersz>
  </Fa>
</Faktura>
`;

function today() {
  return new Date().toISOString().slice(0, 10);
}

// A storage folder whose database already holds the two invoices, with KSeF settings saved.
function seededStorage() {
  const storage = mkdtempSync(join(tmpdir(), 'tavir-details-'));
  const hostileFile = join(storage, 'hostile.xml');
  writeFileSync(hostileFile, HOSTILE_XML);
  const stamp = `${today()}T10:00:00+00:00`;
  const invoices = [{
    ksef_number: HOSTILE_KSEF, tab: '2', xml_file: hostileFile, permanent_storage_date: stamp,
    meta: { ksefNumber: HOSTILE_KSEF, invoiceNumber: 'FV/<b>1</b>', permanentStorageDate: stamp,
            sellerNip: '1111111111', seller: { nip: '1111111111', name: '<i>Firma</i>' }, hasAttachment: false },
  }, {
    ksef_number: META_ONLY_KSEF, tab: '2', permanent_storage_date: stamp,
    meta: { ksefNumber: META_ONLY_KSEF, permanentStorageDate: stamp, sellerNip: '2222222222', grossAmount: 1234.5, currency: 'PLN' },
  }];
  if (existsSync(OFFICIAL_SAMPLE)) {
    invoices.push({ ksef_number: SAMPLE_KSEF, tab: '2', xml_file: OFFICIAL_SAMPLE, permanent_storage_date: stamp,
                    meta: { ksefNumber: SAMPLE_KSEF, permanentStorageDate: stamp, sellerNip: '9999999999' } });
  }
  const plan = join(storage, 'seed.json');
  writeFileSync(plan, JSON.stringify({ ksef_nip: '5260250274', ksef_token: 'token-for-tests', invoices }));
  const run = spawnSync(join(BUILD, 'tests', 'http', 'seed_invoices', 'seed_invoices'), [storage, plan],
                        { env: { ...process.env, HOME: storage }, encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  return storage;
}

test('"Pokaż" opens the details modal and its XML downloads', async () => {
  const storage = seededStorage();
  const app = await startApp({ KSEF_STORAGE_DIR: storage, HOME: storage });
  const browser = await launchBrowser();
  try {
    const page = await openPage(browser, app, { acceptDownloads: true });
    const dialogs = [];
    page.on('dialog', (d) => { dialogs.push(d.message()); d.dismiss(); });
    await page.goto(app.url + '/?tab=2');

    await page.locator(`.pokaz-btn[data-ksef="${HOSTILE_KSEF}"]`).click();
    const modal = page.locator('#invoiceDetailsModal');
    await modal.locator('.invoice-details-lines').waitFor();
    assert.equal(await modal.locator('.modal-title').textContent(), 'Faktura FV/<b>1</b>');

    const header = modal.locator('.invoice-details-header');
    const seller = header.locator('tr', { hasText: 'Sprzedawca' }).locator('td');
    assert.equal(await seller.textContent(), 'Firma <img src=x onerror="window.pwned=1"> (NIP: 1111111111)');
    assert.equal(await header.locator('tr', { hasText: 'Suma brutto' }).locator('td').textContent(), zl('123,00'));
    assert.equal(await header.locator('tr', { hasText: 'Suma netto' }).locator('td').textContent(), zl('100,00'));

    const cells = await modal.locator('.invoice-details-lines tbody tr').first().locator('td').allTextContents();
    assert.deepEqual(cells, ['1', '<script>window.pwned=2</script>Usługa', '2', 'szt.', zl('50,00'), zl('100,00'), '23',
                             zl('23,00'), zl('0,00'), '-']);
    const align = await modal.locator('.invoice-details-lines tbody td').nth(5).evaluate((td) => getComputedStyle(td).textAlign);
    assert.equal(align, 'right');
    mkdirSync(ARTIFACTS, { recursive: true });
    await page.screenshot({ path: join(ARTIFACTS, 'details.png') });

    const meta = modal.locator('.invoice-details-meta');
    assert.equal(await meta.locator('tr', { hasText: 'Sprzedawca' }).locator('td').textContent(), '<i>Firma</i> (1111111111)');
    assert.equal(await meta.locator('tr', { hasText: 'Załącznik' }).locator('td').textContent(), 'Nie');

    // Nothing the invoice carried became markup or ran.
    assert.equal(await modal.locator('img, script, b, i').count(), 0);
    assert.equal(await page.evaluate(() => window.pwned), undefined);
    assert.deepEqual(dialogs, []);

    assert.equal(await modal.locator('#invoiceDetailsModalPdf').getAttribute('href'), `/pdf_faktury/${HOSTILE_KSEF}`);
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      modal.locator('#invoiceDetailsModalXml').click(),
    ]);
    assert.equal(download.suggestedFilename(), `FA3_${HOSTILE_KSEF}.xml`);
    assert.equal(readFileSync(await download.path(), 'utf8'), HOSTILE_XML);

    // Without its XML there is nothing to download or print; the row's amount reads the Polish way.
    await modal.locator('.modal-footer button', { hasText: 'Zamknij' }).click();
    await modal.waitFor({ state: 'hidden' });
    const metaRow = page.locator('tr.row-no-xml', { hasText: '2222222222' });
    assert.equal(await metaRow.locator('td.amount-cell').textContent(), zl('1 234,50'));
    await metaRow.locator('.pokaz-btn').click();
    await modal.locator('.alert-warning').waitFor();
    assert.match(await modal.locator('.modal-body').textContent(), /Brak danych XML w bazie/);
    assert.equal(await modal.locator('#invoiceDetailsModalXml').isVisible(), false);
    assert.equal(await modal.locator('#invoiceDetailsModalPdf').isVisible(), false);

    if (existsSync(OFFICIAL_SAMPLE)) {
      // A second invoice replaces the first one's contents in the same modal.
      await modal.locator('.modal-footer button', { hasText: 'Zamknij' }).click();
      await modal.waitFor({ state: 'hidden' });
      await page.locator(`.pokaz-btn[data-ksef="${SAMPLE_KSEF}"]`).click();
      await modal.locator('.modal-title', { hasText: 'FV2026/02/150' }).waitFor();
      assert.equal(await modal.locator('.invoice-details-lines tbody tr').count(), 3);
      assert.equal(await modal.locator('.invoice-details-header tr', { hasText: 'Sprzedawca' }).locator('td').textContent(),
                   'ABC AGD sp. z o. o. (NIP: 9999999999)');
      assert.equal(await modal.locator('.invoice-details-meta tr', { hasText: 'Numer KSeF' }).locator('td').textContent(),
                   SAMPLE_KSEF);
      assert.equal(await modal.locator('#invoiceDetailsModalPdf').isVisible(), true);
    }
  } finally {
    await browser.close();
    await app.stop();
    rmSync(storage, { recursive: true, force: true });
  }
});
