// What the synchronisation tests share: the KSeF credentials of the fake, invoices in the shape
// KSeF v2 lists them, a file of them for the fake, logging in from the settings page and the
// actions under "Więcej".
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const NIP = '1234567890';
export const TOKEN = '20250101-EC-ABCDEF|nip-1234567890|0123456789abcdef0123';

// One invoice for the fake's --invoices file, stored at `storedAt` (a Date) under `subject`.
export function invoice(number, subject, storedAt, seller) {
  const date = storedAt.toISOString().replace(/\.\d+Z$/, '+00:00');
  const xml = `<?xml version="1.0" encoding="UTF-8"?><Faktura xmlns="http://crd.gov.pl/wzor/2025/06/25/13775/">` +
    `<Podmiot1><DaneIdentyfikacyjne><NIP>${seller}</NIP><Nazwa>Firma ${seller}</Nazwa></DaneIdentyfikacyjne></Podmiot1>` +
    `<Fa><P_2>FV/${number}</P_2><P_15>123.00</P_15></Fa></Faktura>`;
  return {
    subject_type: subject,
    xml,
    metadata: { ksefNumber: number, permanentStorageDate: date, invoiceNumber: `FV/${number}`,
      seller: { nip: seller, name: `Firma ${seller}` },
      buyer: { identifier: { type: 'Nip', value: NIP }, name: 'Nasza Firma' }, grossAmount: 123 },
  };
}

export const daysAgo = (days) => new Date(Date.now() - days * 86400000);

// Writes the invoices to a file of a temporary folder; remove() deletes the folder.
export function invoicesFile(invoices) {
  const folder = mkdtempSync(join(tmpdir(), 'tavir-sync-'));
  const file = join(folder, 'invoices.json');
  writeFileSync(file, JSON.stringify(invoices));
  return { file, folder, remove: () => rmSync(folder, { recursive: true, force: true }) };
}

// Clicks one of the actions under the dashboard's "Więcej" menu.
export async function clickInMore(page, selector) {
  await page.click('#more-actions');
  await page.click(selector);
}

// Saves the credentials on the settings page and logs in to the fake KSeF.
export async function saveSettingsAndLogIn(page, appUrl) {
  await page.goto(appUrl + '/ksef-settings');
  await page.fill('#ksef_nip', NIP);
  await page.fill('#ksef_token', TOKEN);
  await Promise.all([page.waitForNavigation(), page.click('#save-ksef-settings')]);
  await Promise.all([page.waitForNavigation(), page.click('#login-button')]);
}

// The end of the synchronisation job the page follows, read at once when it shows (the page
// reloads itself soon after): the final status, message and log lines.
export async function waitForSyncEnd(page) {
  const handle = await page.waitForFunction(() => {
    const progress = document.querySelector('#sync-progress[data-finished]');
    if (!progress) return null;
    return { status: progress.dataset.finished, message: document.getElementById('sync-message').innerText,
      log: document.getElementById('sync-log').innerText };
  });
  return handle.jsonValue();
}

// The page after the reload that follows a synchronisation which brought something: its
// progress panel starts afresh.
export async function waitForReloadAfterSync(page) {
  await page.waitForFunction(() => {
    const progress = document.getElementById('sync-progress');
    return progress && !progress.dataset.finished && document.readyState === 'complete';
  });
}
