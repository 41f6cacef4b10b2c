// What the draft tests share: the fake KSeF's seller, drafts saved into a storage folder before
// the program starts, logging in from the dashboard, and reading the draft list.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const ROOT = resolve(new URL('../..', import.meta.url).pathname);
const BUILD = process.env.TAVIR_BUILD_DIR || join(ROOT, 'build');

export const SELLER_NIP = '5265877635';
export const TOKEN = '20260101-EC-0123456789|nip-5265877635|0123456789abcdef0123';

// The fields of a draft the FA(3) builder and the schema accept, as the issue page saves them.
export function draftFields(number, changes = {}) {
  return {
    nip_seller: SELLER_NIP, seller_name: 'Kowalski i Wspólnicy sp. z o.o.',
    seller_address_line1: 'ul. Prosta 1, 00-001 Warszawa', seller_address_country: 'PL',
    invoice_type: 'FA', issue_date: '2026-01-15', delivery_date: '2026-01-14', due_date: '2026-01-29',
    payment_method: 'Przelew', currency: 'PLN', buyer_nip: '9999999999', buyer_name: 'Nowak Handel S.A.',
    buyer_address_country: 'PL', buyer_address_line1: 'ul. Krzywa 2, 30-002 Kraków', invoice_number: number,
    ...changes,
  };
}

export const ITEMS = [{ description: 'Usługa', quantity: 3, unit_price_net: 100, vat_rate: 23, unit: 'szt' }];

// A storage folder with the KSeF settings of the fake's seller saved and these drafts.
export function seededStorage(drafts) {
  const storage = mkdtempSync(join(tmpdir(), 'tavir-drafts-'));
  const plan = join(storage, 'seed.json');
  writeFileSync(plan, JSON.stringify({ ksef_nip: SELLER_NIP, ksef_token: TOKEN, drafts }));
  const run = spawnSync(join(BUILD, 'tests', 'http', 'seed_invoices', 'seed_invoices'), [storage, plan],
                        { env: { ...process.env, HOME: storage }, encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  return storage;
}

// Logs in to KSeF with the saved settings from the dashboard.
export async function logIn(page, appUrl) {
  await page.goto(appUrl + '/');
  await Promise.all([page.waitForNavigation(), page.click('#login-button')]);
  await page.locator('#logout-button').waitFor();
}

// The requests the fake logged to `file`, one object per line.
export function loggedRequests(file) {
  if (!existsSync(file)) return [];
  return readFileSync(file, 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line));
}

export async function waitFor(condition, what, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  while (!condition()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// Makes a default invoice template in the editor the issue page offers when there is none.
export async function makeTemplate(page, appUrl) {
  await page.goto(appUrl + '/wystaw-fakture');
  await page.click('#stworz-szablon-button');
  await page.locator('#template-editor .template-field[data-id="chkNIP"]').waitFor();
  await page.fill('#template-name', 'Usługi krajowe');
  await page.check('#template-default');
  await page.click('#template-save');
  await page.locator('#template-messages .message-title', { hasText: 'Szablon został zapisany.' }).waitFor();
}

// Issues an invoice of one row on the issue page as the seller of the fake KSeF; the page goes
// on to the draft list. Returns the invoice number the page gave.
export async function issueInvoice(page, appUrl, buyerName) {
  await page.goto(appUrl + '/wystaw-fakture');
  await page.locator('#issue-page[data-ready="1"]').waitFor();
  await page.waitForFunction(() => document.getElementById('f-invoice_number').value !== '');
  const number = await page.inputValue('#f-invoice_number');
  await page.fill('#f-nip_seller', SELLER_NIP);
  await page.fill('#f-seller_name', 'Kowalski i Wspólnicy sp. z o.o.');
  await page.fill('#f-seller_address_line1', 'ul. Prosta 1, 00-001 Warszawa');
  await page.fill('#f-buyer_nip', '7740001454');
  await page.fill('#f-buyer_name', buyerName);
  await page.fill('#f-buyer_address_line1', 'ul. Długa 5, 30-001 Kraków');
  if (await page.locator('#f-issue_place').count()) await page.fill('#f-issue_place', 'Warszawa');
  const row = page.locator('#items-body tr.item-row').first();
  await row.locator('[data-key="name"]').fill('Usługa programistyczna');
  await row.locator('[data-key="quantity"]').fill('3');
  await row.locator('[data-key="price"]').fill('100');
  await row.locator('[data-key="vat"]').selectOption('23');
  await Promise.all([page.waitForURL(/\/faktury-robocze$/), page.click('#save-button')]);
  return number;
}

// The row of the invoice numbered `number` in the drafts table or the table of sent invoices.
export const draftRow = (page, number) => page.locator('#drafts-table tbody tr', { hasText: number });
export const sentRow = (page, number) => page.locator('#sent-table tbody tr', { hasText: number });
