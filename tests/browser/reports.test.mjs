// Filtering purchases by a supplier and a date range, opening the simplified print and
// downloading its XLSX; statement 1 over a date range, classified and downloaded; on the real
// program with a seeded database.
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

// The program started on a storage folder seeded with the report invoices, and a page of a
// browser that takes downloads; `body(page, app, storage)` runs on them, and all is removed after.
async function withSeededProgram(body) {
  const storage = mkdtempSync(join(tmpdir(), 'tavir-reports-'));
  // The column key is protected for the user of HOME: the seeder and the program share it.
  const env = { KSEF_STORAGE_DIR: storage, HOME: storage };
  execFileSync(join(BUILD, 'tests', 'reports_fixtures', 'seed_report_invoices'), [storage], { env: { ...process.env, ...env } });
  const app = await startApp(env);
  const browser = await launchBrowser();
  try {
    await body(await openPage(browser, app, { acceptDownloads: true }), app, storage);
  } finally {
    await browser.close();
    await app.stop();
    rmSync(storage, { recursive: true, force: true });
  }
}

test('purchases filtered by supplier and dates print and download as XLSX', () => withSeededProgram(async (page, app, storage) => {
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
}));

// Statement 1 over a date range: its invoice table lists the purchases of the range, each row
// classified in the page, and the Excel document holds the classified invoices and not the
// skipped one.
const READ_CELLS = `
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print(json.dumps([c for r in ws.iter_rows(values_only=True) for c in r if c is not None], default=str))
`;

test('statement 1 lists the range, classifies its rows and downloads them as XLSX', () => withSeededProgram(async (page, app, storage) => {
  await page.goto(app.url + '/zestawienia/1');
  await page.fill('#date_from', '2025-02-01');
  await page.fill('#date_to', '2025-02-28');
  await page.locator('#date-form button[type="submit"]').click();
  await page.waitForURL(/date_from=2025-02-01/);
  const rows = page.locator('#statement-invoices tbody tr');
  assert.equal(await rows.count(), 2);
  assert.deepEqual(await rows.evaluateAll((trs) => trs.map((tr) => tr.dataset.ksef)),
    ['1111111111-20250220-AAAAAA-02', '3333333333-20250225-AAAAAA-03']);
  assert.deepEqual(await rows.first().locator('select.classification option').evaluateAll((os) => os.map((o) => o.value)),
    ['towar', 'koszty', 'odrzuc', '']);
  assert.match(await rows.first().innerText(), /FZ\/02\/2025\t2025-02-20\tAlfa Hurt/);

  await rows.nth(0).locator('select.classification').selectOption('towar');
  await rows.nth(1).locator('select.classification').selectOption('');
  const [download] = await Promise.all([page.waitForEvent('download'), page.locator('button.generate[data-format="excel"]').click()]);
  assert.equal(download.suggestedFilename(), 'zestawienie_1.xlsx');
  const file = join(storage, 'statement.xlsx');
  await download.saveAs(file);
  const cells = JSON.parse(execFileSync('/usr/bin/python3', ['-c', READ_CELLS, file]).toString());
  assert.ok(cells.includes('1111111111-20250220-AAAAAA-02'), JSON.stringify(cells));
  assert.ok(!cells.includes('3333333333-20250225-AAAAAA-03'), 'the skipped invoice is left out');
}));
