// The draft list: sending a draft to KSeF, refreshing its KSeF status, the UPO, the XML
// preview and deleting a draft. Changing requests carry the page's drafts token. A row being
// sent follows its send job and the page reloads once the job has ended.
(function () {
  'use strict';

  var page = document.getElementById('page-drafts');
  if (!page) return;
  var CSRF_TOKEN = page.dataset.csrf;
  var JOB_POLL_MS = 2000;

  function draftUrl(id, tail) {
    return '/api/draft-invoice/' + encodeURIComponent(id) + (tail || '');
  }

  function postJson(url) {
    return fetch(url, {method: 'POST', headers: {'Content-Type': 'application/json', 'X-CSRF-Token': CSRF_TOKEN}});
  }

  // The answer's JSON with the HTTP outcome; an answer that is not JSON counts as an empty one.
  function readAnswer(response) {
    return response.json().catch(function () { return {}; }).then(function (data) {
      return {ok: response.ok && data && data.status === 'success', data: data || {}};
    });
  }

  function sendDraft(id) {
    fetch('/api/ksef-login-status', {headers: {'Accept': 'application/json'}})
      .then(function (r) { return r.json(); })
      .then(function (login) {
        if (!login || !login.logged_in) {
          alert('Nie jesteś zalogowany do KSeF.\nPrzejdź do panelu głównego i zaloguj się przed wysyłką faktury.');
          return;
        }
        if (!confirm('Wysłać tę fakturę do KSeF?\n(Sesja aktywna dla NIP: ' + login.ksef_nip + ')')) return;
        postJson(draftUrl(id, '/send-ksef'))
          .then(readAnswer)
          .then(function (answer) {
            if (answer.ok) {
              alert('Wysyłka uruchomiona. Za chwilę odświeżymy listę.');
              setTimeout(function () { window.location.reload(); }, 1200);
            } else {
              alert('Błąd: ' + (answer.data.message || 'Nie udało się uruchomić wysyłki.'));
            }
          })
          .catch(function (error) { alert('Błąd wysyłki: ' + error); });
      })
      .catch(function (error) { alert('Nie można sprawdzić sesji KSeF: ' + error); });
  }

  function refreshStatus(id) {
    postJson(draftUrl(id, '/ksef-refresh-status'))
      .then(readAnswer)
      .then(function (answer) {
        if (answer.ok) {
          alert(answer.data.message || 'Status odświeżony.');
          window.location.reload();
        } else {
          alert('Błąd: ' + (answer.data.message || 'Nie udało się odświeżyć statusu.'));
        }
      })
      .catch(function (error) { alert('Błąd odświeżania statusu: ' + error); });
  }

  function deleteDraft(id) {
    if (!confirm('Czy na pewno chcesz usunąć tę fakturę roboczą?\n\nTej operacji nie można cofnąć!')) return;
    fetch(draftUrl(id), {method: 'DELETE', headers: {'X-CSRF-Token': CSRF_TOKEN}})
      .then(readAnswer)
      .then(function (answer) {
        if (answer.ok) {
          alert('Faktura została usunięta');
          window.location.reload();
        } else {
          alert('Błąd: ' + (answer.data.message || 'Nie udało się usunąć faktury.'));
        }
      })
      .catch(function (error) { alert('Błąd usuwania: ' + error); });
  }

  function errorBox(text) {
    var box = document.createElement('div');
    box.className = 'alert alert-danger mb-0';
    box.textContent = text;
    return box;
  }

  function previewXml(id) {
    var body = document.getElementById('xml-preview-body');
    body.innerHTML = '<div class="text-center py-4"><div class="spinner-border text-primary" role="status"></div>' +
                     '<div class="mt-2">Generowanie XML...</div></div>';
    bootstrap.Modal.getOrCreateInstance(document.getElementById('xml-preview-modal')).show();
    fetch(draftUrl(id, '/xml'), {headers: {'Accept': 'application/json'}})
      .then(function (r) { return r.json(); })
      .then(function (data) {
        body.replaceChildren();
        if (!data || data.status !== 'success') {
          body.appendChild(errorBox((data && data.message) || 'Nie udało się przygotować podglądu XML.'));
          return;
        }
        var bar = document.createElement('div');
        bar.className = 'd-flex justify-content-between align-items-center mb-2';
        var label = document.createElement('span');
        label.className = 'fw-semibold';
        label.textContent = 'XML FA(3) dla KSeF';
        var download = document.createElement('a');
        download.className = 'btn btn-success btn-sm';
        download.href = draftUrl(id, '/download-xml');
        download.textContent = 'Pobierz XML';
        bar.append(label, download);
        var pre = document.createElement('pre');
        pre.id = 'xml-preview-text';
        pre.className = 'border rounded bg-light p-2 small';
        pre.style.maxHeight = '500px';
        pre.style.overflow = 'auto';
        pre.textContent = data.xml;
        body.append(bar, pre);
      })
      .catch(function (error) {
        body.replaceChildren(errorBox('Błąd: ' + error));
      });
  }

  // A row whose send job runs: the page reloads once the job has ended. A draft left "sending"
  // without a job (the program was restarted) is not followed: its refresh button tells.
  function followSendJob(id) {
    fetch(draftUrl(id, '/ksef-status'), {headers: {'Accept': 'application/json'}})
      .then(function (r) { return r.json(); })
      .then(function (data) {
        var job = data && data.job;
        if (!job) return;
        if (job.finished) {
          window.location.reload();
          return;
        }
        setTimeout(function () { followSendJob(id); }, JOB_POLL_MS);
      })
      .catch(function () { setTimeout(function () { followSendJob(id); }, JOB_POLL_MS); });
  }

  page.addEventListener('click', function (event) {
    var button = event.target.closest('button[data-id]');
    if (!button || button.disabled) return;
    var id = button.dataset.id;
    if (button.classList.contains('draft-send')) sendDraft(id);
    else if (button.classList.contains('draft-refresh')) refreshStatus(id);
    else if (button.classList.contains('draft-upo')) window.location.href = draftUrl(id, '/ksef-upo');
    else if (button.classList.contains('draft-xml-preview')) previewXml(id);
    else if (button.classList.contains('draft-delete')) deleteDraft(id);
  });

  document.querySelectorAll('#drafts-table tr[data-ksef-status="sending"]').forEach(function (row) {
    setTimeout(function () { followSendJob(row.dataset.draftId); }, JOB_POLL_MS);
  });

  if (window.location.hash === '#wyslane') {
    var sentTab = document.getElementById('sent-tab');
    if (sentTab && window.bootstrap) bootstrap.Tab.getOrCreateInstance(sentTab).show();
  }
})();
