/*
 * Checks generated workbooks through an independent reader. dump_xlsx puts the bytes and an
 * embedded Python script into a temporary directory, runs the script on the book and parses what
 * it prints as JSON. cell then searches that JSON, so one dump can serve many lookups.
 */
#include "xlsx_dump.h"

#include <cstdio>
#include <memory>

#include "support/temp_dir.h"

namespace reporttest {

namespace {

constexpr const char* SCRIPT = R"PY(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": []}
for ws in wb.worksheets:
    cells = []
    for row in ws.iter_rows():
        for c in row:
            if c.value is None and not c.has_style:
                continue
            cells.append({"ref": c.coordinate, "row": c.row, "col": c.column,
                          "value": c.value, "type": c.data_type,
                          "bold": bool(c.font.b), "size": c.font.sz,
                          "format": c.number_format, "is_date": bool(c.is_date),
                          "wrap": bool(c.alignment.wrap_text), "vertical": c.alignment.vertical})
    widths = {k: v.width for k, v in ws.column_dimensions.items()}
    out["sheets"].append({"title": ws.title, "max_row": ws.max_row, "widths": widths, "cells": cells})
print(json.dumps(out, default=str))
)PY";

std::string run(const std::string& command) {
  // unique_ptr skips pclose for a null pointer, so a failed popen gives an empty string, which the
  // JSON parser then rejects.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  char buf[4096];
  for (size_t n; pipe && (n = fread(buf, 1, sizeof buf, pipe.get())) > 0;) out.append(buf, n);
  return out;
}

}  // namespace

nlohmann::json dump_xlsx(const std::string& bytes) {
  testsupport::TempDir dir;
  testsupport::write_file(dir / "book.xlsx", bytes);
  testsupport::write_file(dir / "dump.py", SCRIPT);
  // Joining stderr to stdout puts a Python traceback into the parsed text, so a script failure
  // surfaces as a parse exception.
  const std::string out =
      run("/usr/bin/python3 '" + (dir / "dump.py").string() + "' '" + (dir / "book.xlsx").string() + "' 2>&1");
  return nlohmann::json::parse(out);
}

nlohmann::json cell(const nlohmann::json& dump, const std::string& ref) {
  // Const operator[] inserts nothing, so the dump must hold at least one sheet.
  for (const nlohmann::json& c : dump["sheets"][0]["cells"])
    if (c["ref"] == ref) return c;
  return nullptr;
}

}  // namespace reporttest
