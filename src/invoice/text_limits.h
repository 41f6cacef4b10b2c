// The longest texts the FA(3) schema allows, per element name: every value read from an
// invoice for showing or printing is cut there, so that an oversized or hostile document can't
// make a page, a PDF or a list arbitrarily large.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace invoice {

// Characters the schema allows for an element of this local name; for a name it does not know,
// its longest text type (3500).
size_t fa3_text_limit(std::string_view local_name);

// The text unchanged when its value (surrounding white space left out, runs of white space
// counted once, as the schema counts a token) fits `limit` characters; otherwise the text up to
// the limit followed by "…".
std::string cut_text(std::string text, size_t limit);

}  // namespace invoice
