// The template editor of every page ("Stwórz szablon"): lists the invoice templates, and creates,
// edits, checks, deletes, activates and makes default a template, choosing which issue-form
// fields it shows and requires. Talks to /api/invoice-templates with the templates' CSRF token.
(function () {
  'use strict';

  var button = document.getElementById('stworz-szablon-button');
  var modal = document.getElementById('template-editor');
  if (!button || !modal) return;
  // The navigation bar may be collapsed (hidden) on a narrow window: the dialog lives in the body.
  document.body.appendChild(modal);

  var token = button.dataset.csrf;
  var list = document.getElementById('template-list');
  var fieldsBox = document.getElementById('template-fields');
  var messages = document.getElementById('template-messages');
  var catalogue = [];
  var templates = [];

  var SECTION_TITLES = { header: '1. Nagłówek', seller: '2. Sprzedawca', buyer: '3. Nabywca', third: '4. Podmiot trzeci',
                         auth: '5. Podmiot upowazniony', invoice: '6. Dane faktury', items: 'Kolumny pozycji faktury' };
  var SECTION_ORDER = ['header', 'seller', 'buyer', 'third', 'auth', 'invoice', 'items'];

  function api(method, path, body) {
    var options = { method: method, headers: { Accept: 'application/json' } };
    if (method !== 'GET') options.headers['X-CSRF-Token'] = token;
    if (body !== undefined) {
      options.headers['Content-Type'] = 'application/json';
      options.body = JSON.stringify(body);
    }
    return fetch(path, options).then(function (r) {
      return r.json().then(function (data) { return { status: r.status, data: data }; });
    });
  }

  function show(kind, text, lines) {
    messages.textContent = '';
    messages.appendChild(window.messageBox(kind, text, lines, 'py-2 small mb-0'));
  }

  function checkbox(id, kind, entry) {
    var input = document.createElement('input');
    input.type = 'checkbox';
    input.className = 'form-check-input template-' + kind;
    input.dataset.id = id;
    input.id = 'tpl-' + kind + '-' + id;
    input.setAttribute('aria-label', (kind === 'show' ? 'Pokaż ' : 'Wymagane ') + entry.label);
    if (entry.mandatory) {
      input.checked = kind === 'show' || !entry.never_required;
      input.disabled = true;
    }
    if (kind === 'required' && entry.never_required) input.disabled = true;
    return input;
  }

  function drawFields() {
    fieldsBox.textContent = '';
    var blocks = catalogue.filter(function (e) { return e.role === 'block'; });
    SECTION_ORDER.forEach(function (section) {
      var entries = catalogue.filter(function (e) { return e.section === section && e.role !== 'block'; });
      if (section === 'invoice') entries = entries.concat(blocks);
      if (!entries.length) return;
      var card = document.createElement('fieldset');
      card.className = 'border rounded p-2 mb-2';
      var legend = document.createElement('legend');
      legend.className = 'float-none w-auto px-1 small fw-semibold mb-0';
      legend.textContent = SECTION_TITLES[section];
      card.appendChild(legend);
      var grid = document.createElement('div');
      grid.className = 'row g-1';
      entries.forEach(function (entry) {
        var col = document.createElement('div');
        col.className = 'col-md-6 col-xl-4 d-flex align-items-center gap-2 small template-field';
        col.dataset.id = entry.id;
        var show = checkbox(entry.id, 'show', entry);
        var required = checkbox(entry.id, 'required', entry);
        var label = document.createElement('label');
        label.htmlFor = show.id;
        label.className = 'flex-grow-1 text-truncate';
        label.title = entry.id + (entry.parent ? ' (wymaga: ' + entry.parent + ')' : '');
        label.textContent = entry.label;
        col.appendChild(show);
        col.appendChild(required);
        col.appendChild(label);
        grid.appendChild(col);
      });
      card.appendChild(grid);
      fieldsBox.appendChild(card);
    });
  }

  // A child needs its parent, and a required field is shown.
  fieldsBox.addEventListener('change', function (e) {
    var input = e.target;
    var entry = catalogue.find(function (c) { return c.id === input.dataset.id; });
    if (!entry) return;
    if (input.checked && input.classList.contains('template-required')) box('show', entry.id).checked = true;
    if (input.checked && entry.parent && box('show', entry.parent)) box('show', entry.parent).checked = true;
    if (!input.checked && input.classList.contains('template-show')) {
      var required = box('required', entry.id);
      if (!required.disabled) required.checked = false;
      catalogue.forEach(function (c) {
        if (c.parent === entry.id && box('show', c.id)) { box('show', c.id).checked = false; box('required', c.id).checked = false; }
      });
    }
  });
  function box(kind, id) { return document.getElementById('tpl-' + kind + '-' + id); }

  // What the editor does not show of the edited profile (ids it does not know, other keys) is
  // sent back as it was.
  var kept = { profile: {}, selected: [], required: [] };
  function known(id) { return catalogue.some(function (c) { return c.id === (ALIASES[id] || id); }); }
  function profile() {
    var selected = kept.selected.slice(), required = kept.required.slice();
    fieldsBox.querySelectorAll('.template-show').forEach(function (c) { if (c.checked) selected.push(c.dataset.id); });
    fieldsBox.querySelectorAll('.template-required').forEach(function (c) { if (c.checked && !c.disabled) required.push(c.dataset.id); });
    var out = JSON.parse(JSON.stringify(kept.profile));
    out.selected_field_ids = selected;
    out.required_field_ids = required;
    return out;
  }

  var ALIASES = { chkThirdNazwa: 'chkThirdName', chkAuthNazwa: 'chkAuthName' };
  function edit(template) {
    document.getElementById('template-id').value = template ? template.id : '';
    document.getElementById('template-name').value = template ? template.name : '';
    document.getElementById('template-description').value = template ? template.description || '' : '';
    document.getElementById('template-default').checked = !!(template && template.is_default === 1);
    drawFields();
    var p = (template && template.profile) || {};
    kept = { profile: p,
             selected: (p.selected_field_ids || []).filter(function (id) { return !known(id); }),
             required: (p.required_field_ids || []).filter(function (id) { return !known(id); }) };
    (p.selected_field_ids || []).forEach(function (id) { var c = box('show', ALIASES[id] || id); if (c) c.checked = true; });
    (p.required_field_ids || []).forEach(function (id) { var c = box('required', ALIASES[id] || id); if (c && !c.disabled) c.checked = true; });
    var open = document.getElementById('template-open-form');
    open.classList.toggle('d-none', !template);
    if (template) open.href = '/wystaw-fakture?template_id=' + encodeURIComponent(template.id);
    list.querySelectorAll('.active').forEach(function (a) { a.classList.remove('active'); });
    if (template) {
      var item = list.querySelector('[data-id="' + template.id + '"]');
      if (item) item.classList.add('active');
    }
    messages.textContent = '';
  }

  function action(label, title, handler) {
    var b = document.createElement('button');
    b.type = 'button';
    b.className = 'btn btn-link btn-sm p-0 ms-2 template-action';
    b.textContent = label;
    b.title = title;
    b.addEventListener('click', function (e) { e.stopPropagation(); handler(); });
    return b;
  }

  function drawList() {
    list.textContent = '';
    if (!templates.length) {
      var none = document.createElement('div');
      none.className = 'list-group-item text-muted';
      none.id = 'template-list-empty';
      none.textContent = 'Brak szablonów. Utwórz pierwszy.';
      list.appendChild(none);
    }
    templates.forEach(function (t) {
      var item = document.createElement('div');
      item.className = 'list-group-item list-group-item-action template-item' + (t.is_active ? '' : ' text-muted');
      item.dataset.id = t.id;
      item.tabIndex = 0;
      var name = document.createElement('div');
      name.className = 'fw-semibold template-item-name';
      name.textContent = t.name;
      if (t.is_default === 1) {
        var badge = document.createElement('span');
        badge.className = 'badge text-bg-success ms-1';
        badge.textContent = 'domyślny';
        name.appendChild(badge);
      }
      if (!t.is_active) {
        var off = document.createElement('span');
        off.className = 'badge text-bg-secondary ms-1';
        off.textContent = 'nieaktywny';
        name.appendChild(off);
      }
      item.appendChild(name);
      var actions = document.createElement('div');
      if (t.is_default !== 1) actions.appendChild(action('domyślny', 'Ustaw jako domyślny', function () {
        run(api('POST', '/api/invoice-templates/' + t.id + '/set-default'));
      }));
      actions.appendChild(action(t.is_active ? 'ukryj' : 'przywróć', t.is_active ? 'Ukryj w formularzu faktury' : 'Pokaż w formularzu faktury', function () {
        run(api('PUT', '/api/invoice-templates/' + t.id, { is_active: !t.is_active }));
      }));
      actions.appendChild(action('usuń', 'Usuń szablon', function () {
        if (confirm('Usunąć szablon "' + t.name + '"?')) run(api('DELETE', '/api/invoice-templates/' + t.id));
      }));
      item.appendChild(actions);
      item.addEventListener('click', function () { edit(t); });
      item.addEventListener('keydown', function (e) { if (e.key === 'Enter') edit(t); });
      list.appendChild(item);
    });
  }

  function load() {
    return api('GET', '/api/invoice-templates?active_only=0').then(function (r) {
      templates = r.data.templates || [];
      drawList();
    });
  }

  function run(request, after) {
    return request.then(function (r) {
      var d = r.data;
      if (d.status !== 'success') { show('danger', d.message || 'Operacja nie powiodła się.', d.errors); return; }
      return load().then(function () {
        show('success', d.message || 'Gotowe.');
        if (after) after(d);
      });
    }).catch(function () { show('danger', 'Brak połączenia z programem.'); });
  }

  document.getElementById('template-new').addEventListener('click', function () {
    edit(null);
    document.getElementById('template-name').focus();
  });
  document.getElementById('template-validate').addEventListener('click', function () {
    api('POST', '/api/invoice-templates/validate', { profile: profile() }).then(function (r) {
      if (r.data.valid) show('success', 'Profil szablonu jest poprawny.');
      else show('danger', r.data.message || 'Profil szablonu zawiera błędy.', r.data.errors);
    });
  });
  document.getElementById('template-save').addEventListener('click', function () {
    var id = document.getElementById('template-id').value;
    var body = {
      name: document.getElementById('template-name').value,
      description: document.getElementById('template-description').value,
      is_default: document.getElementById('template-default').checked,
      profile: profile()
    };
    var request = id ? api('PUT', '/api/invoice-templates/' + id, body) : api('POST', '/api/invoice-templates', body);
    run(request, function (d) {
      var saved = templates.find(function (t) { return String(t.id) === String(id || d.template_id); });
      if (saved) edit(saved);
      show('success', d.message);
    });
  });

  modal.addEventListener('show.bs.modal', function () {
    var ready = catalogue.length ? Promise.resolve() : api('GET', '/api/invoice-template-fields').then(function (r) {
      catalogue = r.data.fields || [];
    });
    ready.then(load).then(function () {
      if (!document.getElementById('template-id').value) edit(null);
    });
  });
})();
