// The date windows of one metadata run: from the subject's checkpoint, or for a first run from
// the chosen start, laid out as back-to-back windows of at most 89 days up to now.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "sync/ksef_datetime.h"

namespace invoice_sync {

struct MetaWindow {
  std::string from;  // KSeF date-time texts
  std::string to;
};

// Windows of at most 89 days from `start` to `now`, each starting exactly where the last one
// ended; the first starts at `first_from` when given (a checkpoint text kept unchanged).
std::vector<MetaWindow> _windows_from(TimePoint start, TimePoint now, const std::optional<std::string>& first_from = {});

// The windows of a run. With a checkpoint: one window from it to now, or 89-day windows when it
// is older than that (KSeF refuses longer ranges). Without one: from the form date
// (YYYY-MM-DD), else `initial_from`, else now - 89 days. Throws std::invalid_argument when the
// start names no UTC offset.
std::vector<MetaWindow> _meta_windows(const std::optional<std::string>& checkpoint, const std::string& date_from_form,
                                      const std::optional<std::string>& initial_from, TimePoint now);

}  // namespace invoice_sync
