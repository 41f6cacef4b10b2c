// Synchronisation from the dashboard against the fake KSeF: log in, synchronise all tabs and
// watch the job's progress finish (also through a 429 with its countdown), download the missing
// XML and see the invoices in the tabs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startApp, startFakeKsef, launchBrowser, openPage, TIMEOUT_MS } from './harness.mjs';
import { NIP, TOKEN, clickInMore, invoice, daysAgo, invoicesFile, saveSettingsAndLogIn, waitForSyncEnd,
  waitForReloadAfterSync } from './sync_helpers.mjs';

const FIVE_INVOICES = [
  invoice(`${NIP}-20260101-000000000001-01`, 'Subject1', daysAgo(3), NIP),
  invoice(`${NIP}-20260101-000000000002-02`, 'Subject1', daysAgo(2), NIP),
  invoice(`${NIP}-20260101-000000000003-03`, 'Subject1', daysAgo(1), NIP),
  invoice('1111111111-20260101-000000000004-04', 'Subject2', daysAgo(2), '1111111111'),
  invoice('1111111111-20260101-000000000005-05', 'Subject2', daysAgo(1), '1111111111'),
];

// The program and a browser against the fake serving FIVE_INVOICES, logged in; `fakeArgs` script the fake.
async function withLoggedInDashboard(fakeArgs, body) {
  const invoices = invoicesFile(FIVE_INVOICES);
  const fake = await startFakeKsef(['--nip', NIP, '--token', TOKEN, '--invoices', invoices.file, ...fakeArgs]);
  const app = await startApp({ KSEF_API_URL: `${fake.url}/v2` });
  const browser = await launchBrowser();
  try {
    const page = await openPage(browser, app);
    await saveSettingsAndLogIn(page, app.url);
    await body(page, app);
  } finally {
    await browser.close();
    await app.stop();
    fake.stop();
    invoices.remove();
  }
}

async function downloadMissingXmlAndSeeTheTabs(page, app) {
  await clickInMore(page, '#missing-xml-all-button');
  await page.waitForSelector('#missing-xml-result[data-done="1"]');
  assert.equal(await page.locator('#missing-xml-result').innerText(), 'Pobrano XML: 5. Pozostało brakujących: 0.');

  await page.goto(app.url + '/?tab=1');
  assert.equal(await page.locator('#table-faktury-sprzedazowe tbody tr').count(), 3);
  assert.equal(await page.locator('#table-faktury-sprzedazowe tr.row-no-xml').count(), 0);
  await page.goto(app.url + '/?tab=2');
  assert.match(await page.locator('#invoice-tabs').innerText(), /Zakup/);
}

test('synchronising all tabs, then downloading the missing XML', async () => {
  await withLoggedInDashboard([], async (page, app) => {
    await clickInMore(page, '#sync-all-button');
    const end = await waitForSyncEnd(page);
    assert.equal(end.status, 'done');
    assert.equal(end.message, 'Pobrano nowych metadanych: 5');
    assert.match(end.log, /Pobrano nowych metadanych: 5/);
    await waitForReloadAfterSync(page);  // the page reloads to list what came

    await downloadMissingXmlAndSeeTheTabs(page, app);
    const limit = await (await page.request.get(app.url + '/api/ksef-rate-limit-status')).json();
    assert.equal(limit.active, false);
  });
});

test('a 429 while synchronising shows the countdown, then the job resumes and the tabs fill', async () => {
  await withLoggedInDashboard(['--script-429', 'metadata:1:3'], async (page, app) => {
    await clickInMore(page, '#sync-all-button');
    // The countdown and the log line, read together while the countdown shows.
    const waiting = await (await page.waitForFunction(() => {
      const countdown = document.getElementById('sync-countdown');
      if (!countdown || countdown.classList.contains('d-none')) return null;
      return { countdown: countdown.innerText, log: document.getElementById('sync-log').innerText };
    })).jsonValue();
    assert.match(waiting.countdown, /^Limit KSeF aktywny, wznowienie za [1-3] s$/);
    assert.match(waiting.log, /\[429\] Too Many Requests Wznowienie 1\/\d+\./);

    const end = await waitForSyncEnd(page);
    assert.equal(end.status, 'done');
    assert.equal(await page.locator('#sync-countdown').isVisible(), false);
    assert.equal(end.message, 'Pobrano nowych metadanych: 5');
    await waitForReloadAfterSync(page);

    // Before the XML comes the rows are drawn from KSeF's own metadata shape.
    const sales = page.locator('#table-faktury-sprzedazowe tr.row-no-xml');
    assert.equal(await sales.count(), 3);
    assert.match(await sales.first().innerText(), /Nasza Firma \(1234567890\)\s*Brak danych XML/);
    assert.match(await sales.first().innerText(), /\b123\b/);
    await page.goto(app.url + '/?tab=2');
    const purchases = page.locator('tr.row-no-xml');
    assert.match(await purchases.first().innerText(), /Firma 1111111111 \(1111111111\)/);

    await page.goto(app.url + '/?tab=1');
    await downloadMissingXmlAndSeeTheTabs(page, app);
  });
});

test('while KSeF\'s limit for downloads runs, its buttons wait with a countdown and then work again', async () => {
  await withLoggedInDashboard(['--script-429', 'download:1:3'], async (page, app) => {
    await clickInMore(page, '#sync-all-button');
    assert.equal((await waitForSyncEnd(page)).status, 'done');
    await waitForReloadAfterSync(page);

    await clickInMore(page, '#missing-xml-all-button');
    await page.waitForSelector('#missing-xml-result[data-done="1"]');
    assert.match(await page.locator('#missing-xml-result').innerText(), /\[429\] Too Many Requests/);
    await page.waitForSelector('#missing-xml-all-button:disabled', { state: 'attached' });
    assert.equal(await page.locator('#missing-xml-button').isDisabled(), true);
    assert.match(await page.locator('#rate-limit-xml').innerText(), /^Limit KSeF \(xml\): [1-3] s$/);
    assert.equal(await page.locator('#sync-all-button').isDisabled(), false, 'the metadata limit is another one');

    // A request made anyway (another tab, a script) is answered without calling KSeF.
    const blocked = await page.request.post(app.url + '/pobierz_brakujace_xml', { timeout: TIMEOUT_MS });
    assert.equal(blocked.status(), 429);

    await page.waitForSelector('#missing-xml-all-button:enabled', { state: 'attached' });
    assert.equal(await page.locator('#rate-limit-xml').innerText(), '');
    await clickInMore(page, '#missing-xml-all-button');
    await page.waitForFunction(() => /Pobrano XML: 5\./.test(document.getElementById('missing-xml-result').innerText));
  });
});
