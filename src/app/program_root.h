// The program's root directory (templates/, static/, schemas/) and whether this is the
// packaged build, told apart by where the data files sit relative to the executable.
#pragma once
#include <filesystem>

namespace app {

struct ProgramLocation {
  std::filesystem::path root;     // holds templates/ and static/
  std::filesystem::path exe_dir;  // directory of the running executable
  bool packaged = false;          // the data files sit beside the executable
};

// KSEF_PROGRAM_ROOT when set; else the executable's directory when templates/ is beside it
// (the installed program); else its parent (a development build in build/).
ProgramLocation locate_program();

}  // namespace app
