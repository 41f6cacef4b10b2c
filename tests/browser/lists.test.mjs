// The dashboard's lists as an accountant meets them at 1366×768: the payment filter and the sort
// act on the whole tab and stay in the links, the keyboard reaches the sort and the marks, KSeF
// numbers and dates wrap only where they may, a printed list carries no navigation or buttons,
// and after KSeF refuses the login the page offers the login at once.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { startApp, startFakeKsef, launchBrowser, openPage } from './harness.mjs';
import { NIP, TOKEN, clickInMore, daysAgo, saveSettingsAndLogIn, waitForSyncEnd, waitForReloadAfterSync } from './sync_helpers.mjs';

const ARTIFACTS = resolve(new URL('../../test-results', import.meta.url).pathname);
const EXAMPLE_INVOICES = resolve(new URL('../fixtures/fake_ksef/invoices_example.json', import.meta.url).pathname);
const SIZE = { width: 1366, height: 768 };
const INVOICES = 60;
const PAID = [5, 30, 55];  // by age in days: one on each of the pages of 20

function sql(app, statements) {
  execFileSync('sqlite3', [join(app.storage, 'faktury.db')], { input: statements });
}

// INVOICES purchase invoices, one a day back from yesterday, numbered the way KSeF numbers
// them; the first has three goods; PAID are marked as paid; the oldest two have no XML.
function seedPurchases(app) {
  const rows = [];
  for (let day = 1; day <= INVOICES; day++) {
    const number = `1111111111-2026${String(day).padStart(4, '0')}-${String(day).padStart(12, '0')}-${String(day % 90 + 10)}`;
    const date = daysAgo(day).toISOString().replace(/\.\d+Z$/, 'Z');
    const meta = JSON.stringify({ permanentStorageDate: date, sellerNip: '1111111111', sellerName: 'Dostawca', grossAmount: 1230.5 });
    rows.push(`INSERT INTO faktury_meta (ksef_number, typ, permanent_storage_date, meta_json, nip) VALUES ('${number}', 'Subject2', '${date}', '${meta}', '1111111111');`);
    if (day > INVOICES - 2) continue;
    const goods = day === 1 ? '<FaWiersz><P_7>Papier</P_7></FaWiersz><FaWiersz><P_7>Toner</P_7></FaWiersz><FaWiersz><P_7>Segregator</P_7></FaWiersz>'
      : '<FaWiersz><P_7>Usługa</P_7></FaWiersz>';
    const xml = `<?xml version="1.0" encoding="UTF-8"?><Faktura xmlns="http://crd.gov.pl/wzor/2025/06/25/13775/">` +
      `<Podmiot1><DaneIdentyfikacyjne><NIP>1111111111</NIP><Nazwa>Dostawca ${day}</Nazwa></DaneIdentyfikacyjne></Podmiot1>` +
      `<Fa><KodWaluty>PLN</KodWaluty><P_2>FV/${day}</P_2><P_13_1>1000.40</P_13_1><P_14_1>230.10</P_14_1><P_15>1230.50</P_15>${goods}` +
      `<Platnosc><TerminPlatnosci><Termin>2026-12-${String(day % 28 + 1).padStart(2, '0')}</Termin></TerminPlatnosci></Platnosc></Fa></Faktura>`;
    rows.push(`INSERT INTO faktury (ksef_number, xml_data, typ, payment_status) VALUES ('${number}', '${xml}', '2', ${PAID.includes(day) ? 1 : 0});`);
  }
  sql(app, rows.join('\n'));
}

async function saveSettings(page, appUrl) {
  await page.goto(appUrl + '/ksef-settings');
  await page.fill('#ksef_nip', NIP);
  await page.fill('#ksef_token', TOKEN);
  await Promise.all([page.waitForNavigation(), page.click('#save-ksef-settings')]);
}

// Presses Tab until `selector` has the focus; fails after `limit` presses.
async function tabTo(page, selector, limit = 60) {
  for (let i = 0; i < limit; i++) {
    await page.keyboard.press('Tab');
    if (await page.evaluate((s) => document.activeElement && document.activeElement.matches(s), selector)) return;
  }
  assert.fail(`Tab never reached ${selector}`);
}

const texts = (locator) => locator.allInnerTexts();

test('whole-tab payment filter and sort, kept in the links, by mouse and by keyboard; a printed list', async () => {
  let app = await startApp();
  const browser = await launchBrowser();
  try {
    let page = await openPage(browser, app, { viewport: SIZE });
    await saveSettings(page, app.url);
    // Rows written past the store, as an older version left them: the next start gives each
    // stored document its extract (the due date among it).
    seedPurchases(app);
    await app.kill();
    app = await startApp({}, { storage: app.storage });
    page = await openPage(browser, app, { viewport: SIZE });
    await page.goto(app.url + '/?tab=2&per_page=20');
    assert.equal(await page.locator('#list-summary').innerText(), `Ostatnie 180 dni: ${INVOICES} z ${INVOICES} faktur`);

    // "Opłacone": the three paid invoices of the whole tab, though two of them lie beyond the first page.
    await Promise.all([page.waitForNavigation(), page.click('#payment-filter [data-filter="oplacone"]')]);
    assert.equal(new URL(page.url()).searchParams.get('payment_filter'), 'oplacone');
    assert.equal(await page.locator('#list-summary').innerText(), `Ostatnie 180 dni: 3 z ${INVOICES} faktur`);
    const rows = page.locator('#table-faktury-zakupowe tbody tr');
    assert.deepEqual((await texts(rows.locator('td:nth-child(7)'))).map((t) => t.trim()), ['Opłacona', 'Opłacona', 'Opłacona']);
    assert.match(await rows.first().innerText(), /Dostawca 5\b/);

    // The sort is reached with Tab and followed with Enter; the filter stays.
    const dateLink = '#table-faktury-zakupowe th[data-col="1"] a.sort-link';
    await page.focus('#show-all-link');
    await tabTo(page, dateLink);
    await Promise.all([page.waitForNavigation(), page.keyboard.press('Enter')]);
    let url = new URL(page.url());
    assert.equal(url.searchParams.get('sort_dir'), 'asc');
    assert.equal(url.searchParams.get('payment_filter'), 'oplacone');
    assert.equal(await page.locator('#table-faktury-zakupowe th[data-col="1"]').getAttribute('aria-sort'), 'ascending');
    assert.equal(await page.locator('#table-faktury-zakupowe th[data-col="5"]').getAttribute('aria-sort'), 'none');
    assert.match(await rows.first().innerText(), /Dostawca 55\b/, 'the oldest paid invoice of the whole tab first');

    // All invoices oldest first: page 1 holds the oldest twenty, and the paging keeps filter and sort.
    await Promise.all([page.waitForNavigation(), page.click('#payment-filter [data-filter="wszystkie"]')]);
    assert.match(await rows.first().innerText(), /Brak danych XML/, 'the oldest of the tab has no XML yet');
    assert.equal(await rows.first().locator('td.amount-cell').innerText(), '1\u00a0230,50\u00a0zł');
    await Promise.all([page.waitForNavigation(), page.click('#pagination a:text-is("2")')]);
    url = new URL(page.url());
    assert.deepEqual([url.searchParams.get('page'), url.searchParams.get('sort_dir'), url.searchParams.get('payment_filter')],
      ['2', 'asc', 'wszystkie']);
    assert.match(await rows.first().innerText(), /Dostawca 40\b/);

    // "Termin płatności" sorts the whole tab too: the latest due date first.
    await page.goto(app.url + '/?tab=2&per_page=20');
    await Promise.all([page.waitForNavigation(), page.click('#table-faktury-zakupowe th[data-col="5"] a.sort-link')]);
    assert.equal(await page.locator('#table-faktury-zakupowe th[data-col="5"]').getAttribute('aria-sort'), 'descending');
    assert.equal(await rows.first().locator('td.date-cell').nth(1).innerText(), '2026-12-28');

    // Back to the newest first; the amounts read the Polish way, right-aligned.
    await page.goto(app.url + '/?tab=2&per_page=20');
    const value = rows.first().locator('td').nth(4);
    assert.match(await value.innerText(), /Wartość brutto: 1\u00a0230,50\u00a0zł/);
    assert.equal(await value.evaluate((td) => getComputedStyle(td).textAlign), 'right');

    // A payment mark toggled from the keyboard keeps the focus.
    const toggle = '.payment-toggle[data-status="0"]';
    const ksef = await page.locator(toggle).first().getAttribute('data-ksef');
    await page.focus(`.payment-toggle[data-ksef="${ksef}"]`);
    await page.keyboard.press('Enter');
    await page.locator(`.payment-toggle[data-ksef="${ksef}"][data-status="1"]`).waitFor();
    assert.equal(await page.evaluate(() => document.activeElement.dataset.ksef), ksef);

    // "(więcej...)" opens with the keyboard.
    const more = rows.first().locator('.more-items');
    assert.equal(await more.getAttribute('tabindex'), '0');
    await more.focus();
    await page.keyboard.press('Enter');
    assert.equal(await more.getAttribute('aria-expanded'), 'true');
    assert.deepEqual(await texts(rows.first().locator('td').nth(3).locator('li')), ['Papier', 'Toner', 'Segregator']);

    // A KSeF number breaks only after a dash, a date never.
    const unbroken = await page.evaluate(() => {
      const lines = (node) => { const r = document.createRange(); r.selectNodeContents(node); return r.getClientRects().length; };
      const bad = [];
      document.querySelectorAll('#table-faktury-zakupowe td.ksef-number').forEach((td) => {
        td.childNodes.forEach((n) => { if (n.nodeType === 3 && lines(n) > 1) bad.push(n.textContent); });
      });
      document.querySelectorAll('#table-faktury-zakupowe td.date-cell').forEach((td) => { if (lines(td) > 1) bad.push(td.textContent); });
      return bad;
    });
    assert.deepEqual(unbroken, []);
    assert.ok(await page.locator('#table-faktury-zakupowe td.ksef-number wbr').count() > 0);

    // The printed list: the table without the navigation bar and the buttons.
    await page.emulateMedia({ media: 'print' });
    assert.equal(await page.locator('nav.app-navbar').isVisible(), false);
    assert.equal(await page.locator('#sync-panel').isVisible(), false);
    assert.equal(await page.locator('.pokaz-btn').first().isVisible(), false);
    assert.equal(await page.locator('#payment-filter').isVisible(), false);
    assert.equal(await page.locator('#table-faktury-zakupowe').isVisible(), true);
    mkdirSync(ARTIFACTS, { recursive: true });
    await page.screenshot({ path: join(ARTIFACTS, 'printed_list.png'), fullPage: true });
    await page.emulateMedia({ media: 'screen' });

    // "Wyczyść bazę" is labelled at every width; the program has a favicon.
    for (const width of [1366, 1000, 600]) {
      await page.setViewportSize({ width, height: 768 });
      if (await page.locator('.navbar-toggler').isVisible()) {
        await page.click('.navbar-toggler');
        await page.locator('#mainNav.show').waitFor();
      }
      assert.equal((await page.locator('#clear-db-button').innerText()).trim(), 'Wyczyść bazę', `at ${width} px`);
      if (width < 1200) await page.reload();
    }
    const icon = await page.locator('link[rel="icon"]').getAttribute('href');
    assert.equal((await page.request.get(app.url + icon)).status(), 200);
  } finally {
    await browser.close();
    await app.stop();
  }
});

// The fake serves the README's example file here, so that the file stays one it can load.
test('after KSeF refuses the login the page shows "Brak sesji KSeF" with the login button at once', async () => {
  const fake = await startFakeKsef(['--nip', NIP, '--token', TOKEN, '--invoices', EXAMPLE_INVOICES,
    '--script-401', 'download:1', '--script-401', 'refresh:1']);
  const app = await startApp({ KSEF_API_URL: fake.apiUrl, KSEF_INITIAL_META_FROM: '2026-01-01T00:00:00Z' });
  const browser = await launchBrowser();
  try {
    const page = await openPage(browser, app, { viewport: SIZE });
    await saveSettingsAndLogIn(page, app.url);
    await clickInMore(page, '#sync-all-button');
    const end = await waitForSyncEnd(page);
    assert.equal(end.status, 'done');
    assert.equal(end.message, 'Pobrano nowych metadanych: 3');
    await waitForReloadAfterSync(page);
    assert.match(await page.locator('#ksef-status').innerText(), /Zalogowano do KSeF/);

    await page.evaluate(() => { window.stillTheSamePage = true; });
    await clickInMore(page, '#missing-xml-all-button');
    await page.locator('#ksef-status #login-button').waitFor();
    assert.match(await page.locator('#ksef-status').innerText(), /Brak sesji KSeF/);
    assert.match(await page.locator('#ksef-login-badge').innerText(), /brak sesji|KSeF/);
    assert.equal(await page.evaluate(() => window.stillTheSamePage), true, 'no reload was needed');
    assert.equal(await page.locator('#ksef-download-button').isDisabled(), true);
    assert.equal(await page.locator('#missing-xml-result').getAttribute('data-outcome'), 'warning');
  } finally {
    await browser.close();
    await app.stop();
    fake.stop();
  }
});
