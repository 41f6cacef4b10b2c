// A workbook written with libxlsxwriter into a temporary file and read back whole: the
// library has no memory output. Holds the workbook so that no path leaks it.
#pragma once
#include <memory>
#include <string>

#include <xlsxwriter.h>

namespace reports {

class XlsxBook {
 public:
  XlsxBook();
  ~XlsxBook();
  XlsxBook(const XlsxBook&) = delete;
  XlsxBook& operator=(const XlsxBook&) = delete;

  lxw_workbook* workbook() const { return workbook_; }
  lxw_worksheet* add_sheet(const std::string& name);
  lxw_format* add_format() { return workbook_add_format(workbook_); }
  // The reports' cell format: vertically centred, wrapped, optionally bold and sized (0 keeps the size).
  lxw_format* cell_format(bool bold, double size);

  // Closes the workbook and gives the file's bytes; the temporary file is removed.
  std::string finish();

 private:
  std::string path_;
  lxw_workbook* workbook_ = nullptr;
};

// The most characters a cell holds; the library leaves a longer text's cell empty.
inline constexpr size_t MAX_CELL_CHARACTERS = 32767;

// The text as a cell can hold it: cut to MAX_CELL_CHARACTERS with "…" as the last one.
std::string cell_text(const std::string& text);

// Writes text as a text cell (never a formula, whatever it starts with), cut by cell_text; an
// empty text leaves a blank cell with the format.
void write_text(lxw_worksheet* sheet, int row, int col, const std::string& text, lxw_format* format);

// The content type of an XLSX download.
inline constexpr const char* XLSX_CONTENT_TYPE = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

}  // namespace reports
