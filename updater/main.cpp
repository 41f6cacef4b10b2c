// TAVIR-Updater: installs a verified release of TAVIR-KSEF once the program has ended.
// On Windows it is a window-less program with a wide-character entry point, so that paths with
// non-ASCII user names arrive intact.
#include <iostream>
#include <string>
#include <vector>

#include "updater/updater_main.h"

#ifdef _WIN32
#include "updater/utf8_path.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(updater::path_to_utf8(std::filesystem::path(argv[i])));
  return updater::updater_main(args, std::cout, std::cerr);
}
#else
int main(int argc, char** argv) {
  return updater::updater_main(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
#endif
