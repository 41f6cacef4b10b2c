// The purchase tab's supplier drop-down: one checkbox per known supplier, ticks kept in the
// browser's local storage, and "Zastosuj filtr" reloading the list with selected_nips.
#include <algorithm>
#include <cctype>
#include <set>

#include "invoice/selected_fields.h"
#include "web/tables/list_html.h"

namespace web::tables {
namespace {

using invoice::html_escape;

// Works byte by byte, for sorting only. In the default C locale just the ASCII letters change, so
// a name starting with "Ł" sorts after those starting with "z". The cast to unsigned char is
// needed because tolower is undefined for the negative values that UTF-8 bytes can have as plain
// char.
std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A non-empty list saved in the browser overrides the ticks the server rendered; an empty or
// unreadable one leaves them as they are. Every change is saved at once. Applying drops the old
// selected_nips from the address before adding one per ticked box, since appending alone would
// pile up earlier choices, and goes back to page 1 because the filtered list may have fewer pages.
constexpr const char* DROPDOWN_SCRIPT = R"JS(<script>
document.addEventListener('DOMContentLoaded', function () {
  var KEY = 'selectedSupplierNips';
  var boxes = Array.prototype.slice.call(document.querySelectorAll('.supplier-filter'));
  document.querySelectorAll('.supplier-line').forEach(function (line) {
    line.addEventListener('click', function (e) { e.stopPropagation(); });
  });
  function ticked() {
    return boxes.filter(function (b) { return b.checked && b.dataset.nip; }).map(function (b) { return b.dataset.nip; });
  }
  function store() { localStorage.setItem(KEY, JSON.stringify(ticked())); }
  var saved = null;
  try { saved = JSON.parse(localStorage.getItem(KEY) || 'null'); } catch (e) { saved = null; }
  if (Array.isArray(saved) && saved.length > 0) {
    boxes.forEach(function (b) { b.checked = saved.indexOf(b.dataset.nip) !== -1; });
  }
  boxes.forEach(function (b) { b.addEventListener('change', store); });
  var apply = document.getElementById('apply-supplier-filter');
  if (apply) apply.addEventListener('click', function () {
    store();
    var url = new URL(window.location.href);
    url.searchParams.delete('selected_nips');
    ticked().forEach(function (nip) { url.searchParams.append('selected_nips', nip); });
    url.searchParams.set('page', '1');
    window.location.href = url.toString();
  });
});
</script>)JS";

}  // namespace

std::string render_supplier_dropdown(const std::vector<std::pair<std::string, std::string>>& dostawcy,
                                     const std::vector<std::string>& selected) {
  // Without suppliers the script is left out along with the markup.
  if (dostawcy.empty()) return "";
  auto sorted = dostawcy;
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    // Names are compared without regard to ASCII case; suppliers whose names match that way are
    // ordered by NIP, so the list looks the same on each load.
    std::string la = lower(a.second), lb = lower(b.second);
    return la != lb ? la < lb : a.first < b.first;
  });
  std::set<std::string> ticked(selected.begin(), selected.end());

  // Two entries in `selected` and 14 suppliers make the button read "(2/14)".
  std::string out =
      "<div class=\"dropdown supplier-filter-box mt-3\">"
      "<button class=\"btn btn-outline-primary dropdown-toggle\" type=\"button\" id=\"supplierDropdown\" "
      "data-bs-toggle=\"dropdown\" data-bs-auto-close=\"outside\" aria-expanded=\"false\">✅ Wybierz dostawców (" +
      std::to_string(selected.size()) + "/" + std::to_string(dostawcy.size()) + ")</button>"
      "<div class=\"dropdown-menu supplier-menu p-3\" aria-labelledby=\"supplierDropdown\">";
  // The escaped NIP ties the label to its box through the id and is what the script reads from
  // data-nip. The tick is looked up with the raw NIP, because `ticked` holds the values unescaped.
  for (const auto& [nip, name] : sorted) {
    std::string n = html_escape(nip);
    out += "<div class=\"form-check supplier-line\"><input class=\"form-check-input supplier-filter\" type=\"checkbox\" "
           "id=\"sup_" + n + "\" data-nip=\"" + n + "\"" + (ticked.count(nip) ? " checked" : "") +
           "><label class=\"form-check-label\" for=\"sup_" + n + "\">" + n + " - " + html_escape(name) +
           "</label></div>";
  }
  out += "<div class=\"text-end mt-2\"><button type=\"button\" class=\"btn btn-primary btn-sm\" "
         "id=\"apply-supplier-filter\">Zastosuj filtr</button></div></div></div>";
  return out + DROPDOWN_SCRIPT;
}

}  // namespace web::tables
