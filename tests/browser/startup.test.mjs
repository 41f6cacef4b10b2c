// The program as a user starts it: the page opens, carries the security headers, and Ctrl+C
// (SIGINT) ends the program with exit code 0 leaving the database encrypted.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { startApp, launchBrowser, openPage } from './harness.mjs';

test('start page opens in the browser and SIGINT ends the program cleanly', async () => {
  const app = await startApp();
  const browser = await launchBrowser();
  try {
    const page = await openPage(browser, app);
    const response = await page.goto(app.url + '/');
    assert.equal(response.status(), 200);
    const headers = response.headers();
    assert.equal(headers['x-frame-options'], 'DENY');
    assert.equal(headers['x-content-type-options'], 'nosniff');
    await page.locator('nav .navbar-brand').waitFor();
    assert.match(await page.title(), /TAVIR-KSEF/);
    assert.match(app.output(), new RegExp(`Aplikacja uruchomiona na http://127\\.0\\.0\\.1:${app.port}`));
  } finally {
    await browser.close();
  }
  process.kill(app.pid, 'SIGINT');
  const result = await app.exited;
  assert.equal(result.code, 0);
  assert.equal(existsSync(join(app.storage, 'faktury.db')), false);
  assert.equal(existsSync(join(app.storage, 'faktury.db.enc')), true);
  await app.stop();
});

