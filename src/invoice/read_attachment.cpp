/*
 * Turns the attachment part of the invoice into nested records: blocks that hold key and value
 * pairs and tables, and tables that hold header names, rows of cells and an optional sum row.
 * read_attachment goes block by block and hands each table to read_table. read_meta serves both
 * levels, because the names of the entry, key and value elements are passed in.
 */
#include <string>

#include "invoice/reader_sections.h"

namespace invoice {

namespace {

TextPairs read_meta(ElementReader& reader, const xmlNode* parent, std::string_view name,
                    std::string_view key, std::string_view value) {
  TextPairs out;
  for (const xmlNode* node : reader.walk_all(parent, name)) {
    std::string k = reader.trimmed(node, key), v = reader.trimmed(node, value);
    // Either side is enough to keep a pair, so a value without a key survives; only a pair with
    // both sides empty is dropped.
    if (!k.empty() || !v.empty()) out.emplace_back(std::move(k), std::move(v));
  }
  return out;
}

// Trimmed texts of the `name` children of `parent`, each read.
std::vector<std::string> cell_texts(ElementReader& reader, const xmlNode* parent,
                                    std::string_view name) {
  std::vector<std::string> out;
  // Empty cells are kept, because the position in the row ties a cell to its column: "a", "", "b"
  // must stay three texts for "b" to remain under the third header.
  for (const xmlNode* cell : reader.walk_all(parent, name)) out.push_back(trim(own_text(cell)));
  return out;
}

AttachmentTable read_table(ElementReader& reader, const xmlNode* tabela) {
  AttachmentTable t;
  t.opis = reader.trimmed(tabela, "Opis");
  t.meta = read_meta(reader, tabela, "TMetaDane", "TKlucz", "TWartosc");
  if (const xmlNode* naglowek = reader.walk_first(tabela, "TNaglowek"))
    for (const xmlNode* kol : reader.walk_all(naglowek, "Kol"))
      t.headers.push_back(reader.trimmed(kol, "NKom"));
  for (const xmlNode* wiersz : reader.walk_all(tabela, "Wiersz"))
    t.rows.push_back(cell_texts(reader, wiersz, "WKom"));
  if (const xmlNode* suma = reader.walk_first(tabela, "Suma")) t.suma = cell_texts(reader, suma, "SKom");
  return t;
}

}  // namespace

std::vector<AttachmentBlock> read_attachment(ElementReader& reader, const xmlNode* root) {
  std::vector<AttachmentBlock> out;
  const xmlNode* zalacznik = reader.walk_first(root, "Zalacznik");
  for (const xmlNode* blok : reader.walk_all(zalacznik, "BlokDanych")) {
    AttachmentBlock b;
    b.naglowek = reader.trimmed(blok, "ZNaglowek");
    b.meta = read_meta(reader, blok, "MetaDane", "ZKlucz", "ZWartosc");
    for (const xmlNode* tabela : reader.walk_all(blok, "Tabela"))
      b.tabele.push_back(read_table(reader, tabela));
    out.push_back(std::move(b));
  }
  return out;
}

}  // namespace invoice
