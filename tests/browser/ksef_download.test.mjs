// "Pobierz z KSeF" from a first start: settings, login, one click, and all four tabs filled with
// their XML (tabs with more than a handful of invoices by KSeF's export, the others by number),
// with the one progress bar finishing and the tables and counters refreshed in place.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startApp, startFakeKsef, launchBrowser, openPage } from './harness.mjs';
import { NIP, invoice, daysAgo, invoicesFile, saveSettingsAndLogIn, TOKEN } from './sync_helpers.mjs';

const TABS = [
  { tab: '1', subject: 'Subject1', stat: 'sprzedazowe', table: '#table-faktury-sprzedazowe', count: 30, seller: NIP },
  { tab: '2', subject: 'Subject2', stat: 'zakupowe', table: '#table-faktury-zakupowe', count: 24, seller: '1111111111' },
  { tab: '3', subject: 'Subject3', stat: 'inne', table: '#table-faktury-inne', count: 3, seller: '2222222222' },
  { tab: '4', subject: 'SubjectAuthorized', stat: 'upowaznione', table: '#table-faktury-upowazlnione', count: 12, seller: '3333333333' },
];

function history() {
  const invoices = [];
  for (const [t, spec] of TABS.entries()) {
    for (let i = 0; i < spec.count; i++) {
      const number = `${spec.seller}-20260101-${String(t * 1000 + i).padStart(12, '0')}-00`;
      invoices.push(invoice(number, spec.subject, daysAgo(60 - i * 1.5 - t * 0.1), spec.seller));
    }
  }
  return invoices;
}

function requestsLogged(file) {
  if (!existsSync(file)) return [];
  return readFileSync(file, 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line));
}

test('first start, settings, login and one click of "Pobierz z KSeF" fill all four tabs with their XML', async () => {
  const files = invoicesFile(history());
  const log = join(files.folder, 'requests.jsonl');
  const fake = await startFakeKsef(['--nip', NIP, '--token', TOKEN, '--invoices', files.file, '--log', log,
    '--export-part-size', '8192']);
  const app = await startApp({ KSEF_API_URL: fake.apiUrl });
  const browser = await launchBrowser();
  try {
    const page = await openPage(browser, app);
    await page.goto(app.url + '/');
    assert.match(page.url(), /\/ksef-settings$/, 'a first start begins on the settings page');
    await saveSettingsAndLogIn(page, app.url);
    for (const spec of TABS) {
      assert.equal(await page.locator(`[data-stat="${spec.stat}"]`).innerText(), '0');
    }

    await page.click('#ksef-download-button');
    await page.waitForSelector('#sync-progress[data-refreshed="1"]');
    assert.equal(await page.locator('#sync-progress').getAttribute('data-finished'), 'done');
    const total = TABS.reduce((sum, spec) => sum + spec.count, 0);
    assert.equal(await page.locator('#sync-message').innerText(), `Pobrano z KSeF faktur: ${total}.`);
    assert.equal(await page.locator('#sync-progress-bar').innerText(), `Pobrano: ${total}`);
    // The counters and the table were put in place without reloading the page.
    for (const spec of TABS) {
      assert.equal(await page.locator(`[data-stat="${spec.stat}"]`).innerText(), String(spec.count), spec.stat);
    }
    assert.equal(await page.locator('#table-faktury-sprzedazowe tbody tr').count(), TABS[0].count);
    assert.equal(await page.locator('#ksef-download-button').isDisabled(), false);

    for (const spec of TABS) {
      await page.goto(`${app.url}/?tab=${spec.tab}`);
      assert.equal(await page.locator(`${spec.table} tbody tr`).count(), spec.count, `tab ${spec.tab}`);
      assert.equal(await page.locator(`${spec.table} tr.row-no-xml`).count(), 0, `tab ${spec.tab} has every XML`);
    }

    const requests = requestsLogged(log);
    const exported = new Set(requests.filter((r) => r.endpoint === 'export').map((r) => JSON.parse(r.body).filters.subjectType));
    assert.deepEqual([...exported].sort(), ['Subject1', 'Subject2', 'SubjectAuthorized']);
    assert.equal(requests.filter((r) => r.endpoint === 'download').length, TABS[2].count, 'the few by number');
  } finally {
    await browser.close();
    await app.stop();
    fake.stop();
    files.remove();
  }
});
