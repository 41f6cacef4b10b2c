// Invoice details modal of the dashboard: window.showInvoiceDetails(ksefNumber, options) loads
// /szczegoly_faktury/<number> and shows the header data, the line items, the KSeF metadata and
// links to the XML download and the PDF. Invoices come from other companies, so every value
// goes into the page as text (textContent), never as HTML.
(function () {
  'use strict';

  var MODAL_ID = 'invoiceDetailsModal';
  var PAYMENT_FORMS = {'1': 'Gotówka', '2': 'Karta', '3': 'Bon', '4': 'Czek', '5': 'Kredyt', '6': 'Przelew', '7': 'Mobilna'};
  var LINE_COLUMNS = [
    ['lp', 'Lp.'], ['nazwa', 'Nazwa'], ['ilosc', 'Ilość'], ['jednostka', 'J.m.'],
    ['cena_netto_po_rabacie', 'Cena netto'], ['wartosc_netto', 'Wartość netto'], ['stawka_vat', 'Stawka VAT'],
    ['kwota_vat', 'Kwota VAT'], ['wartosc_brutto', 'Wartość brutto'], ['rabat', 'Rabat']
  ];
  var PRICE_KEYS = {cena_netto_po_rabacie: 4, wartosc_netto: 2, kwota_vat: 2, wartosc_brutto: 2};
  var latestRequest = 0;

  function el(tag, className, text) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function shown(value) {
    return value === null || value === undefined || value === '' ? '-' : String(value);
  }

  function amount(value, maxDecimals) {
    if (typeof value !== 'number') return shown(value);
    return value.toLocaleString('pl-PL', {minimumFractionDigits: 2, maximumFractionDigits: maxDecimals});
  }

  function party(name, nip) {
    return nip ? shown(name) + ' (NIP: ' + nip + ')' : shown(name);
  }

  function modal() {
    var root = document.getElementById(MODAL_ID);
    if (root) return root;
    root = el('div', 'modal fade');
    root.id = MODAL_ID;
    root.tabIndex = -1;
    root.setAttribute('aria-hidden', 'true');
    root.setAttribute('aria-labelledby', MODAL_ID + 'Title');
    var dialog = el('div', 'modal-dialog modal-xl modal-dialog-scrollable');
    var content = el('div', 'modal-content');
    var header = el('div', 'modal-header');
    var title = el('h5', 'modal-title', 'Szczegóły faktury');
    title.id = MODAL_ID + 'Title';
    var close = el('button', 'btn-close');
    close.type = 'button';
    close.setAttribute('data-bs-dismiss', 'modal');
    close.setAttribute('aria-label', 'Zamknij');
    header.append(title, close);
    var body = el('div', 'modal-body');
    body.id = MODAL_ID + 'Body';
    var footer = el('div', 'modal-footer');
    var xmlLink = el('a', 'btn btn-outline-secondary', 'Pobierz XML');
    xmlLink.id = MODAL_ID + 'Xml';
    xmlLink.setAttribute('download', '');
    var pdfLink = el('a', 'btn btn-outline-primary', 'Otwórz PDF');
    pdfLink.id = MODAL_ID + 'Pdf';
    pdfLink.target = '_blank';
    pdfLink.rel = 'noopener';
    var closeButton = el('button', 'btn btn-secondary', 'Zamknij');
    closeButton.type = 'button';
    closeButton.setAttribute('data-bs-dismiss', 'modal');
    footer.append(xmlLink, pdfLink, closeButton);
    content.append(header, body, footer);
    dialog.appendChild(content);
    root.appendChild(dialog);
    document.body.appendChild(root);
    return root;
  }

  function section(title) {
    var box = el('section', 'mb-4');
    box.appendChild(el('h6', 'fw-semibold border-bottom pb-1', title));
    return box;
  }

  // A two-column table of label and value rows.
  function pairTable(rows, className) {
    var table = el('table', 'table table-sm mb-0 ' + className);
    var tbody = el('tbody');
    rows.forEach(function (row) {
      var tr = el('tr');
      tr.append(el('th', 'w-25 text-muted fw-normal', row[0]), el('td', '', shown(row[1])));
      tbody.appendChild(tr);
    });
    table.appendChild(tbody);
    return table;
  }

  function headerSection(h) {
    var box = section('Dane faktury');
    box.appendChild(pairTable([
      ['Numer faktury', h.numer_faktury],
      ['Numer KSeF', h.ksef_number],
      ['Data wystawienia', h.issue_date],
      ['Data sprzedaży', h.sale_date],
      ['Termin płatności', h.due_date],
      ['Forma płatności', PAYMENT_FORMS[h.payment_method] || h.payment_method],
      ['Waluta', h.currency],
      ['Sprzedawca', party(h.seller_name, h.seller_nip)],
      ['Nabywca', party(h.buyer_name, h.buyer_nip)],
      ['Suma netto', h.total_net],
      ['Suma VAT', h.total_vat],
      ['Suma brutto', h.total_gross]
    ], 'invoice-details-header'));
    return box;
  }

  function linesSection(lines) {
    var box = section('Pozycje');
    if (!lines.length) {
      box.appendChild(el('p', 'text-muted mb-0', 'Faktura nie ma pozycji.'));
      return box;
    }
    var wrapper = el('div', 'table-responsive');
    var table = el('table', 'table table-sm table-striped align-middle mb-0 invoice-details-lines');
    var headRow = el('tr');
    LINE_COLUMNS.forEach(function (col) { headRow.appendChild(el('th', PRICE_KEYS[col[0]] ? 'text-end' : '', col[1])); });
    var thead = el('thead');
    thead.appendChild(headRow);
    var tbody = el('tbody');
    lines.forEach(function (line) {
      var tr = el('tr');
      LINE_COLUMNS.forEach(function (col) {
        var key = col[0];
        var text = PRICE_KEYS[key] ? amount(line[key], PRICE_KEYS[key]) : shown(line[key]);
        tr.appendChild(el('td', PRICE_KEYS[key] ? 'text-end' : '', text));
      });
      tbody.appendChild(tr);
    });
    table.append(thead, tbody);
    wrapper.appendChild(table);
    box.appendChild(wrapper);
    return box;
  }

  function metaSection(meta) {
    var box = section('Metadane KSeF');
    if (meta._uwaga) box.appendChild(el('div', 'alert alert-info py-2 invoice-details-note', meta._uwaga));
    var rows = Object.keys(meta).filter(function (k) { return k !== '_uwaga'; })
      .map(function (k) { return [k, meta[k]]; });
    box.appendChild(pairTable(rows, 'invoice-details-meta'));
    return box;
  }

  function showMessage(body, text, kind) {
    body.replaceChildren(el('div', 'alert alert-' + kind + ' mb-0', text));
  }

  function render(body, data, options) {
    var h = data.header || {};
    var counterparty = options.sourceTab === '1' ? party(h.buyer_name, h.buyer_nip) : party(h.seller_name, h.seller_nip);
    var lead = el('p', 'lead mb-3');
    lead.textContent = (options.counterpartyLabel || (options.sourceTab === '1' ? 'Nabywca' : 'Sprzedawca')) +
      ': ' + counterparty;
    body.replaceChildren(lead, headerSection(h), linesSection(data.pozycje || []), metaSection(data.meta || {}));
  }

  window.showInvoiceDetails = function (ksefNumber, options) {
    options = options || {};
    var root = modal();
    var body = document.getElementById(MODAL_ID + 'Body');
    var encoded = encodeURIComponent(ksefNumber);
    root.querySelector('.modal-title').textContent = 'Faktura ' + ksefNumber;
    document.getElementById(MODAL_ID + 'Xml').href = '/pobierz_xml/' + encoded;
    document.getElementById(MODAL_ID + 'Pdf').href = '/pdf_faktury/' + encoded;
    showMessage(body, 'Wczytywanie szczegółów faktury…', 'light');
    bootstrap.Modal.getOrCreateInstance(root).show();

    var request = ++latestRequest;
    fetch('/szczegoly_faktury/' + encoded, {headers: {'Accept': 'application/json'}})
      .then(function (r) {
        return r.json().catch(function () { return {error: 'Nieprawidłowa odpowiedź serwera (' + r.status + ').'}; });
      })
      .then(function (data) {
        if (request !== latestRequest) return;
        if (data.error) { showMessage(body, data.error, 'danger'); return; }
        if (data.header && data.header.numer_faktury) {
          root.querySelector('.modal-title').textContent = 'Faktura ' + data.header.numer_faktury;
        }
        render(body, data, options);
      })
      .catch(function () {
        if (request === latestRequest) showMessage(body, 'Nie udało się wczytać szczegółów faktury.', 'danger');
      });
  };
})();
