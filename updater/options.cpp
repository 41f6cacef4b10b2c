/*
 * A single table of options drives the parsing, the usage line, the help and the check for missing
 * arguments, so a new row shows up in all of them. Parsing walks the arguments once from left to
 * right and stops at the first help request or error, which comes back as exit code and text
 * instead of options. Required options are checked only after the whole line has been read.
 * Nothing is printed here; the caller chooses the stream.
 */
#include "updater/options.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace updater {

namespace {

constexpr const char* PROGRAM = "TAVIR-Updater";
constexpr size_t HELP_COLUMN = 24;

// The address of a row is its identity: parse_options collects pointers to rows and compares them
// later, so the rows have to stay in one static array.
struct OptionSpec {
  const char* name;
  const char* metavar;
  bool required;
  const char* help;
  std::string UpdaterOptions::*text;  // null for --pid, which is a number
};

const OptionSpec OPTIONS[] = {
    {"--package", "PACKAGE", true, "Sciezka do zweryfikowanej paczki aktualizacji MSI", &UpdaterOptions::package},
    {"--install-dir", "INSTALL_DIR", true, "Katalog instalacyjny aplikacji", &UpdaterOptions::install_dir},
    {"--app-exe-name", "APP_EXE_NAME", true, "Nazwa glownego pliku EXE aplikacji", &UpdaterOptions::app_exe_name},
    {"--pid", "PID", false, "PID procesu aplikacji do zamkniecia", nullptr},
    {"--launcher", "LAUNCHER", false, "Opcjonalna sciezka do launcher.ps1", &UpdaterOptions::launcher},
};

// The match is exact, so "--pid=5" or a shortened name is not found and ends as an unrecognized
// argument.
const OptionSpec* find_option(const std::string& name) {
  for (const OptionSpec& spec : OPTIONS) {
    if (name == spec.name) return &spec;
  }
  return nullptr;
}

// A whole number in decimal with an optional sign and nothing else around it.
std::optional<long long> parse_pid(const std::string& text) {
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars accepts a leading minus but no plus, so the plus is stepped over here: "+42" is
  // read as 42.
  if (first != last && *first == '+') ++first;
  long long value = 0;
  const auto [end, ec] = std::from_chars(first, last, value);
  // A number too large for long long sets ec, and "12a" leaves end before last; both give nullopt.
  if (ec != std::errc() || end != last || first == last) return std::nullopt;
  return value;
}

CommandLineExit usage_error(const std::string& message) {
  return {EXIT_USAGE, usage_text() + PROGRAM + ": error: " + message + "\n"};
}

}  // namespace

std::string usage_text() {
  std::string text = std::string("usage: ") + PROGRAM + " [-h]";
  for (const OptionSpec& spec : OPTIONS) {
    const std::string item = std::string(spec.name) + " " + spec.metavar;
    text += spec.required ? " " + item : " [" + item + "]";
  }
  return text + "\n";
}

std::string help_text() {
  std::string text = usage_text() + "\nTAVIR-KSEF Mini Updater\n\noptions:\n";
  text += "  -h, --help            show this help message and exit\n";
  for (const OptionSpec& spec : OPTIONS) {
    // "  --package PACKAGE" has 19 characters, so 5 spaces bring it to column 24; "  --install-dir
    // INSTALL_DIR" has 27 and gets its help on the next line.
    std::string item = std::string("  ") + spec.name + " " + spec.metavar;
    // A long option pushes its help text onto the next line, aligned with the others.
    item = item.size() + 2 > HELP_COLUMN ? item + "\n" + std::string(HELP_COLUMN, ' ') : item + std::string(HELP_COLUMN - item.size(), ' ');
    text += item + spec.help + "\n";
  }
  return text;
}

std::variant<UpdaterOptions, CommandLineExit> parse_options(const std::vector<std::string>& args) {
  UpdaterOptions options;
  std::vector<const OptionSpec*> seen;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") return CommandLineExit{0, help_text()};
    const OptionSpec* spec = find_option(arg);
    if (!spec) return usage_error("unrecognized arguments: " + arg);
    if (i + 1 >= args.size()) return usage_error(std::string("argument ") + spec->name + ": expected one argument");
    // The next argument is taken as the value whatever it looks like, and the index moves past it
    // so that it is not read as an option.
    const std::string& value = args[++i];
    if (spec->text) {
      // A repeated option overwrites the earlier value, so the last one counts.
      options.*(spec->text) = value;
    } else {
      const std::optional<long long> pid = parse_pid(value);
      if (!pid) return usage_error(std::string("argument ") + spec->name + ": invalid int value: '" + value + "'");
      options.pid = *pid;
    }
    seen.push_back(spec);
  }
  std::string missing;
  for (const OptionSpec& spec : OPTIONS) {
    if (!spec.required || std::find(seen.begin(), seen.end(), &spec) != seen.end()) continue;
    missing += (missing.empty() ? "" : ", ") + std::string(spec.name);
  }
  if (!missing.empty()) return usage_error("the following arguments are required: " + missing);
  return options;
}

}  // namespace updater
