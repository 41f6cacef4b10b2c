// Filtering purchases by a supplier and a date range, opening the simplified print and
// downloading its XLSX, on the real program with a seeded database.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { startApp, launchBrowser, openPage } from './harness.mjs';

const ROOT = resolve(new URL('../..', import.meta.url).pathname);
const BUILD = process.env.TAVIR_BUILD_DIR || join(ROOT, 'build');

// Every row's values, and the number formats of the cells that have one.
const READ_XLSX = `
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
formats = {c.coordinate: [c.number_format, c.is_date] for r in ws.iter_rows() for c in r if c.number_format != "General"}
print(json.dumps({"title": ws.title, "rows": [[c for c in r] for r in ws.iter_rows(values_only=True)], "formats": formats},
                 default=str))
`;

test('purchases filtered by supplier and dates print and download as XLSX', async () => {
  const storage = mkdtempSync(join(tmpdir(), 'tavir-reports-'));
  // The column key is protected for the user of HOME: the seeder and the program share it.
  const env = { KSEF_STORAGE_DIR: storage, HOME: storage };
  execFileSync(join(BUILD, 'tests', 'reports_fixtures', 'seed_report_invoices'), [storage], { env: { ...process.env, ...env } });
  const app = await startApp(env);
  const browser = await launchBrowser();
  try {
    const page = await openPage(browser, app, { acceptDownloads: true });
    await page.goto(app.url + '/');
    await page.locator('nav .dropdown-toggle', { hasText: 'Raporty' }).click();
    await page.locator('nav a[href="/filtr-faktur"]').click();
    await page.waitForURL(/\/filtr-faktur$/);
    assert.equal(await page.locator('#total-rows').textContent(), '3');

    await page.locator('#counterparty-choices input[value="1111111111"]').check();
    await page.fill('#date_from', '2025-02-01');
    await page.fill('#date_to', '28.02.2025');
    await page.locator('#filter-submit').click();
    await page.waitForURL(/supplier_nips=1111111111/);
    assert.equal(await page.locator('#total-rows').textContent(), '1');
    assert.match(await page.locator('#filtered-table tbody').textContent(), /FZ\/02\/2025/);

    await page.locator('#print-link').click();
    await page.waitForURL(/wydruk-uproszczony\?/);
    assert.equal(await page.locator('#filter-summary').textContent(),
      'Filtry: Data od: 2025-02-01 | Data do: 28.02.2025 | Płatność: Wszystkie | Dostawcy NIP: 1111111111');
    assert.match(await page.locator('#print-table tbody').textContent(), /Alfa Hurt \(NIP: 1111111111\)/);
    assert.equal(await page.locator('#print-table tbody td.amount').first().textContent(), '2\u00a0460,00\u00a0zł');
    assert.equal(await page.locator('#print-table tfoot tr.total-row').innerText(), 'Razem\t2\u00a0460,00\u00a0zł\t');

    const [download] = await Promise.all([page.waitForEvent('download'), page.locator('#export-excel').click()]);
    assert.equal(download.suggestedFilename(), 'wydruk_uproszczony_faktur.xlsx');
    const file = join(storage, 'download.xlsx');
    await download.saveAs(file);
    const book = JSON.parse(execFileSync('/usr/bin/python3', ['-c', READ_XLSX, file]).toString());
    assert.equal(book.title, 'Wydruk uproszczony');
    assert.equal(book.rows.length, 8);
    assert.deepEqual(book.rows[5], ['Dostawca + NIP', 'Data faktury', 'Nr faktury', 'Kwota brutto', 'Termin płatności']);
    assert.deepEqual(book.rows[6], ['Alfa Hurt (NIP: 1111111111)', '2025-02-20 00:00:00', 'FZ/02/2025', 2460, '2025-03-24 00:00:00']);
    assert.deepEqual(book.rows[7], ['Razem', null, null, 2460, null]);
    // Dates are date cells, amounts numbers with two decimals, the total too.
    assert.deepEqual(book.formats.B7, ['yyyy-mm-dd', true]);
    assert.deepEqual(book.formats.E7, ['yyyy-mm-dd', true]);
    assert.deepEqual(book.formats.D7, ['#,##0.00', false]);
    assert.deepEqual(book.formats.D8, ['#,##0.00', false]);
  } finally {
    await browser.close();
    await app.stop();
    rmSync(storage, { recursive: true, force: true });
  }
});
