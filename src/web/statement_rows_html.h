// The invoice rows of statements 1 and 2 as HTML, written straight from the statement's row
// values: a statement over two years lists tens of thousands of invoices, which the template
// engine would first copy whole and then look up key by key through its contexts. The text is
// the one zestawienie_detail.html gave for its rows, byte for byte, escaped as the templates
// escape.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace web {

// `rows` is the statement view's "faktury" (objects of texts; "pozycje" a list of texts).
std::string statement_rows_html(int nr, const nlohmann::json& rows);

}  // namespace web
