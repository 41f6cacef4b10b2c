/*
 * Builds a workbook in a temporary file and returns its bytes. The constructor reserves the file
 * and opens the workbook on it, sheets and formats are then added through the workbook pointer,
 * and finish() closes, reads and deletes. After finish() that pointer is null, so sheets and
 * formats must be added before it.
 */
#include "reports/xlsx_book.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace reports {

namespace {

std::string make_temp_path() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tavir-xlsx-XXXXXX").string();
  // mkstemp fills in the X's in place and creates the file, which keeps the name reserved; the
  // descriptor is not needed because the library opens the file by path.
  const int fd = mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("Nie można utworzyć pliku tymczasowego XLSX");
  close(fd);
  return pattern;
}

}  // namespace

XlsxBook::XlsxBook() : path_(make_temp_path()) {
  lxw_workbook_options options{};
  options.constant_memory = LXW_FALSE;
  workbook_ = workbook_new_opt(path_.c_str(), &options);
  if (workbook_ == nullptr) {
    // The destructor does not run when a constructor throws, so the file has to go here.
    std::filesystem::remove(path_);
    throw std::runtime_error("Nie można utworzyć skoroszytu XLSX");
  }
}

XlsxBook::~XlsxBook() {
  if (workbook_ != nullptr) workbook_close(workbook_);
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

lxw_worksheet* XlsxBook::add_sheet(const std::string& name) { return workbook_add_worksheet(workbook_, name.c_str()); }

std::string XlsxBook::finish() {
  const lxw_error status = workbook_close(workbook_);
  // workbook_close frees the workbook even when it fails. Clearing the pointer before the throw
  // keeps the destructor from closing it twice; the destructor then still removes the file.
  workbook_ = nullptr;
  if (status != LXW_NO_ERROR) throw std::runtime_error(std::string("Błąd zapisu XLSX: ") + lxw_strerror(status));
  std::ifstream in(path_, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
  return bytes;
}

lxw_format* XlsxBook::cell_format(bool bold, double size) {
  lxw_format* f = add_format();
  format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
  format_set_text_wrap(f);
  if (bold) format_set_bold(f);
  if (size > 0) format_set_font_size(f, size);
  return f;
}

std::string cell_text(const std::string& text) {
  // Characters, not bytes: continuation bytes of UTF-8 do not start one.
  size_t characters = 0, cut = text.size();
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // Remembers where the last allowed character starts. A text of exactly 32767 characters is
    // returned whole; one of 32768 keeps 32766 and gets "…" as its 32767th.
    if (characters == MAX_CELL_CHARACTERS - 1) cut = i;
    if (++characters > MAX_CELL_CHARACTERS) return text.substr(0, cut) + "…";
  }
  return text;
}

void write_text(lxw_worksheet* sheet, int row, int col, const std::string& text, lxw_format* format) {
  // An empty string cell is dropped by the library; keep the cell's format all the same.
  if (text.empty()) worksheet_write_blank(sheet, row, col, format);
  else worksheet_write_string(sheet, row, col, cell_text(text).c_str(), format);
}

}  // namespace reports
