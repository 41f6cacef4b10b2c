// The dashboard's release notice: filled in from the release check when the first check was
// still running as the page was made, and its "Zaktualizuj" button, which downloads the verified
// package and hands over to the updater (the program then ends).
(function () {
  'use strict';

  var box = document.getElementById('update-notice');
  var startButton = document.getElementById('start-update');
  var shutdownButton = document.getElementById('shutdown-button');
  var stop = window.tavirProgramStop;
  if (!box || !startButton || !stop) return;

  if (box.dataset.pending) {
    fetch('/api/check-updates')
      .then(function (r) { return r.json(); })
      .then(function (info) {
        if (!info || !info.has_update) return box.remove();
        box.querySelector('[data-field="latest_version"]').textContent = info.latest_version;
        startButton.dataset.sha256 = info.sha256 || '';
        delete box.dataset.pending;
        box.hidden = false;
      })
      .catch(function () { box.remove(); });
  }

  startButton.addEventListener('click', function () {
    var version = box.querySelector('[data-field="latest_version"]').textContent;
    if (!window.confirm('Zainstalować wersję ' + version + '? Program zostanie zamknięty, a baza zaszyfrowana.')) return;
    startButton.disabled = true;
    var note = stop.showMessage('Pobieram i sprawdzam paczkę aktualizacji…', 'info');
    stop.request(startButton.dataset.url, shutdownButton ? shutdownButton.dataset.csrf : '',
                 'Uruchomić aktualizację po zakończeniu tych zadań?', stop.waitingNote)
      .then(function (answer) {
        if (answer.status === 200) return stop.showEnded(answer.body.message, 'Nowa wersja uruchomi się sama po instalacji.');
        stop.showMessage(answer.body.message || ('Nie udało się uruchomić aktualizacji (HTTP ' + answer.status + ').'), 'danger');
      })
      .catch(function () { stop.showMessage('Nie udało się uruchomić aktualizacji: brak odpowiedzi programu.', 'danger'); })
      .finally(function () {
        if (note) note.remove();
        startButton.disabled = false;
      });
  });
})();
