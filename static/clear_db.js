// "Wyczyść bazę": a confirmation dialog that first counts what would be deleted, and only then
// lets the form be sent.
(function () {
  'use strict';

  var form = document.getElementById('clear-db-form');
  var root = document.getElementById('clear-db-modal');
  if (!form || !root || typeof bootstrap === 'undefined') return;
  var list = document.getElementById('clear-db-list');
  var confirmButton = document.getElementById('clear-db-confirm');
  var confirmed = false;

  function item(text) {
    var li = document.createElement('li');
    li.textContent = text;
    return li;
  }

  function show(summary) {
    var items = [
      'Faktury z KSeF: ' + summary.invoices + ' (w tym pobrane dokumenty XML: ' + summary.documents + ')',
      'Oznaczenia płatności „Opłacona”: ' + summary.payment_marks,
      'Faktury robocze: ' + summary.drafts + (summary.drafts_sent ? ' (w tym przyjęte przez KSeF: ' + summary.drafts_sent + ')' : ''),
      'Szablony faktur: ' + summary.templates,
      'Kontrahenci w katalogu: ' + summary.contractors,
      'Zapamiętani dostawcy i odbiorcy: ' + summary.suppliers
    ];
    if (summary.ksef_credentials) items.push('Zapisane dane logowania KSeF (NIP i token)');
    if (summary.seller_defaults) items.push('Dane sprzedawcy');
    list.replaceChildren.apply(list, items.map(item));
    confirmButton.disabled = false;
  }

  form.addEventListener('submit', function (e) {
    if (confirmed) return;
    e.preventDefault();
    confirmButton.disabled = true;
    list.replaceChildren(item('Liczę dane…'));
    bootstrap.Modal.getOrCreateInstance(root).show();
    fetch('/api/clear-db-summary', {headers: {Accept: 'application/json'}})
      .then(function (r) { return r.json(); })
      .then(function (summary) {
        if (!summary.success) throw new Error(summary.error || '');
        show(summary);
      })
      .catch(function () {
        list.replaceChildren(item('Nie udało się policzyć danych. Usunięte zostaną wszystkie faktury, faktury robocze, ' +
          'szablony, kontrahenci, oznaczenia płatności oraz zapisane dane logowania KSeF i dane sprzedawcy.'));
        confirmButton.disabled = false;
      });
  });

  confirmButton.addEventListener('click', function () {
    confirmed = true;
    confirmButton.disabled = true;
    form.submit();
  });
  root.addEventListener('shown.bs.modal', function () { confirmButton.focus(); });
})();
