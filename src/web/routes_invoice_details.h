// The invoice details routes' own pieces, kept apart from the server so that they can be
// checked on their own: the details JSON of one stored invoice, its KSeF metadata under Polish
// labels, the XML download's file name and the PDF's technical-annex switch.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "invoice/invoice_xml_parser.h"
#include "invoice/parsed_invoice.h"

namespace web {

struct DetailsAnswer {
  int status = 200;
  nlohmann::json body;
};

// The answer of the details endpoint for an invoice that has stored XML: 200 with `header`,
// `pozycje`, `meta`, `display` and `xml`, or 500 with the reader's error. `ksef_meta` is the stored KSeF
// metadata object, empty when there is none.
DetailsAnswer invoice_details_answer(const std::string& ksef_number, const std::string& xml,
                                     const nlohmann::json& ksef_meta);

// Header values read from the XML; absent values are null.
nlohmann::json invoice_details_header(const invoice::InvoiceXmlParser& xml, const std::string& ksef_number);
// One object per line record, with the amounts as rounded numbers.
nlohmann::json invoice_details_lines(const std::vector<invoice::LineRecord>& lines);
// The amounts of the header, the lines and the metadata as the page shows them ("1 234,56 zł"),
// written from their decimal texts: `total_net`, `total_vat`, `total_gross`, `pozycje` (one
// object per line with its four amounts) and `meta` (the amount labels of `meta`); null where a
// value is absent or no number.
nlohmann::json invoice_details_display(const nlohmann::json& header, const std::vector<invoice::LineRecord>& lines,
                                       const nlohmann::json& lines_json, const nlohmann::json& meta);
// The metadata map by Polish label; from the XML header (with a note) when `ksef_meta` is empty.
nlohmann::json invoice_details_meta(const nlohmann::json& ksef_meta, const std::string& ksef_number,
                                    const nlohmann::json& header);

// "FA3_<number>.xml" with every character of the number that is not a letter, digit, "-" or
// "_" replaced by "_", so that the name is safe in a header and as a file name.
std::string xml_download_file_name(std::string_view ksef_number);

// Whether the PDF query asks for the technical annex: `technical`, or `view` when `technical`
// is empty, is one of 1, on, yes, true, technical (trimmed, any letter case).
bool asks_for_technical_annex(const std::string& technical, const std::string& view);

}  // namespace web
