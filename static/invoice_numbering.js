// Invoice numbering on the KSeF settings page: saves the chosen number format, sets the next
// number by hand and keeps the preview of the next sales-invoice number current.
(function () {
  'use strict';
  var formatSelect = document.getElementById('invoice_number_format');
  if (!formatSelect) return;
  var preview = document.getElementById('next-invoice-number');
  var message = document.getElementById('invoice-number-message');
  var nextInput = document.getElementById('next_invoice_number');

  function show(text, ok) {
    message.textContent = text;
    message.className = 'alert py-2 small ' + (ok ? 'alert-success' : 'alert-danger');
  }

  function postJson(url, body) {
    return fetch(url, {
      method: 'POST',
      headers: {'Content-Type': 'application/json'},
      body: JSON.stringify(body)
    }).then(function (res) { return res.json(); });
  }

  function refreshPreview() {
    return fetch('/api/next-invoice-number?type=FA')
      .then(function (res) { return res.json(); })
      .then(function (data) { preview.textContent = data.status === 'success' ? data.invoice_number : '—'; });
  }

  // Posts the body, shows the answer's message and, after a change, the new proposal.
  function submit(url, body, fallback) {
    postJson(url, body)
      .then(function (data) {
        show(data.message || fallback, data.status === 'success');
        if (data.status === 'success') return refreshPreview();
      })
      .catch(function (err) { show('Błąd: ' + err, false); });
  }

  document.getElementById('save-invoice-number-format').addEventListener('click', function () {
    submit('/api/save-invoice-number-format', {format: formatSelect.value}, 'Nie udało się zapisać formatu.');
  });
  document.getElementById('set-next-invoice-number').addEventListener('click', function () {
    submit('/api/set-next-invoice-number', {next_number: nextInput.value}, 'Nie udało się ustawić numeru.');
  });
})();
