// Statement 1 over a date range: its invoice table lists the purchases of the range, each row
// classified in the page, and the Excel document holds the classified invoices and not the
// skipped one, on the real program with a seeded database.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { startApp, launchBrowser, openPage } from './harness.mjs';

const ROOT = resolve(new URL('../..', import.meta.url).pathname);
const BUILD = process.env.TAVIR_BUILD_DIR || join(ROOT, 'build');

const READ_CELLS = `
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print(json.dumps([c for r in ws.iter_rows(values_only=True) for c in r if c is not None], default=str))
`;

test('statement 1 lists the range, classifies its rows and downloads them as XLSX', async () => {
  const storage = mkdtempSync(join(tmpdir(), 'tavir-statements-'));
  const env = { KSEF_STORAGE_DIR: storage, HOME: storage };
  execFileSync(join(BUILD, 'tests', 'reports_fixtures', 'seed_report_invoices'), [storage], { env: { ...process.env, ...env } });
  const app = await startApp(env);
  const browser = await launchBrowser();
  try {
    const page = await openPage(browser, app, { acceptDownloads: true });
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
  } finally {
    await browser.close();
    await app.stop();
    rmSync(storage, { recursive: true, force: true });
  }
});
