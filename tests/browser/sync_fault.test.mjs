// A crash in the middle of a large synchronisation: the program is killed with SIGKILL while it
// pages through thousands of invoices, started again on the same storage folder and synchronised
// again. Every invoice the fake holds must then be stored exactly once, and the second run must
// go on from the checkpoint the first one left instead of asking for the earlier pages again.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startApp, startFakeKsef, launchBrowser, openPage, waitUntil } from './harness.mjs';
import { NIP, TOKEN, clickInMore, invoice, daysAgo, invoicesFile, saveSettingsAndLogIn, waitForSyncEnd } from './sync_helpers.mjs';

const COUNT = 3000;
const SPAN_DAYS = 240;  // three 89-day windows from KSEF_INITIAL_META_FROM
const KILL_AFTER_PAGES = 5;

function sqlite(storage, query) {
  return execFileSync('sqlite3', [join(storage, 'faktury.db'), query]).toString().trim();
}

// The metadata queries the fake logged, with their query string and body read.
function metadataQueries(logFile) {
  if (!existsSync(logFile)) return [];
  return readFileSync(logFile, 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line))
    .filter((r) => r.endpoint === 'metadata')
    .map((r) => ({ target: r.target, body: JSON.parse(r.body) }));
}

const sales = (queries) => queries.filter((q) => q.body.subjectType === 'Subject1');

test('a sync killed midway and run again stores every invoice once without asking for the early pages again', async (t) => {
  const start = daysAgo(SPAN_DAYS + 5);
  const step = (SPAN_DAYS * 86400000) / COUNT;
  const numbers = [];
  const invoices = [];
  for (let i = 0; i < COUNT; i++) {
    const number = `${NIP}-20250101-${String(i).padStart(12, '0')}-00`;
    numbers.push(number);
    invoices.push(invoice(number, 'Subject1', new Date(start.getTime() + 86400000 + i * step), NIP));
  }
  const files = invoicesFile(invoices);
  const log = join(files.folder, 'requests.jsonl');
  // Each page waits a little so that the kill lands while the run is paging.
  const fake = await startFakeKsef(['--nip', NIP, '--token', TOKEN, '--invoices', files.file,
    '--log', log, '--delay', 'metadata:150']);
  const env = { KSEF_API_URL: fake.apiUrl, KSEF_INITIAL_META_FROM: start.toISOString().replace(/\.\d+Z$/, '+00:00') };
  const browser = await launchBrowser();
  let app = await startApp(env);
  const storage = app.storage;
  try {
    let page = await openPage(browser, app);
    await saveSettingsAndLogIn(page, app.url);
    await clickInMore(page, '#sync-all-button');
    await waitUntil(() => sales(metadataQueries(log)).length >= KILL_AFTER_PAGES, 'the first pages');
    const killed = await app.kill();
    assert.equal(killed.signal, 'SIGKILL');
    const askedBeforeKill = metadataQueries(log).length;
    const checkpoint = sqlite(storage, "SELECT hwm_date FROM faktury_meta_hwm WHERE typ = 'Subject1'");
    const storedBeforeKill = Number(sqlite(storage, 'SELECT COUNT(*) FROM faktury_meta'));
    t.diagnostic(`killed with ${storedBeforeKill} stored, checkpoint ${checkpoint}`);
    assert.ok(checkpoint, 'a checkpoint was saved before the kill');
    assert.ok(storedBeforeKill >= 250 && storedBeforeKill < COUNT, `stored before the kill: ${storedBeforeKill}`);

    app = await startApp(env, { storage });
    await page.close();
    page = await openPage(browser, app);
    await page.goto(app.url + '/');
    if (await page.locator('#login-button').count()) {
      await Promise.all([page.waitForNavigation(), page.click('#login-button')]);
    }
    await clickInMore(page, '#sync-all-button');
    assert.equal((await waitForSyncEnd(page)).status, 'done');

    const stored = sqlite(storage, 'SELECT ksef_number FROM faktury_meta ORDER BY ksef_number').split('\n');
    assert.equal(stored.length, COUNT);
    assert.deepEqual(stored, [...numbers].sort(), 'every invoice stored exactly once');

    const again = sales(metadataQueries(log).slice(askedBeforeKill));
    t.diagnostic(`sales pages asked before the kill: ${askedBeforeKill}, after: ${again.length}`);
    assert.ok(again.length > 0);
    assert.equal(again[0].body.dateRange.from, checkpoint, 'the second run starts at the checkpoint');
    assert.match(again[0].target, /pageOffset=0&/);
    for (const q of again) {
      assert.ok(new Date(q.body.dateRange.from) >= new Date(checkpoint), `asked again from ${q.body.dateRange.from}`);
    }
  } finally {
    await browser.close();
    await app.stop();
    fake.stop();
    files.remove();
  }
});
