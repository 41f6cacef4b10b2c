#include "sync/meta_windows.h"

#include <stdexcept>

#include "sync/sync_settings.h"

namespace invoice_sync {
namespace {

constexpr std::chrono::hours WINDOW{24 * META_WINDOW_DAYS};

}  // namespace

std::vector<MetaWindow> _windows_from(TimePoint start, TimePoint now, const std::optional<std::string>& first_from) {
  std::vector<MetaWindow> windows;
  while (start < now) {
    TimePoint end = std::min(start + WINDOW, now);
    std::string from = windows.empty() && first_from ? *first_from : _format_ksef_datetime(start);
    windows.push_back({from, _format_ksef_datetime(end)});
    if (end >= now) break;
    // The next window starts at this one's end as sent (whole seconds): KSeF's dates carry
    // milliseconds, so any gap would lose what was stored in it; repeats at the edge are stored once.
    start = std::chrono::floor<std::chrono::seconds>(end);
  }
  return windows;
}

std::vector<MetaWindow> _meta_windows(const std::optional<std::string>& checkpoint, const std::string& date_from_form,
                                      const std::optional<std::string>& initial_from, TimePoint now) {
  if (checkpoint) {
    auto start = _parse_iso_datetime(*checkpoint);
    // A checkpoint that can't be read is handed to KSeF as it is, which then answers for it.
    if (!start || !start->has_offset) return {{*checkpoint, _format_ksef_datetime(now)}};
    if (start->instant >= now) return {};
    if (now - start->instant <= WINDOW) return {{*checkpoint, _format_ksef_datetime(now)}};
    return _windows_from(start->instant, now, checkpoint);
  }
  std::optional<std::string> start_text;
  if (!date_from_form.empty()) start_text = date_from_form + "T00:00:00Z";
  else if (initial_from) start_text = initial_from;
  auto start = start_text ? _parse_iso_datetime(*start_text) : std::nullopt;
  if (start && !start->has_offset) {
    throw std::invalid_argument("Data poczatkowa \"" + *start_text +
                                "\" nie ma strefy czasowej (dodaj Z lub +00:00), nie mozna jej porownac z biezacym czasem.");
  }
  TimePoint from = start ? start->instant : now - WINDOW;
  return _windows_from(from, now);
}

}  // namespace invoice_sync
