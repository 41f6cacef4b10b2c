// Dashboard script: the payment mark toggle, the sortable headers of the invoice tables, the
// "Pokaż" buttons and the "(więcej...)" lists of goods. The payment filter, the sort and the
// paging are links the server answers for the whole tab.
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

  // The button is marked busy, not disabled: a disabled button would lose the keyboard focus.
  function togglePayment(button) {
    if (button.getAttribute('aria-busy') === 'true') return;
    button.setAttribute('aria-busy', 'true');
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
      .finally(function () { button.removeAttribute('aria-busy'); });
  }

  // The invoice details view registers window.showInvoiceDetails; until then the PDF opens.
  function showInvoice(button) {
    var ksef = button.dataset.ksef;
    if (typeof window.showInvoiceDetails === 'function') {
      window.showInvoiceDetails(ksef, {sourceTab: button.dataset.sourceTab, counterpartyLabel: button.dataset.counterpartyLabel,
        hasXml: !button.closest('tr.row-no-xml')});
      return;
    }
    window.open('/pdf_faktury/' + encodeURIComponent(ksef), '_blank', 'noopener');
  }

  // "(więcej...)" of a goods cell: a button that shows every name of the cell's tooltip.
  function prepareMoreItems(root) {
    (root || document).querySelectorAll('.invoice-table td span').forEach(function (span) {
      if (span.dataset.moreReady || span.textContent !== '(więcej...)') return;
      span.dataset.moreReady = '1';
      span.classList.add('more-items');
      span.tabIndex = 0;
      span.setAttribute('role', 'button');
      span.setAttribute('aria-expanded', 'false');
      span.setAttribute('aria-label', 'Pokaż wszystkie pozycje');
    });
  }

  function toggleMoreItems(span) {
    var box = span.parentElement;
    var list = box.querySelector('ul');
    if (!list) return;
    if (span.getAttribute('aria-expanded') === 'true') {
      list.replaceChildren.apply(list, JSON.parse(box.dataset.shortList).map(item));
      span.setAttribute('aria-expanded', 'false');
      span.textContent = '(więcej...)';
      return;
    }
    box.dataset.shortList = JSON.stringify(Array.prototype.map.call(list.children, function (li) { return li.textContent; }));
    list.replaceChildren.apply(list, (box.getAttribute('title') || '').split('\n').map(item));
    span.setAttribute('aria-expanded', 'true');
    span.textContent = '(mniej)';
  }

  function item(text) {
    var li = document.createElement('li');
    li.textContent = text;
    return li;
  }

  document.addEventListener('click', function (e) {
    var toggle = e.target.closest('.payment-toggle');
    if (toggle) { togglePayment(toggle); return; }
    // A click anywhere on a sortable header follows its link.
    var header = e.target.closest('.invoice-table th.sortable');
    if (header && !e.target.closest('a')) {
      var link = header.querySelector('a.sort-link');
      if (link) window.location.href = link.href;
      return;
    }
    var open = e.target.closest('.pokaz-btn');
    if (open) { showInvoice(open); return; }
    var more = e.target.closest('.more-items');
    if (more) { toggleMoreItems(more); return; }
    if (e.target.closest('#empty-download-button')) {
      var download = document.getElementById('ksef-download-button');
      if (download && !download.disabled) download.click();
    }
  });

  document.addEventListener('keydown', function (e) {
    if (e.key !== 'Enter' && e.key !== ' ') return;
    var more = e.target.closest && e.target.closest('.more-items');
    if (!more) return;
    e.preventDefault();
    toggleMoreItems(more);
  });

  document.addEventListener('DOMContentLoaded', function () { prepareMoreItems(); });
  // The synchronisation puts a fresh table in place when it ends.
  document.addEventListener('dashboard:refreshed', function () { prepareMoreItems(); });
})();
