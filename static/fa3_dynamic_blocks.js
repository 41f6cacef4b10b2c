// Repeating blocks of the issue form (lines, payments, notes): a block marked with
// data-repeat can be copied with its "add" button and removed with its "remove" button.
(function () {
  'use strict';
  function renumber(container) {
    container.querySelectorAll('[data-repeat-item]').forEach(function (item, i) {
      item.dataset.index = String(i);
    });
  }
  document.addEventListener('click', function (e) {
    var add = e.target.closest('[data-repeat-add]');
    if (add) {
      var container = document.getElementById(add.dataset.repeatAdd);
      var template = container && container.querySelector('template');
      if (!template) return;
      container.appendChild(template.content.cloneNode(true));
      renumber(container);
      return;
    }
    var remove = e.target.closest('[data-repeat-remove]');
    if (remove) {
      var item = remove.closest('[data-repeat-item]');
      var parent = item && item.parentElement;
      if (item) item.remove();
      if (parent) renumber(parent);
    }
  });
})();
