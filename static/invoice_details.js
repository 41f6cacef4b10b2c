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
  var PRICE_KEYS = {cena_netto_po_rabacie: true, wartosc_netto: true, kwota_vat: true, wartosc_brutto: true};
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

  // The amounts come written the Polish way by the server, from their decimal values.
  function amount(formatted, raw) {
    return formatted === null || formatted === undefined ? shown(raw) : String(formatted);
  }

  // A KSeF number that breaks only after its dashes.
  function ksefNumberNode(number) {
    var span = el('span', 'ksef-number');
    String(number || '-').split('-').forEach(function (part, i, parts) {
      span.appendChild(document.createTextNode(part + (i < parts.length - 1 ? '-' : '')));
      if (i < parts.length - 1) span.appendChild(document.createElement('wbr'));
    });
    return span;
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
      var cell = el('td', row[2] || '');
      if (row[1] instanceof Node) cell.appendChild(row[1]);
      else cell.textContent = shown(row[1]);
      tr.append(el('th', 'w-25 text-muted fw-normal', row[0]), cell);
      tbody.appendChild(tr);
    });
    table.appendChild(tbody);
    return table;
  }

  function headerSection(h, d) {
    var box = section('Dane faktury');
    box.appendChild(pairTable([
      ['Numer faktury', h.numer_faktury],
      ['Numer KSeF', ksefNumberNode(h.ksef_number)],
      ['Data wystawienia', h.issue_date, 'date-cell'],
      ['Data sprzedaży', h.sale_date, 'date-cell'],
      ['Termin płatności', h.due_date, 'date-cell'],
      ['Forma płatności', PAYMENT_FORMS[h.payment_method] || h.payment_method],
      ['Waluta', h.currency],
      ['Sprzedawca', party(h.seller_name, h.seller_nip)],
      ['Nabywca', party(h.buyer_name, h.buyer_nip)],
      ['Suma netto', amount(d.total_net, h.total_net), 'amount'],
      ['Suma VAT', amount(d.total_vat, h.total_vat), 'amount'],
      ['Suma brutto', amount(d.total_gross, h.total_gross), 'amount']
    ], 'invoice-details-header'));
    return box;
  }

  function linesSection(lines, shownLines) {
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
    lines.forEach(function (line, i) {
      var tr = el('tr');
      var formatted = shownLines[i] || {};
      LINE_COLUMNS.forEach(function (col) {
        var key = col[0];
        var text = PRICE_KEYS[key] ? amount(formatted[key], line[key]) : shown(line[key]);
        tr.appendChild(el('td', PRICE_KEYS[key] ? 'amount' : '', text));
      });
      tbody.appendChild(tr);
    });
    table.append(thead, tbody);
    wrapper.appendChild(table);
    box.appendChild(wrapper);
    return box;
  }

  function metaSection(meta, shownMeta) {
    var box = section('Metadane KSeF');
    if (meta._uwaga) box.appendChild(el('div', 'alert alert-info py-2 invoice-details-note', meta._uwaga));
    var rows = Object.keys(meta).filter(function (k) { return k !== '_uwaga'; })
      .map(function (k) {
        if (k in shownMeta) return [k, amount(shownMeta[k], meta[k]), 'amount-text'];
        if (k === 'Numer KSeF') return [k, ksefNumberNode(meta[k])];
        return [k, meta[k]];
      });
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
    var d = data.display || {};
    body.replaceChildren(lead, headerSection(h, d), linesSection(data.pozycje || [], d.pozycje || []),
      metaSection(data.meta || {}, d.meta || {}));
  }

  // The downloads exist only for an invoice whose XML is stored.
  function showDownloads(shown) {
    ['Xml', 'Pdf'].forEach(function (which) {
      document.getElementById(MODAL_ID + which).classList.toggle('d-none', !shown);
    });
  }

  function r404(data) { return data.error === 'Brak danych XML w bazie'; }

  window.showInvoiceDetails = function (ksefNumber, options) {
    options = options || {};
    var root = modal();
    var body = document.getElementById(MODAL_ID + 'Body');
    var encoded = encodeURIComponent(ksefNumber);
    root.querySelector('.modal-title').textContent = 'Faktura ' + ksefNumber;
    document.getElementById(MODAL_ID + 'Xml').href = '/pobierz_xml/' + encoded;
    document.getElementById(MODAL_ID + 'Pdf').href = '/pdf_faktury/' + encoded;
    showDownloads(options.hasXml !== false);
    showMessage(body, 'Wczytywanie szczegółów faktury…', 'light');
    bootstrap.Modal.getOrCreateInstance(root).show();

    var request = ++latestRequest;
    fetch('/szczegoly_faktury/' + encoded, {headers: {'Accept': 'application/json'}})
      .then(function (r) {
        return r.json().catch(function () { return {error: 'Nieprawidłowa odpowiedź serwera (' + r.status + ').'}; });
      })
      .then(function (data) {
        if (request !== latestRequest) return;
        if (data.error) {
          showDownloads(false);
          showMessage(body, r404(data) ? data.error + '. Dokument XML tej faktury nie jest jeszcze pobrany — użyj „Pobierz z KSeF”.' : data.error,
            r404(data) ? 'warning' : 'danger');
          return;
        }
        showDownloads(true);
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
