// The issue-invoice page: fills the form (an edited draft, the seller's defaults, the proposed
// number), keeps the invoice rows with their live amounts and the document totals (computed
// exactly as the FA(3) document states them: each row's net rounded once to grosze, each rate's
// VAT rounded once, halves away from zero), fills a party from the contractor catalogue or by its
// NIP and a row from the product catalogue, and saves the form as a draft, showing every error
// beside its field.
(function () {
  'use strict';

  var page = document.getElementById('issue-page');
  if (!page) return;
  var form = document.getElementById('issue-form');
  var itemsBody = document.getElementById('items-body');
  var rowTemplate = document.getElementById('item-row-template');
  var resultBox = document.getElementById('issue-result');
  var dirty = false;

  function readJson(attr, fallback) {
    try { return JSON.parse(page.dataset[attr] || ''); } catch (e) { return fallback; }
  }
  var prefill = readJson('prefill', {});
  var prefillItems = readJson('prefillItems', []);
  var sellerDefaults = readJson('sellerDefaults', {});
  var editId = page.dataset.editId || '';

  function field(name) { return form.elements.namedItem(name); }
  function setField(name, value) {
    var el = field(name);
    if (!el || el.dataset.fixed !== undefined || value === null || value === undefined) return false;
    if (typeof value === 'object') return false;
    value = String(value);
    if (el.tagName === 'SELECT') ensureOption(el, value);
    el.value = value;
    return true;
  }
  function ensureOption(select, value) {
    for (var i = 0; i < select.options.length; i++) if (select.options[i].value === value) return;
    var option = document.createElement('option');
    option.value = value;
    option.textContent = value;
    select.appendChild(option);
  }

  // ---- Exact decimals: {n: BigInt units, s: decimal places} -----------------------------------
  function dec(text) {
    text = String(text === undefined || text === null ? '' : text).trim().replace(',', '.');
    var m = /^(-?)(\d+)(?:\.(\d+))?$/.exec(text);
    if (!m) return null;
    var fraction = m[3] || '';
    var n = BigInt(m[2] + fraction);
    return { n: m[1] ? -n : n, s: fraction.length };
  }
  function pow10(k) { return BigInt('1' + '0'.repeat(k)); }
  function scaled(a, s) { return a.n * pow10(s - a.s); }
  function add(a, b) { var s = Math.max(a.s, b.s); return { n: scaled(a, s) + scaled(b, s), s: s }; }
  function neg(a) { return { n: -a.n, s: a.s }; }
  function mul(a, b) { return { n: a.n * b.n, s: a.s + b.s }; }
  // Half away from zero, as the VAT Act rounds to grosze.
  function round2(a) {
    if (a.s <= 2) return { n: scaled(a, 2), s: 2 };
    var d = pow10(a.s - 2);
    var abs = a.n < 0n ? -a.n : a.n;
    var q = abs / d;
    if ((abs % d) * 2n >= d) q += 1n;
    return { n: a.n < 0n ? -q : q, s: 2 };
  }
  var ZERO = { n: 0n, s: 0 };
  var HUNDREDTH = { n: 1n, s: 2 };
  function money(a) {
    var r = round2(a);
    var negative = r.n < 0n;
    var digits = (negative ? -r.n : r.n).toString().padStart(3, '0');
    var whole = digits.slice(0, -2).replace(/\B(?=(\d{3})+(?!\d))/g, '\u00a0');
    return (negative ? '-' : '') + whole + ',' + digits.slice(-2);
  }
  function plain(a) {
    var r = round2(a);
    var negative = r.n < 0n;
    var digits = (negative ? -r.n : r.n).toString().padStart(3, '0');
    return (negative ? '-' : '') + digits.slice(0, -2) + '.' + digits.slice(-2);
  }

  // The summary a row's VAT choice goes to, and the rate that carries VAT (null for none).
  var RATED = { '23': '1', '22': '1', '8': '2', '7': '2', '5': '3', '4': '4', '3': '4' };
  var UNRATED = { '0': '6_1', '0 kr': '6_1', '0 wdt': '6_2', '0 ex': '6_3', 'zw': '7', 'np': '8', 'np i': '8',
                  'np ii': '9', 'oo': '10' };
  var SUMMARY_LABELS = { '1': '23% / 22%', '2': '8% / 7%', '3': '5%', '4': '4% / 3%', '6_1': '0% (kraj)',
                         '6_2': '0% WDT', '6_3': '0% eksport', '7': 'zw', '8': 'np I', '9': 'np II', '10': 'oo' };
  function vatOf(text) {
    var key = String(text || '').trim().toLowerCase().replace(/[_-]/g, ' ').replace(/\s+/g, ' ').replace(/\s*%$/, '');
    if (RATED[key]) return { summary: RATED[key], rate: dec(key) };
    if (UNRATED[key]) return { summary: UNRATED[key], rate: null };
    var n = dec(key);
    if (n && n.n === 0n) return { summary: '6_1', rate: null };
    return null;
  }

  function isCorrection() {
    var type = (field('invoice_type') && field('invoice_type').value || '').trim().toUpperCase();
    return type === 'KOR' || type === 'KOREKTA' || type === 'KOR.' || type === 'KOR_ZAL' || type === 'KOR_ROZ';
  }

  // One row as the document states it: net = quantity x price less the discount, rounded once;
  // gross from the unrounded net.
  function rowAmounts(row) {
    var quantity = dec(cell(row, 'quantity').value || '') || ZERO;
    var price = dec(cell(row, 'price').value) || ZERO;
    var discount = dec(cell(row, 'discount').value) || ZERO;
    var vat = vatOf(cell(row, 'vat').value);
    var base = mul(quantity, price);
    var exact = add(base, neg(mul(mul(base, discount), HUNDREDTH)));
    var net = round2(exact);
    var gross = vat && vat.rate ? round2(mul(mul(exact, add({ n: 100n, s: 0 }, vat.rate)), HUNDREDTH)) : net;
    var before = cell(row, 'stanPrzed');
    return { net: net, gross: gross, vat: vat, sign: isCorrection() && before && before.checked ? -1 : 1 };
  }

  function cell(row, key) { return row.querySelector('[data-key="' + key + '"]') || { value: '' }; }
  function rows() { return Array.prototype.slice.call(itemsBody ? itemsBody.querySelectorAll('tr.item-row') : []); }

  var autoTotals = {};
  function recalc() {
    if (!itemsBody) return;
    var sums = {};
    rows().forEach(function (row, i) {
      row.querySelector('.item-number').textContent = String(i + 1);
      var a = rowAmounts(row);
      row.querySelector('.item-net').textContent = money(a.net);
      row.querySelector('.item-gross').textContent = money(a.gross);
      if (!a.vat) return;
      var bucket = sums[a.vat.summary] || (sums[a.vat.summary] = { net: ZERO, rates: {} });
      var net = a.sign < 0 ? neg(a.net) : a.net;
      bucket.net = add(bucket.net, net);
      if (a.vat.rate) {
        var key = plain(a.vat.rate);
        var rated = bucket.rates[key] || (bucket.rates[key] = { rate: a.vat.rate, net: ZERO });
        rated.net = add(rated.net, net);
      }
    });
    var totalNet = ZERO, totalVat = ZERO;
    var body = document.getElementById('totals-body');
    body.textContent = '';
    ['1', '2', '3', '4', '6_1', '6_2', '6_3', '7', '8', '9', '10'].forEach(function (suffix) {
      var bucket = sums[suffix];
      if (!bucket) return;
      var vat = ZERO;
      Object.keys(bucket.rates).forEach(function (k) {
        vat = add(vat, round2(mul(mul(bucket.rates[k].net, bucket.rates[k].rate), HUNDREDTH)));
      });
      if (bucket.net.n === 0n && vat.n === 0n) return;
      totalNet = add(totalNet, bucket.net);
      totalVat = add(totalVat, vat);
      var tr = document.createElement('tr');
      tr.dataset.summary = suffix;
      [SUMMARY_LABELS[suffix], money(bucket.net), RATED_SUMMARY(suffix) ? money(vat) : '—'].forEach(function (t, i) {
        var td = document.createElement('td');
        td.textContent = t;
        if (i) td.className = 'text-end';
        tr.appendChild(td);
      });
      body.appendChild(tr);
    });
    var gross = add(totalNet, totalVat);
    document.getElementById('total-net').textContent = money(totalNet);
    document.getElementById('total-vat').textContent = money(totalVat);
    document.getElementById('total-gross').textContent = money(gross);
    // The read-only total and, until the user types their own, the net and the amount due.
    setComputed('invoice_total', plain(gross), true);
    setComputed('amount_pln', plain(totalNet), false);
    setComputed('amount_due', plain(add(add(gross, blockSum('charges')), neg(blockSum('deductions')))), false);
  }
  function RATED_SUMMARY(suffix) { return suffix.length === 1; }
  function setComputed(name, value, always) {
    var el = field(name);
    if (!el) return;
    if (always || autoTotals[name] !== false) {
      el.value = value;
      autoTotals[name] = true;
    }
  }
  function blockSum(block) {
    var sum = ZERO;
    blockRows(block).forEach(function (r) { var v = dec(r.amount); if (v) sum = add(sum, v); });
    return sum;
  }

  // ---- Rows -------------------------------------------------------------------------------------
  // `later`: the caller adds more rows and recalculates once itself (a draft of many rows).
  function addRow(values, focus, later) {
    var fragment = rowTemplate.content.cloneNode(true);
    var row = fragment.querySelector('tr');
    itemsBody.appendChild(fragment);
    if (values) {
      Object.keys(values).forEach(function (key) {
        var el = row.querySelector('[data-key="' + key + '"]');
        if (!el) return;
        if (el.type === 'checkbox') { el.checked = values[key] === true || values[key] === 1 || values[key] === '1'; return; }
        var value = values[key] === null || values[key] === undefined ? '' : String(values[key]);
        if (key === 'price' || key === 'discount' || key === 'quantity') value = value.replace('.', ',');
        if (el.tagName === 'SELECT') ensureOption(el, value);
        el.value = value;
      });
    }
    if (!later) recalc();
    if (focus) cell(row, 'name').focus();
    return row;
  }
  function rowValues(row) {
    var a = rowAmounts(row);
    var out = {};
    row.querySelectorAll('[data-key]').forEach(function (el) {
      out[el.dataset.key] = el.type === 'checkbox' ? el.checked : el.value;
    });
    out.netAmount = plain(a.net);
    out.grossAmount = plain(a.gross);
    return out;
  }

  if (itemsBody) {
    itemsBody.addEventListener('input', function (e) {
      dirty = true;
      if (e.target.dataset.key === 'name') offerProducts(e.target);
      recalc();
    });
    itemsBody.addEventListener('change', function (e) {
      if (e.target.dataset.key === 'name') fillFromProduct(e.target);
      recalc();
    });
    itemsBody.addEventListener('click', function (e) {
      var remove = e.target.closest('.item-remove');
      if (!remove) return;
      var row = remove.closest('tr');
      var next = row.nextElementSibling && row.nextElementSibling.classList.contains('item-error-row') ? row.nextElementSibling : null;
      if (next) next.remove();
      row.remove();
      dirty = true;
      recalc();
    });
    // Enter moves down the same column, and past the last row opens a new one.
    itemsBody.addEventListener('keydown', function (e) {
      if (e.key !== 'Enter' || e.ctrlKey || e.metaKey || !e.target.dataset.key) return;
      e.preventDefault();
      var row = e.target.closest('tr');
      var all = rows();
      var index = all.indexOf(row);
      var target = all[index + 1] || addRow(null, false);
      var next = target.querySelector('[data-key="' + e.target.dataset.key + '"]') || cell(target, 'name');
      next.focus();
      if (next.select) next.select();
    });
    document.getElementById('add-item').addEventListener('click', function () { addRow(null, true); dirty = true; });
  }

  // ---- Product catalogue ------------------------------------------------------------------------
  var products = {};
  var productTimer = null;
  function offerProducts(input) {
    var q = input.value.trim();
    clearTimeout(productTimer);
    if (q.length < 2) return;
    productTimer = setTimeout(function () {
      fetch('/api/products?q=' + encodeURIComponent(q), { headers: { Accept: 'application/json' } })
        .then(function (r) { return r.json(); })
        .then(function (data) {
          var list = document.getElementById('product-options');
          list.textContent = '';
          (data.products || []).forEach(function (p) {
            products[p.name] = p;
            var option = document.createElement('option');
            option.value = p.name;
            list.appendChild(option);
          });
        })
        .catch(function () {});
    }, 200);
  }
  function fillFromProduct(input) {
    var p = products[input.value];
    if (!p) return;
    var row = input.closest('tr');
    if (p.unit) cell(row, 'unit').value = p.unit;
    if (p.price_net !== null && p.price_net !== undefined && p.price_net !== '') cell(row, 'price').value = String(p.price_net).replace('.', ',');
    if (p.vat_rate) { var vat = row.querySelector('[data-key="vat"]'); ensureOption(vat, String(p.vat_rate)); vat.value = String(p.vat_rate); }
    var pkwiu = row.querySelector('[data-key="pkwiu"]');
    if (pkwiu && p.pkwiu) pkwiu.value = p.pkwiu;
    var gtu = row.querySelector('[data-key="gtu"]');
    if (gtu && p.gtu) { ensureOption(gtu, p.gtu); gtu.value = p.gtu; }
    recalc();
  }

  // ---- Repeating blocks (charges, deductions, order, advance invoices, partial advances) --------
  var BLOCK_ROWS = { charges: 'charges-rows', deductions: 'deductions-rows', order: 'order-rows',
                     advance_invoices: 'advance-invoices-rows', partial_advances: 'partial-advances-rows' };
  function blockRows(block) {
    var body = document.getElementById(BLOCK_ROWS[block]);
    if (!body) return [];
    return Array.prototype.map.call(body.querySelectorAll('[data-repeat-item]'), function (tr) {
      var out = {};
      tr.querySelectorAll('[data-key]').forEach(function (el) { out[el.dataset.key] = el.type === 'checkbox' ? el.checked : el.value; });
      return out;
    });
  }
  function fillBlock(block, entries) {
    var body = document.getElementById(BLOCK_ROWS[block]);
    if (!body || !Array.isArray(entries)) return;
    var template = body.querySelector('template');
    entries.forEach(function (entry) {
      var fragment = template.content.cloneNode(true);
      var tr = fragment.querySelector('tr');
      body.appendChild(fragment);
      tr.querySelectorAll('[data-key]').forEach(function (el) {
        var key = el.dataset.key === 'stanPrzed' ? 'stan_przed' : el.dataset.key;
        var value = entry[key];
        if (el.type === 'checkbox') el.checked = value === 1 || value === true || value === '1';
        else if (value !== undefined && value !== null) el.value = String(value);
      });
    });
  }
  form.addEventListener('input', function (e) {
    dirty = true;
    if (e.target.closest('.repeat-block')) recalc();
    if (e.target.name && autoTotals[e.target.name] !== undefined) autoTotals[e.target.name] = false;
  });
  document.addEventListener('click', function (e) {
    if (e.target.closest('[data-repeat-remove]')) setTimeout(recalc, 0);
  });

  // ---- Filling the form -------------------------------------------------------------------------
  var SELLER_FROM_DEFAULTS = { nip_seller: 'nip', seller_name: 'name', seller_address_line1: 'address_line1',
                               seller_address_line2: 'address_line2', seller_regon: 'regon', seller_krs: 'krs',
                               seller_bdo: 'bdo', seller_email_1: 'email', seller_phone_1: 'phone',
                               bank_account: 'bank_account', issue_place: 'issue_place' };
  function fillSeller(record, overwrite) {
    Object.keys(SELLER_FROM_DEFAULTS).forEach(function (name) {
      var value = record[SELLER_FROM_DEFAULTS[name]];
      var el = field(name);
      if (!el || !value || (!overwrite && el.value)) return;
      setField(name, value);
    });
  }
  var sellerLoad = document.getElementById('seller-defaults-load');
  if (sellerLoad) {
    sellerLoad.addEventListener('click', function () {
      var status = document.getElementById('seller-defaults-status');
      fetch('/api/seller-info', { headers: { Accept: 'application/json' } })
        .then(function (r) { return r.json(); })
        .then(function (info) {
          if (!info.nip && !info.name) { status.textContent = 'Brak zapisanych danych sprzedawcy (Ustawienia → Dane sprzedawcy).'; return; }
          fillSeller({ nip: info.nip, name: info.name, address_line1: info.address, address_line2: info.address2,
                       regon: info.regon, krs: info.krs, bdo: info.bdo, email: info.email, phone: info.phone,
                       bank_account: info.bank_account, issue_place: info.issue_place }, true);
          status.textContent = 'Wczytano dane sprzedawcy.';
        })
        .catch(function () { status.textContent = 'Nie udało się wczytać danych sprzedawcy.'; });
    });
  }

  var BUYER_FROM_CONTRACTOR = { buyer_nip: 'nip', buyer_name: 'name', buyer_address_line1: 'address_line1',
                                buyer_address_line2: 'address_line2', buyer_address_country: 'country',
                                buyer_regon: 'regon', buyer_krs: 'krs', buyer_bdo: 'bdo', buyer_email_1: 'email',
                                buyer_phone_1: 'phone' };
  function fillBuyer(contractor) {
    Object.keys(BUYER_FROM_CONTRACTOR).forEach(function (name) {
      var value = contractor[BUYER_FROM_CONTRACTOR[name]];
      if (field(name)) field(name).value = value === null || value === undefined ? '' : String(value);
    });
    dirty = true;
  }
  var contractorSearch = document.getElementById('contractor-search');
  var contractorResults = document.getElementById('contractor-results');
  if (contractorSearch) {
    var contractorTimer = null;
    var found = [];
    contractorSearch.addEventListener('input', function () {
      clearTimeout(contractorTimer);
      var q = contractorSearch.value.trim();
      if (!q) { contractorResults.textContent = ''; return; }
      contractorTimer = setTimeout(function () {
        fetch('/api/contractors?search=' + encodeURIComponent(q), { headers: { Accept: 'application/json' } })
          .then(function (r) { return r.json(); })
          .then(function (data) {
            found = (data.contractors || []).slice(0, 10);
            contractorResults.textContent = '';
            found.forEach(function (c, i) {
              var item = document.createElement('button');
              item.type = 'button';
              item.className = 'list-group-item list-group-item-action py-1 small contractor-option';
              item.dataset.index = String(i);
              item.setAttribute('role', 'option');
              var name = document.createElement('span');
              name.textContent = c.name || '';
              var nip = document.createElement('span');
              nip.className = 'text-muted ms-2';
              nip.textContent = c.nip ? 'NIP ' + c.nip : '';
              item.appendChild(name);
              item.appendChild(nip);
              contractorResults.appendChild(item);
            });
            if (!found.length) {
              var none = document.createElement('div');
              none.className = 'list-group-item py-1 small text-muted';
              none.textContent = 'Brak kontrahentów pasujących do wyszukiwania.';
              contractorResults.appendChild(none);
            }
          })
          .catch(function () {});
      }, 200);
    });
    contractorSearch.addEventListener('keydown', function (e) {
      if (e.key === 'ArrowDown') {
        var first = contractorResults.querySelector('.contractor-option');
        if (first) { e.preventDefault(); first.focus(); }
      } else if (e.key === 'Enter') {
        e.preventDefault();
        if (found.length) pickContractor(0);
      }
    });
    contractorResults.addEventListener('keydown', function (e) {
      var item = e.target.closest('.contractor-option');
      if (!item) return;
      if (e.key === 'ArrowDown' && item.nextElementSibling) { e.preventDefault(); item.nextElementSibling.focus(); }
      if (e.key === 'ArrowUp') { e.preventDefault(); (item.previousElementSibling || contractorSearch).focus(); }
      if (e.key === 'Escape') { contractorResults.textContent = ''; contractorSearch.focus(); }
    });
    contractorResults.addEventListener('click', function (e) {
      var item = e.target.closest('.contractor-option');
      if (item) pickContractor(Number(item.dataset.index));
    });
    function pickContractor(i) {
      fillBuyer(found[i]);
      contractorResults.textContent = '';
      contractorSearch.value = found[i].name || '';
      var next = field('buyer_name');
      if (next) next.focus();
    }
  }

  var nipLookup = document.getElementById('buyer-nip-lookup');
  if (nipLookup) {
    nipLookup.addEventListener('click', function () {
      var status = document.getElementById('buyer-lookup-status');
      var nip = field('buyer_nip') ? field('buyer_nip').value : '';
      status.className = 'small text-muted';
      status.textContent = 'Szukam…';
      fetch('/api/company-by-nip?nip=' + encodeURIComponent(nip), { headers: { Accept: 'application/json' } })
        .then(function (r) { return r.json(); })
        .then(function (data) {
          if (data.status !== 'success') {
            status.className = 'small text-danger';
            status.textContent = data.message || 'Nie znaleziono firmy.';
            return;
          }
          var c = data.company;
          if (field('buyer_nip')) field('buyer_nip').value = nip.replace(/\D/g, '');
          [['buyer_name', c.name], ['buyer_address_line1', c.address_line1], ['buyer_regon', c.regon], ['buyer_krs', c.krs]]
            .forEach(function (p) { if (field(p[0]) && p[1]) field(p[0]).value = p[1]; });
          status.className = 'small text-success';
          status.dataset.source = c.source || '';
          status.textContent = 'Dane z ' + (c.source || 'rejestru') + (c.status_vat ? ', status VAT: ' + c.status_vat : '');
          dirty = true;
        })
        .catch(function () { status.className = 'small text-danger'; status.textContent = 'Nie udało się pobrać danych.'; });
    });
  }

  // The number the next invoice of the type gets, while the user has not typed one.
  var numberAuto = false;
  function proposeNumber() {
    var number = field('invoice_number');
    if (!number || (number.value && !numberAuto)) return;
    var type = field('invoice_type') ? field('invoice_type').value : 'FA';
    fetch('/api/next-invoice-number?type=' + encodeURIComponent(type), { headers: { Accept: 'application/json' } })
      .then(function (r) { return r.json(); })
      .then(function (data) {
        if (data.status === 'success' && (!number.value || numberAuto)) { number.value = data.invoice_number; numberAuto = true; }
      })
      .catch(function () {});
  }
  if (field('invoice_number')) field('invoice_number').addEventListener('input', function () { numberAuto = false; });
  if (field('invoice_type')) field('invoice_type').addEventListener('change', function () { proposeNumber(); recalc(); });

  function fillForm() {
    if (editId) {
      Object.keys(prefill).forEach(function (key) { setField(key, prefill[key]); });
      ['charges', 'deductions', 'advance_invoices', 'partial_advances'].forEach(function (b) { fillBlock(b, prefill[b]); });
      if (prefill.order) {
        fillBlock('order', prefill.order.items);
        setField('order_total_value', prefill.order.total_value);
      }
      ['amount_pln', 'amount_due'].forEach(function (name) { if (prefill[name] !== undefined) autoTotals[name] = true; });
    } else {
      fillSeller(sellerDefaults, false);
      if (field('issue_date') && !field('issue_date').value) field('issue_date').value = page.dataset.today;
      proposeNumber();
    }
    if (itemsBody) {
      if (prefillItems.length) prefillItems.forEach(function (item) { addRow(item, false, true); });
      else addRow(null, false, true);
    }
    recalc();
    dirty = false;
  }

  // ---- Template chooser -------------------------------------------------------------------------
  document.getElementById('template-select').addEventListener('change', function () {
    if (dirty && !confirm('Zmiana szablonu odświeży formularz i wpisane dane zostaną utracone. Kontynuować?')) {
      this.value = field('template_id').value;
      return;
    }
    var url = '/wystaw-fakture?template_id=' + encodeURIComponent(this.value);
    if (editId) url += '&edit_draft_id=' + encodeURIComponent(editId);
    window.location.href = url;
  });

  // ---- Saving -------------------------------------------------------------------------------------
  function clearErrors() {
    form.querySelectorAll('.is-invalid').forEach(function (el) { el.classList.remove('is-invalid'); });
    form.querySelectorAll('.field-error, .block-error').forEach(function (el) { el.textContent = ''; });
    form.querySelectorAll('.item-error-row').forEach(function (el) { el.remove(); });
    form.querySelectorAll('.table-danger').forEach(function (el) { el.classList.remove('table-danger'); });
    resultBox.textContent = '';
  }
  function alertBox(kind, title, lines) {
    return resultBox.appendChild(window.messageBox(kind, title, lines));
  }
  function appendError(el, message) {
    el.textContent = el.textContent ? el.textContent + ' ' + message : message;
  }
  // Puts a message beside its field; false when the page has no place for it.
  function showError(target, message) {
    var m = /^([a-z_]+):(\d+)$/.exec(target || '');
    if (m && m[1] === 'item') {
      var row = rows()[Number(m[2]) - 1];
      if (!row) return false;
      row.classList.add('table-danger');
      var errorRow = row.nextElementSibling && row.nextElementSibling.classList.contains('item-error-row') ? row.nextElementSibling : null;
      if (!errorRow) {
        errorRow = document.createElement('tr');
        errorRow.className = 'item-error-row';
        var td = document.createElement('td');
        td.colSpan = row.children.length;
        td.className = 'text-danger small py-1 border-0';
        errorRow.appendChild(td);
        row.after(errorRow);
      }
      appendError(errorRow.firstChild, message);
      return true;
    }
    var block = m ? m[1] : target;
    var blockEl = form.querySelector('[data-block="' + block + '"]');
    if (blockEl) {
      var place = blockEl.classList.contains('block-error') ? blockEl : blockEl.querySelector('.block-error');
      if (m) {
        var entry = blockEl.querySelectorAll('[data-repeat-item]')[Number(m[2]) - 1];
        if (entry) entry.classList.add('table-danger');
      }
      appendError(place, message);
      return true;
    }
    var input = field(target);
    if (input && input.closest) {
      input.classList.add('is-invalid');
      var feedback = input.closest('.form-field, .d-flex, .card-body');
      var slot = feedback && feedback.querySelector('.field-error, .block-error');
      if (slot) appendError(slot, message);
      return true;
    }
    return false;
  }
  function firstInvalid() {
    return form.querySelector('.is-invalid, .table-danger input, .table-danger select');
  }

  var saving = false;
  function save(retried) {
    if (saving) return;
    saving = true;
    var button = document.getElementById('save-button');
    button.disabled = true;
    clearErrors();
    var data = new FormData();
    Array.prototype.forEach.call(form.elements, function (el) {
      if (!el.name || el.disabled) return;
      if (el.type === 'checkbox') { if (el.checked) data.append(el.name, el.value || '1'); return; }
      data.append(el.name, el.value);
    });
    data.append('items_data', JSON.stringify(rows().map(rowValues)));
    if (document.getElementById('charges-rows')) data.append('charges_data', JSON.stringify(blockRows('charges')));
    if (document.getElementById('deductions-rows')) data.append('deductions_data', JSON.stringify(blockRows('deductions')));
    if (document.getElementById('order-rows')) data.append('order_items_data', JSON.stringify(blockRows('order')));
    if (document.getElementById('advance-invoices-rows')) data.append('advance_invoices_data', JSON.stringify(blockRows('advance_invoices')));
    if (document.getElementById('partial-advances-rows')) data.append('partial_advances_data', JSON.stringify(blockRows('partial_advances')));
    var token = field('issue_invoice_csrf_token').value;
    fetch('/wystaw-fakture', { method: 'POST', body: data, headers: { 'X-CSRF-Token': token, Accept: 'application/json' } })
      .then(function (r) { return r.json().then(function (body) { return { status: r.status, body: body }; }); })
      .then(function (answer) {
        saving = false;
        button.disabled = false;
        var body = answer.body;
        if (body.csrf_token) field('issue_invoice_csrf_token').value = body.csrf_token;
        if (answer.status === 403 && !retried && body.csrf_token) return save(true);
        if (body.status === 'success') return saved(body);
        var errors = body.errors || [];
        var targets = body.error_targets || [];
        var elsewhere = [];
        errors.forEach(function (message, i) { if (!showError(targets[i], message)) elsewhere.push(message); });
        var placed = errors.length - elsewhere.length;
        if (placed) elsewhere.push('Błędy przy polach formularza: ' + placed + ' (zaznaczone na czerwono).');
        alertBox('danger', body.message || 'Nie udało się zapisać faktury.', elsewhere);
        var invalid = firstInvalid();
        if (invalid) invalid.focus();
        else resultBox.scrollIntoView({ block: 'start' });
      })
      .catch(function () {
        saving = false;
        button.disabled = false;
        alertBox('danger', 'Brak połączenia z programem. Faktura nie została zapisana.');
      });
  }
  function saved(body) {
    dirty = false;
    editId = String(body.invoice_id);
    field('edit_draft_id').value = editId;
    page.dataset.editId = editId;
    if (!body.warnings || !body.warnings.length) {
      window.location.href = '/faktury-robocze';
      return;
    }
    alertBox('success', body.message);
    var box = alertBox('warning', 'Uwagi do zapisanej faktury:', body.warnings);
    var link = document.createElement('a');
    link.href = '/faktury-robocze';
    link.className = 'btn btn-sm btn-outline-secondary mt-2';
    link.id = 'go-drafts';
    link.textContent = 'Przejdź do faktur roboczych';
    box.appendChild(link);
    resultBox.scrollIntoView({ block: 'start' });
  }
  form.addEventListener('submit', function (e) { e.preventDefault(); save(false); });
  // Ctrl+Enter (or Ctrl+S) saves; Enter in a field moves on to the next one instead of saving
  // a half-filled invoice.
  document.addEventListener('keydown', function (e) {
    if (!(e.ctrlKey || e.metaKey) || (e.key !== 'Enter' && e.key !== 's') || document.querySelector('.modal.show')) return;
    e.preventDefault();
    save(false);
  });
  form.addEventListener('keydown', function (e) {
    if (e.ctrlKey || e.metaKey) return;
    var el = e.target;
    if (e.key !== 'Enter' || el.tagName === 'TEXTAREA' || el.tagName === 'BUTTON' || el.dataset.key ||
        el.id === 'contractor-search') return;
    e.preventDefault();
    var focusable = Array.prototype.filter.call(form.querySelectorAll('input, select, textarea'), function (x) {
      return !x.readOnly && !x.disabled && x.type !== 'hidden' && x.offsetParent !== null;
    });
    var next = focusable[focusable.indexOf(el) + 1];
    if (next) next.focus();
  });
  window.addEventListener('beforeunload', function (e) {
    if (dirty && !saving) { e.preventDefault(); e.returnValue = ''; }
  });

  fillForm();
  page.dataset.ready = '1';
})();
