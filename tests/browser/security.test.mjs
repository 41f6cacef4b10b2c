// The program against a hostile page and another user: a page of another origin, opened in
// the owner's own browser, changes nothing (not directly, and not with a request hidden in the
// body of a refused one); a browser without the launch secret sees only the short page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { launchBrowser, openPage, openStrangerPage, startApp } from './harness.mjs';

const NIP = '5260001246';

// The hostile page: it knows the program's port and tries to tick a supplier.
function hostilePage(appPort) {
  return `<!DOCTYPE html><html><body><script>
  (async () => {
    const target = 'http://127.0.0.1:${appPort}';
    const toggle = JSON.stringify({ nip: '${NIP}' });
    const inner = 'POST /toggle_supplier HTTP/1.1\\r\\nHost: 127.0.0.1:${appPort}\\r\\n' +
      'Content-Type: application/json\\r\\nContent-Length: ' + toggle.length + '\\r\\n\\r\\n' + toggle;
    // The hidden request, repeated so that one copy starts where the server's reading stops.
    let smuggled = '';
    for (const offset of [1024, 2048, 4096, 8192, 16384]) smuggled = smuggled.padEnd(offset - 250, ' ') + inner;
    smuggled += ' '.repeat(20000);
    const attempts = [
      () => fetch(target + '/toggle_supplier', { method: 'POST', mode: 'no-cors', credentials: 'include',
                                                 headers: { 'Content-Type': 'text/plain' }, body: toggle }),
      () => fetch(target + '/toggle_payment', { method: 'POST', mode: 'no-cors', credentials: 'include',
                                                headers: { 'Content-Type': 'text/plain' }, body: smuggled }),
    ];
    for (const attempt of attempts) {
      try { await attempt(); } catch (e) { /* a closed connection is a network error here */ }
    }
    document.title = 'done';
  })();
  </script></body></html>`;
}

test('a page of another origin opened in the owner\'s browser changes nothing', async () => {
  const app = await startApp();
  const hostile = createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end(hostilePage(app.port));
  });
  await new Promise((r) => hostile.listen(0, '127.0.0.1', r));
  const browser = await launchBrowser();
  try {
    const page = await openPage(browser, app);
    await page.goto(`http://127.0.0.1:${hostile.address().port}/`);
    await page.waitForFunction(() => document.title === 'done');
    await page.goto(app.url + '/');
    // The owner's own first tick selects the supplier: nothing ticked it before.
    const answer = await page.evaluate(async (nip) => {
      const r = await fetch('/toggle_supplier', { method: 'POST', headers: { 'Content-Type': 'application/json' },
                                                  body: JSON.stringify({ nip }) });
      return r.json();
    }, NIP);
    assert.deepEqual(answer, { selected: true, success: true });
  } finally {
    await browser.close();
    hostile.close();
    await app.stop();
  }
});

test('a browser without the launch secret gets the short page, static files stay open', async () => {
  const app = await startApp();
  const browser = await launchBrowser();
  try {
    const page = await openStrangerPage(browser, app);
    for (const path of ['/', '/ksef-settings', '/zestawienia', '/?launch=not-the-token']) {
      const response = await page.goto(app.url + path);
      assert.equal(response.status(), 403, path);
      assert.match(await page.locator('body').innerText(), /Otwórz program z jego skrótu/);
      assert.equal(await page.locator('nav').count(), 0, path);
    }
    const css = await page.goto(app.url + '/static/custom_tab_borders.css');
    assert.equal(css.status(), 200);
    assert.deepEqual(await page.context().cookies(), []);
  } finally {
    await browser.close();
    await app.stop();
  }
});
