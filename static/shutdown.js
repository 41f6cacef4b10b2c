// The "Zamknij program" button, and the stop request it shares with the update button: the
// program answers 409 while a background job runs, and then the user may choose to wait for the
// job; only a 200 answer means that the program is ending.
(function () {
  'use strict';

  function el(tag, className, text) {
    var node = document.createElement(tag);
    node.className = className;
    if (text) node.textContent = text;
    return node;
  }

  // A message like the page's flash messages, at the top of the page.
  function showMessage(text, category) {
    var area = document.getElementById('message-area');
    if (!area) return window.alert(text);
    var box = el('div', 'alert alert-' + category + ' alert-dismissible fade show shadow-sm');
    box.setAttribute('role', 'alert');
    box.dataset.category = category;
    var close = el('button', 'btn-close');
    close.type = 'button';
    close.setAttribute('data-bs-dismiss', 'alert');
    close.setAttribute('aria-label', 'Zamknij');
    box.append(el('i', 'fa-solid alert-icon me-2'), el('span', 'alert-text', text), close);
    area.appendChild(box);
    return box;
  }

  function post(url, token, wait) {
    return fetch(url + (wait ? '?wait=1' : ''), {method: 'POST', headers: {'X-CSRF-Token': token}})
      .then(function (r) {
        return r.json().catch(function () { return {}; }).then(function (body) { return {status: r.status, body: body || {}}; });
      });
  }

  // Posts the stop request; when jobs refuse it, asks `waitQuestion` and, if the user agrees,
  // posts it again to stop once the jobs have ended (onWaiting runs meanwhile).
  function requestStop(url, token, waitQuestion, onWaiting) {
    return post(url, token, false).then(function (answer) {
      var jobs = answer.body.running_jobs;
      if (answer.status !== 409 || !jobs || !jobs.length) return answer;
      if (!window.confirm(answer.body.message + '\n\n' + waitQuestion)) return answer;
      var note = onWaiting ? onWaiting(jobs) : null;
      return post(url, token, true).finally(function () { if (note) note.remove(); });
    });
  }

  // Replaces the page by a closing text once the program has agreed to end.
  function showEnded(title, detail) {
    var box = el('div', 'container py-5 text-center');
    box.id = 'program-ended';
    box.append(el('h1', 'h4', title), el('p', 'text-muted', detail));
    document.body.replaceChildren(box);
  }

  function waitingNote(jobs) {
    return showMessage('Czekam na zakończenie zadań: ' + jobs.join(', ') + '…', 'info');
  }

  window.tavirProgramStop = {request: requestStop, showMessage: showMessage, showEnded: showEnded, waitingNote: waitingNote};

  var button = document.getElementById('shutdown-button');
  if (!button) return;
  button.addEventListener('click', function () {
    if (!window.confirm('Zamknąć program? Baza zostanie zaszyfrowana.')) return;
    button.disabled = true;
    requestStop('/shutdown', button.dataset.csrf, 'Zamknąć program po zakończeniu tych zadań?', waitingNote)
      .then(function (answer) {
        if (answer.status === 200) return showEnded('Program został zamknięty.', 'Możesz zamknąć tę kartę przeglądarki.');
        showMessage(answer.body.message || ('Nie udało się zamknąć programu (HTTP ' + answer.status + ').'), 'danger');
      })
      .catch(function () { showMessage('Nie udało się zamknąć programu: brak odpowiedzi programu.', 'danger'); })
      .finally(function () { button.disabled = false; });
  });
})();
