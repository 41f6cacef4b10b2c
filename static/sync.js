// Synchronisation actions of the dashboard: starts the background job for the current tab or
// all tabs, polls it with a progress bar and its latest log lines, counts down KSeF's rate
// limit while it is active, and downloads the missing XML of every tab.
(function () {
  'use strict';

  var POLL_MS = 1000;
  var panel = document.getElementById('sync-panel');
  var currentButton = document.getElementById('sync-button');
  if (!panel || !currentButton) return;
  var disabled = currentButton.disabled;

  function el(tag, attrs, text) {
    var node = document.createElement(tag);
    Object.keys(attrs || {}).forEach(function (k) { node.setAttribute(k, attrs[k]); });
    if (text) node.textContent = text;
    return node;
  }

  function button(id, icon, label) {
    var b = el('button', {type: 'button', id: id, 'class': 'btn btn-outline-primary btn-sm'});
    b.appendChild(el('i', {'class': 'fa-solid ' + icon + ' me-1'}));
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

  // The buttons that call KSeF, by the kind of KSeF's limit they run into.
  var buttonsOf = {
    meta: [currentButton, allButton, document.querySelector('#download-form button[type="submit"]')],
    xml: [xmlButton, document.getElementById('missing-xml-button')]
  };
  var busy = false;
  var limited = {meta: false, xml: false};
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

  function showJob(job) {
    progress.classList.remove('d-none');
    statusLine.textContent = job.message || '';
    showLogs(job.logs);
    var waiting = job.status === 'waiting_rate_limit' && job.wait_seconds > 0;
    countdown.classList.toggle('d-none', !waiting);
    if (waiting) countdown.textContent = 'Limit KSeF aktywny, wznowienie za ' + job.wait_seconds + ' s';
    barFill.textContent = job.downloaded_total ? String(job.downloaded_total) : '';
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
        if (job.status === 'reauth_required') return;
        if (job.downloaded_total > 0) setTimeout(function () { window.location.reload(); }, 800);
      })
      .catch(function (e) { statusLine.textContent = 'Błąd odczytu stanu synchronizacji: ' + e.message; setBusy(false); });
  }

  function start(mode) {
    setBusy(true);
    progress.classList.remove('d-none');
    delete progress.dataset.finished;
    barFill.className = 'progress-bar progress-bar-striped progress-bar-animated';
    statusLine.textContent = 'Rozpoczynam synchronizację...';
    fetch('/synchronizuj_faktury', {
      method: 'POST',
      headers: {'Content-Type': 'application/json'},
      body: JSON.stringify({mode: mode, tab: currentButton.dataset.tab || '1'})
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

  currentButton.addEventListener('click', function () { start('current'); });
  allButton.addEventListener('click', function () { start('all'); });
  xmlButton.addEventListener('click', downloadMissingXml);
  watchRateLimit('meta');
  watchRateLimit('xml');
})();
