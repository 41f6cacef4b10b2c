// The font pair of the report PDFs (simplified prints and statements): a TrueType pair whose
// files both exist and register, else Helvetica.
#pragma once
#include <string>
#include <vector>

#include "pdf/fonts.h"

namespace reports {

// The first candidate pair that exists and registers; failures are skipped silently.
std::string choose_pair_family(const std::vector<pdf::FontFiles>& candidates);

// DejaVu Sans, then Arial, from the Windows fonts folder, then the system's DejaVu Sans.
const std::string& simplified_print_family();
// Arial, then DejaVu Sans, from the Windows fonts folder, then the system's DejaVu Sans.
const std::string& statement_family();

}  // namespace reports
