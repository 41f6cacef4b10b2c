// Synchronisation actions of the dashboard: "Pobierz z KSeF" (one job for all four tabs, its
// progress bar with the tab and how many of how many, the tables and counters refreshed in place
// when it ends), and under "Więcej" the background job for the current tab or all tabs and the
// download of the missing XML of every tab. KSeF's rate limit is counted down while it runs.
(function () {
  'use strict';

  var POLL_MS = 1000;
  var TAB_TITLES = {'1': 'Sprzedażowe', '2': 'Zakupowe', '3': 'Inne', '4': 'Upoważnione'};
  var panel = document.getElementById('sync-panel');
  var currentButton = document.getElementById('sync-button');
  var ksefButton = document.getElementById('ksef-download-button');
  if (!panel || !currentButton || !ksefButton) return;
  var disabled = currentButton.disabled;

  function el(tag, attrs, text) {
    var node = document.createElement(tag);
    Object.keys(attrs || {}).forEach(function (k) { node.setAttribute(k, attrs[k]); });
    if (text) node.textContent = text;
    return node;
  }

  function button(id, icon, label) {
    var b = el('button', {type: 'button', id: id, 'class': 'dropdown-item'});
    b.appendChild(el('i', {'class': 'fa-solid ' + icon + ' me-2'}));
    b.appendChild(document.createTextNode(label));
    b.disabled = disabled;
    return b;
  }

  var allButton = button('sync-all-button', 'fa-arrows-rotate', 'Synchronizuj wszystkie zakładki');
  var xmlButton = button('missing-xml-all-button', 'fa-file-arrow-down', 'Pobierz brakujące XML (wszystkie)');
  currentButton.after(allButton, xmlButton);

  var progress = el('div', {id: 'sync-progress', 'class': 'w-100 d-none'});
  var bar = el('div', {'class': 'progress mb-2', role: 'progressbar', 'aria-label': 'Postęp synchronizacji'});
  var barFill = el('div', {id: 'sync-progress-bar', 'class': 'progress-bar progress-bar-striped progress-bar-animated'});
  barFill.style.width = '100%';
  bar.appendChild(barFill);
  var statusLine = el('div', {id: 'sync-message', 'class': 'small fw-semibold mb-1'});
  var countdown = el('div', {id: 'sync-countdown', 'class': 'small text-warning-emphasis d-none'});
  var logList = el('ul', {id: 'sync-log', 'class': 'small text-muted mb-0 ps-3'});
  var xmlResult = el('div', {id: 'missing-xml-result', 'class': 'small d-none'});
  progress.append(bar, statusLine, countdown, logList);
  panel.querySelector('.card-body').append(progress, xmlResult);

  // The buttons that call KSeF, by the kind of KSeF's limit they run into; "Pobierz z KSeF"
  // waits out every limit in its job.
  var buttonsOf = {
    meta: [currentButton, allButton, document.querySelector('#download-form button[type="submit"]')],
    xml: [xmlButton, document.getElementById('missing-xml-button')],
    none: [ksefButton]
  };
  var busy = false;
  var limited = {meta: false, xml: false, none: false};
  function refreshButtons() {
    Object.keys(buttonsOf).forEach(function (kind) {
      buttonsOf[kind].forEach(function (b) { if (b) b.disabled = disabled || busy || limited[kind]; });
    });
  }
  function setBusy(value) {
    busy = value;
    refreshButtons();
  }

  function showLogs(logs) {
    logList.replaceChildren();
    (logs || []).slice(-5).forEach(function (line) { logList.appendChild(el('li', {}, line)); });
  }

  // "Sprzedażowe: 120 z 5000" on a bar filled that far, or the tab alone while the count is unknown.
  function showCounts(job) {
    var title = TAB_TITLES[job.current_tab] || '';
    var total = job.progress_total || 0;
    var done = Math.min(job.progress_done || 0, total);
    progress.dataset.tab = job.current_tab || '';
    progress.dataset.done = String(done);
    progress.dataset.total = String(total);
    if (job.finished) {
      barFill.style.width = '100%';
      barFill.textContent = 'Pobrano: ' + (job.downloaded_total || 0);
    } else if (total > 0) {
      barFill.classList.remove('progress-bar-animated', 'progress-bar-striped');
      barFill.style.width = Math.max(2, Math.round(100 * done / total)) + '%';
      barFill.textContent = title + ': ' + done + ' z ' + total;
    } else {
      barFill.classList.add('progress-bar-animated', 'progress-bar-striped');
      barFill.style.width = '100%';
      barFill.textContent = title;
    }
  }

  function showJob(job) {
    progress.classList.remove('d-none');
    statusLine.textContent = job.message || '';
    showLogs(job.logs);
    var waiting = job.status === 'waiting_rate_limit' && job.wait_seconds > 0;
    countdown.classList.toggle('d-none', !waiting);
    if (waiting) countdown.textContent = 'Limit KSeF aktywny, wznowienie za ' + job.wait_seconds + ' s';
    if (job.mode === 'ksef') showCounts(job);
    else barFill.textContent = job.downloaded_total ? String(job.downloaded_total) : '';
    if (job.finished) {
      barFill.classList.remove('progress-bar-animated', 'progress-bar-striped');
      var ok = job.status === 'done' && job.job_success;
      barFill.classList.add(ok ? 'bg-success' : 'bg-warning');
      progress.dataset.finished = job.status;
    }
  }

  function poll(jobId) {
    fetch('/synchronizuj_faktury_status/' + encodeURIComponent(jobId))
      .then(function (r) { return r.json(); })
      .then(function (job) {
        if (!job || job.success === false) throw new Error((job && job.message) || 'Brak zadania');
        showJob(job);
        if (!job.finished) return setTimeout(function () { poll(jobId); }, POLL_MS);
        setBusy(false);
        watchRateLimit('meta');  // a job that gave up on KSeF's limit leaves it running
        // A login that can't be renewed shows the login button at once.
        if (job.mode === 'ksef' || job.status === 'reauth_required') return refreshDashboard();
        if (job.downloaded_total > 0) setTimeout(function () { window.location.reload(); }, 800);
      })
      .catch(function (e) { statusLine.textContent = 'Błąd odczytu stanu synchronizacji: ' + e.message; setBusy(false); });
  }

  // The page's tables, counters and login state as the server shows them now, put in place.
  function refreshDashboard() {
    return fetch(window.location.href, {headers: {Accept: 'text/html'}})
      .then(function (r) { return r.text(); })
      .then(function (html) {
        var fresh = new DOMParser().parseFromString(html, 'text/html');
        ['stats', 'ksef-status', 'tab-pane', 'last-invoices', 'missing-xml-count'].forEach(function (id) {
          var node = fresh.getElementById(id);
          var old = document.getElementById(id);
          if (node && old) old.replaceWith(document.importNode(node, true));
          else if (node && id === 'last-invoices') document.querySelector('.tab-content').after(document.importNode(node, true));
        });
        var freshButton = fresh.getElementById('ksef-download-button');
        disabled = !freshButton || freshButton.disabled;
        refreshButtons();
        document.dispatchEvent(new CustomEvent('dashboard:refreshed'));
        progress.dataset.refreshed = '1';
      })
      .catch(function () { window.location.reload(); });
  }

  function start(mode) {
    setBusy(true);
    progress.classList.remove('d-none');
    delete progress.dataset.finished;
    delete progress.dataset.refreshed;
    barFill.className = 'progress-bar progress-bar-striped progress-bar-animated';
    barFill.style.width = '100%';
    barFill.textContent = '';
    statusLine.textContent = mode === 'ksef' ? 'Rozpoczynam pobieranie z KSeF...' : 'Rozpoczynam synchronizację...';
    var dateField = document.getElementById('date_from');
    var request = mode === 'ksef'
      ? {url: '/pobierz_z_ksef', body: {date_from: dateField ? dateField.value : ''}}
      : {url: '/synchronizuj_faktury', body: {mode: mode, tab: currentButton.dataset.tab || '1'}};
    fetch(request.url, {
      method: 'POST',
      headers: {'Content-Type': 'application/json'},
      body: JSON.stringify(request.body)
    })
      .then(function (r) { return r.json().then(function (body) { return {status: r.status, body: body}; }); })
      .then(function (answer) {
        // 409: a job of this NIP is running already; follow that one.
        if (answer.body.job_id) return poll(answer.body.job_id);
        statusLine.textContent = answer.body.message || 'Nie udało się uruchomić synchronizacji.';
        setBusy(false);
        if (answer.body.rate_limited) watchRateLimit('meta');
      })
      .catch(function () { statusLine.textContent = 'Nie udało się uruchomić synchronizacji.'; setBusy(false); });
  }

  function downloadMissingXml() {
    setBusy(true);
    xmlResult.className = 'small text-muted';
    xmlResult.textContent = 'Pobieram brakujące XML...';
    fetch('/pobierz_brakujace_xml', {method: 'POST', headers: {'Content-Type': 'application/json'}, body: '{}'})
      .then(function (r) { return r.json(); })
      .then(function (data) {
        xmlResult.replaceChildren();
        // KSeF refused the login: the page is shown again with the login button and the message.
        if (data.requires_reauth) return window.location.reload();
        if (!data.success) {
          xmlResult.className = data.rate_limited ? 'small text-warning-emphasis' : 'small text-danger';
          xmlResult.textContent = data.error || 'Nie udało się pobrać XML.';
        } else if (data.message) {
          xmlResult.className = 'small text-muted';
          xmlResult.textContent = data.message;
        } else {
          xmlResult.className = 'small ' + (data.errors.length ? 'text-warning-emphasis' : 'text-success');
          xmlResult.appendChild(el('div', {}, 'Pobrano XML: ' + data.downloaded + '. Pozostało brakujących: ' + data.remaining + '.'));
          data.errors.forEach(function (text) { xmlResult.appendChild(el('div', {}, text)); });
          var badge = document.getElementById('missing-xml-count');
          var tab = currentButton.dataset.tab;
          if (badge && data.remaining_by_tab && tab in data.remaining_by_tab) badge.textContent = data.remaining_by_tab[tab];
        }
        xmlResult.dataset.done = '1';
        watchRateLimit('xml');
      })
      .catch(function () { xmlResult.textContent = 'Nie udało się pobrać XML.'; })
      .finally(function () { setBusy(false); });
  }

  // Shows KSeF's limit of one kind with a live countdown and keeps the buttons that would run
  // into it disabled until it ends.
  var limitTimers = {};
  function limitLine(kind) {
    var id = 'rate-limit-' + kind;
    var line = document.getElementById(id);
    if (!line) {
      line = el('div', {id: id, 'class': 'text-warning-emphasis'});
      document.getElementById('sync-status').appendChild(line);
    }
    return line;
  }
  function watchRateLimit(kind) {
    fetch('/api/ksef-rate-limit-status?kind=' + kind)
      .then(function (r) { return r.json(); })
      .then(function (state) {
        if (!state.active) return;
        var left = state.seconds_left;
        var line = limitLine(kind);
        clearInterval(limitTimers[kind]);
        limited[kind] = true;
        refreshButtons();
        var tick = function () {
          if (left > 0) {
            line.textContent = 'Limit KSeF (' + kind + '): ' + left + ' s';
            left--;
            return;
          }
          clearInterval(limitTimers[kind]);
          line.textContent = '';
          limited[kind] = false;
          refreshButtons();
          // Another call may have lengthened the limit meanwhile.
          watchRateLimit(kind);
        };
        tick();
        limitTimers[kind] = setInterval(tick, 1000);
      })
      .catch(function () {});
  }

  ksefButton.addEventListener('click', function () { start('ksef'); });
  currentButton.addEventListener('click', function () { start('current'); });
  allButton.addEventListener('click', function () { start('all'); });
  xmlButton.addEventListener('click', downloadMissingXml);
  watchRateLimit('meta');
  watchRateLimit('xml');
})();
