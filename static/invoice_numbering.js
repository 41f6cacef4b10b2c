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

  document.getElementById('save-invoice-number-format').addEventListener('click', function () {
    postJson('/api/save-invoice-number-format', {format: formatSelect.value})
      .then(function (data) {
        show(data.message || 'Nie udało się zapisać formatu.', data.status === 'success');
        if (data.status === 'success') return refreshPreview();
      })
      .catch(function (err) { show('Błąd: ' + err, false); });
  });

  document.getElementById('set-next-invoice-number').addEventListener('click', function () {
    postJson('/api/set-next-invoice-number', {next_number: nextInput.value})
      .then(function (data) {
        show(data.message || 'Nie udało się ustawić numeru.', data.status === 'success');
        if (data.status === 'success') return refreshPreview();
      })
      .catch(function (err) { show('Błąd: ' + err, false); });
  });
})();
