// The HTML of one list table: header row with sort marks, and one row per invoice, with or
// without its downloaded XML. Every text from the database reaches the page escaped.
#pragma once
#include <string>
#include <vector>

#include "web/invoice_db.h"
#include "web/tables/list_query.h"
#include "web/tables/tab_family.h"

namespace web::tables {

std::string render_list_table(const TabSpec& spec, const ListQuery& query, const std::vector<MetaRow>& rows,
                              const invoice_db::InvoiceBatch& batch);

// The purchase tab's supplier drop-down with its script; empty text without suppliers.
std::string render_supplier_dropdown(const std::vector<std::pair<std::string, std::string>>& dostawcy,
                                     const std::vector<std::string>& selected);

}  // namespace web::tables
