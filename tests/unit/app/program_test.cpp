// The built program started as a user starts it: the ways it refuses to start.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace {

// An exit_code of -1 means that the command could not be started or did not end by a normal exit.
struct ProgramRun {
  int exit_code = -1;
  std::string output;
};

// Runs the program with a clean environment plus the given assignments; the program must end
// by itself (every case here stops before serving).
ProgramRun run_program(const std::string& env_assignments, const testsupport::TempDir& storage) {
  const std::string exe = (testsupport::binary_dir() / "TAVIR-KSEF").string();
  // The case's own assignments come after the defaults, and env lets the last one win, so a case
  // can override KSEF_STORAGE_DIR. timeout ends a program that keeps running after 20 seconds, and
  // stderr is joined to the captured output.
  const std::string cmd = "cd '" + storage.path().string() + "' && env -i PATH=/usr/bin:/bin HOME='" +
                          storage.path().string() + "' KSEF_OPEN_BROWSER=0 KSEF_PROGRAM_ROOT='" +
                          testsupport::source_dir().string() + "' KSEF_STORAGE_DIR='" +
                          storage.path().string() + "' " + env_assignments + " timeout 20 '" + exe + "' 2>&1";
  ProgramRun run;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return run;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) run.output.append(buf, n);
  // pclose comes after the output has been read to its end; closing earlier could cut the program
  // off while it still writes.
  int status = pclose(p);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(Program, PortThatIsNotANumberStopsWithAClearMessage) {
  testsupport::TempDir storage;
  ProgramRun r = run_program("KSEF_PORT=abc", storage);
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.output.find("KSEF_PORT"), std::string::npos) << r.output;
  // The start-up message must be missing: the bad port has to be noticed before the program
  // reports that it runs.
  EXPECT_EQ(r.output.find("Aplikacja uruchomiona"), std::string::npos);
}

TEST(Program, UnsafeProductionConfigurationPrintsEveryProblemAndExitsWithOne) {
  testsupport::TempDir storage;
  // The clean environment holds no secret key and debug is on, so two problems are due in one run.
  ProgramRun r = run_program("KSEF_PRODUCTION_MODE=1 KSEF_DEBUG=1 KSEF_PORT=1", storage);
  EXPECT_EQ(r.exit_code, 1);
  // Searched as one string, which checks the heading, both problems and their order together.
  EXPECT_NE(r.output.find("BLAD: Niepoprawna konfiguracja produkcyjna:\n"
                          " - Brak KSEF_SECRET_KEY/SECRET_KEY w trybie produkcyjnym.\n"
                          " - KSEF_DEBUG musi byc wylaczone (0) w produkcji.\n"),
            std::string::npos)
      << r.output;
}

TEST(Program, StorageFolderThatCannotBeCreatedStopsTheProgram) {
  testsupport::TempDir storage;
  // A plain file stands where a parent folder is needed, so creating the folder fails whatever the
  // user's permissions are.
  testsupport::write_file(storage / "not-a-folder", "x");
  ProgramRun r = run_program("KSEF_PORT=1 KSEF_STORAGE_DIR='" + (storage / "not-a-folder" / "sub").string() + "'", storage);
  EXPECT_NE(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("BLAD"), std::string::npos) << r.output;
}

}  // namespace
