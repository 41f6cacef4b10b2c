// The HTML of one list table: header row with sort marks, and one row per invoice, with or
// without its downloaded XML. Every text from the database reaches the page escaped.
#pragma once
#include <string>
#include <vector>

#include "db/invoice_store.h"
#include "db/selection_store.h"
#include "web/tables/list_query.h"
#include "web/tables/tab_family.h"

namespace web::tables {

// `params` are the request's query parameters: the sortable headers link to the same list with
// them kept and the sort changed.
// `batch` holds the documents as stored: each row decrypts its own.
std::string render_list_table(const TabSpec& spec, const ListQuery& query, const QueryParams& params,
                              const std::vector<MetaRow>& rows, const db::InvoicesBatch& batch);

// The purchase tab's supplier drop-down with its script; empty text without suppliers.
std::string render_supplier_dropdown(const std::vector<db::Dostawca>& dostawcy,
                                     const std::vector<std::string>& selected);

}  // namespace web::tables
