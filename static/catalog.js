// Catalogue and seller pages: company data filled from a NIP (/api/company-by-nip), the edit
// form filled from a row, and deletions sent with the page's form token.
(function () {
  'use strict';

  var MESSAGE_KEY = 'catalogMessage';

  function showMessage(text, category) {
    var area = document.getElementById('message-area');
    if (!area) return;
    var box = document.createElement('div');
    box.className = 'alert alert-' + (category === 'success' ? 'success' : 'danger') + ' alert-dismissible fade show shadow-sm';
    box.setAttribute('role', 'alert');
    box.dataset.category = category;
    var icon = document.createElement('i');
    icon.className = 'fa-solid alert-icon me-2';
    var span = document.createElement('span');
    span.className = 'alert-text';
    span.textContent = text;
    var close = document.createElement('button');
    close.type = 'button';
    close.className = 'btn-close';
    close.dataset.bsDismiss = 'alert';
    close.setAttribute('aria-label', 'Zamknij');
    box.append(icon, span, close);
    area.appendChild(box);
  }

  // --- company lookup by NIP ---
  function lookupCompany(button) {
    var form = button.closest('form');
    var nipField = document.getElementById(button.dataset.nipField);
    var status = form.querySelector('.lookup-status');
    status.className = 'small mt-1 lookup-status text-muted';
    status.textContent = 'Pobieranie danych…';
    button.disabled = true;
    fetch('/api/company-by-nip?nip=' + encodeURIComponent(nipField.value), {headers: {'Accept': 'application/json'}})
      .then(function (r) { return r.json(); })
      .then(function (data) {
        if (!data || data.status !== 'success') {
          status.className = 'small mt-1 lookup-status text-danger';
          status.textContent = (data && data.message) || 'Nie udało się pobrać danych.';
          return;
        }
        var company = data.company || {};
        form.querySelectorAll('[data-lookup]').forEach(function (field) {
          var value = company[field.dataset.lookup];
          if (value) field.value = value;
        });
        var parts = ['Dane pobrane (' + company.source + ')'];
        if (company.status_vat) parts.push('status VAT: ' + company.status_vat);
        status.className = 'small mt-1 lookup-status text-success';
        status.dataset.source = company.source || '';
        status.textContent = parts.join(', ') + '.';
      })
      .catch(function () {
        status.className = 'small mt-1 lookup-status text-danger';
        status.textContent = 'Nie udało się pobrać danych.';
      })
      .finally(function () { button.disabled = false; });
  }

  // --- edit form of a catalogue ---
  function formTitle(form) {
    return document.getElementById(form.id.replace('-form', '-form-title'));
  }

  function decimalText(value) {
    return value === null || value === undefined ? '' : String(value).replace('.', ',');
  }

  function startEdit(form, record) {
    form.querySelectorAll('input[name], select[name], textarea[name]').forEach(function (field) {
      if (field.type === 'hidden' || !(field.name in record)) return;
      var value = record[field.name];
      field.value = field.dataset.decimalComma ? decimalText(value) : (value === null ? '' : String(value));
    });
    form.elements.action.value = 'edit';
    form.elements[form.dataset.idField].value = String(record.id);
    var title = formTitle(form);
    if (title) title.textContent = title.dataset.editTitle;
    form.querySelector('.catalog-cancel').classList.remove('d-none');
    form.scrollIntoView({block: 'start'});
  }

  function cancelEdit(form) {
    form.querySelectorAll('input[name], select[name], textarea[name]').forEach(function (field) {
      if (field.type === 'hidden') return;
      field.value = field.dataset.default || '';
    });
    form.elements.action.value = 'add';
    form.elements[form.dataset.idField].value = '';
    var title = formTitle(form);
    if (title) title.textContent = title.dataset.addTitle;
    form.querySelector('.catalog-cancel').classList.add('d-none');
    var status = form.querySelector('.lookup-status');
    if (status) status.textContent = '';
  }

  // The page's token is used up by the deletion, so the page is loaded again to get a new one.
  function deleteRecord(form, button) {
    if (!window.confirm('Usunąć „' + button.dataset.name + '”?')) return;
    button.disabled = true;
    fetch(form.getAttribute('action') + '?id=' + encodeURIComponent(button.dataset.id), {
      method: 'DELETE',
      headers: {'X-CSRF-Token': form.elements.csrf_token.value, 'Accept': 'application/json'}
    })
      .then(function (r) { return r.json(); })
      .then(function (data) {
        sessionStorage.setItem(MESSAGE_KEY, JSON.stringify({
          text: (data && data.message) || 'Nie udało się usunąć pozycji.',
          category: data && data.status === 'success' ? 'success' : 'danger'
        }));
      })
      .catch(function () {
        sessionStorage.setItem(MESSAGE_KEY, JSON.stringify({text: 'Nie udało się usunąć pozycji.', category: 'danger'}));
      })
      .finally(function () { window.location.reload(); });
  }

  function showStoredMessage() {
    var stored = sessionStorage.getItem(MESSAGE_KEY);
    if (!stored) return;
    sessionStorage.removeItem(MESSAGE_KEY);
    try {
      var message = JSON.parse(stored);
      showMessage(String(message.text), message.category);
    } catch (e) { /* a damaged entry is dropped */ }
  }

  document.addEventListener('DOMContentLoaded', function () {
    showStoredMessage();
    document.querySelectorAll('.company-lookup').forEach(function (button) {
      button.addEventListener('click', function () { lookupCompany(button); });
    });
    var form = document.querySelector('form.catalog-form');
    if (!form) return;
    document.querySelectorAll('.catalog-edit').forEach(function (button) {
      button.addEventListener('click', function () { startEdit(form, JSON.parse(button.dataset.record)); });
    });
    document.querySelectorAll('.catalog-delete').forEach(function (button) {
      button.addEventListener('click', function () { deleteRecord(form, button); });
    });
    form.querySelector('.catalog-cancel').addEventListener('click', function () { cancelEdit(form); });
  });
}());
