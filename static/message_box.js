// One message box of the page scripts: a Bootstrap alert with a bold title and, when given, a
// list of lines (each message as text, never as markup).
window.messageBox = function (kind, title, lines, extraClass) {
  'use strict';
  var box = document.createElement('div');
  box.className = 'alert alert-' + kind + ' ' + (extraClass || 'shadow-sm');
  box.setAttribute('role', 'alert');
  var strong = document.createElement('div');
  strong.className = 'fw-semibold message-title';
  strong.textContent = title;
  box.appendChild(strong);
  if (lines && lines.length) {
    var ul = document.createElement('ul');
    ul.className = 'mb-0 mt-1 message-lines';
    lines.forEach(function (line) {
      var li = document.createElement('li');
      li.textContent = line;
      ul.appendChild(li);
    });
    box.appendChild(ul);
  }
  return box;
};
