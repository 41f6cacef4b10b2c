/*
 * Works out where the program's data files live. KSEF_PROGRAM_ROOT wins without a look at the disk
 * and leaves packaged false; otherwise templates/base.html decides.
 */
#include "app/program_root.h"

#include <cstdlib>

#include "platform/executable.h"

namespace app {

ProgramLocation locate_program() {
  ProgramLocation loc;
  loc.exe_dir = platform::executable_path().parent_path();
  if (const char* root = std::getenv("KSEF_PROGRAM_ROOT"); root && *root) {
    loc.root = std::filesystem::absolute(root);
    return loc;
  }
  std::error_code ec;
  // With ec a failed lookup counts as absent instead of throwing.
  if (std::filesystem::exists(loc.exe_dir / "templates" / "base.html", ec)) {
    loc.root = loc.exe_dir;
    loc.packaged = true;
  } else {
    loc.root = loc.exe_dir.parent_path();
  }
  return loc;
}

}  // namespace app
