// Dashboard script: the payment mark toggle, the sortable headers of the invoice tables, the
// "Pokaż" buttons and the payment filter of the visible rows.
(function () {
  'use strict';

  function setPaymentMark(button, status) {
    button.dataset.status = String(status);
    button.classList.toggle('payment-paid', status === 1);
    button.classList.toggle('payment-unpaid', status !== 1);
    button.replaceChildren();
    if (status === 1) {
      var icon = document.createElement('i');
      icon.className = 'fas fa-check-circle';
      button.appendChild(icon);
      button.appendChild(document.createTextNode(' Opłacona'));
    } else {
      button.appendChild(document.createTextNode('Do zapłaty'));
    }
  }

  function togglePayment(button) {
    button.disabled = true;
    fetch('/toggle_payment', {
      method: 'POST',
      headers: {'Content-Type': 'application/json'},
      body: JSON.stringify({ksef_number: button.dataset.ksef})
    })
      .then(function (r) { return r.json(); })
      .then(function (data) {
        if (data && data.success) setPaymentMark(button, Number(data.status));
        else window.alert('Nie udało się zmienić statusu płatności: ' + ((data && data.error) || ''));
      })
      .catch(function () { window.alert('Nie udało się zmienić statusu płatności.'); })
      .finally(function () { button.disabled = false; });
  }

  function sortBy(header) {
    var table = header.closest('table');
    var col = header.dataset.col;
    var active = table.dataset.sortCol === col;
    var url = new URL(window.location.href);
    url.searchParams.set('tab', table.dataset.tab);
    url.searchParams.set('sort_col', col);
    url.searchParams.set('sort_dir', active && table.dataset.sortDir === 'desc' ? 'asc' : 'desc');
    window.location.href = url.toString();
  }

  // The invoice details view registers window.showInvoiceDetails; until then the PDF opens.
  function showInvoice(button) {
    var ksef = button.dataset.ksef;
    if (typeof window.showInvoiceDetails === 'function') {
      window.showInvoiceDetails(ksef, {sourceTab: button.dataset.sourceTab, counterpartyLabel: button.dataset.counterpartyLabel});
      return;
    }
    window.open('/pdf_faktury/' + encodeURIComponent(ksef), '_blank', 'noopener');
  }

  function applyPaymentFilter(filter) {
    document.querySelectorAll('.invoice-table tbody tr').forEach(function (row) {
      var mark = row.querySelector('.payment-toggle');
      var paid = mark && mark.dataset.status === '1';
      var hide = (filter === 'nieoplacone' && paid) || (filter === 'oplacone' && !paid);
      row.classList.toggle('d-none', hide);
    });
    document.querySelectorAll('#payment-filter [data-filter]').forEach(function (b) {
      b.classList.toggle('active', b.dataset.filter === filter);
    });
  }

  document.addEventListener('click', function (e) {
    var toggle = e.target.closest('.payment-toggle');
    if (toggle) { togglePayment(toggle); return; }
    var header = e.target.closest('.invoice-table th.sortable');
    if (header) { sortBy(header); return; }
    var open = e.target.closest('.pokaz-btn');
    if (open) { showInvoice(open); return; }
    var filter = e.target.closest('#payment-filter [data-filter]');
    if (filter) {
      var url = new URL(window.location.href);
      url.searchParams.set('payment_filter', filter.dataset.filter);
      window.history.replaceState(null, '', url.toString());
      applyPaymentFilter(filter.dataset.filter);
    }
  });

  function applyFilterOfThePane() {
    var pane = document.getElementById('tab-pane');
    if (pane) applyPaymentFilter(pane.dataset.paymentFilter || 'wszystkie');
  }
  document.addEventListener('DOMContentLoaded', applyFilterOfThePane);
  // The synchronisation puts a fresh table in place when it ends.
  document.addEventListener('dashboard:refreshed', applyFilterOfThePane);
})();
