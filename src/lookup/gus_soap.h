// The SOAP side of the GUS BIR client: request envelopes (SOAP 1.2 with WS-Addressing) written
// with libxml2's writer, and answers, bare or in MTOM framing, parsed with its parser.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "invoice/xml_document.h"

namespace lookup {

inline constexpr const char* GUS_ACTION_BASE = "http://CIS/BIR/PUBL/2014/07/IUslugaBIRzewnPubl";
inline constexpr const char* SOAP12_NAMESPACE = "http://www.w3.org/2003/05/soap-envelope";
inline constexpr const char* WSA_NAMESPACE = "http://www.w3.org/2005/08/addressing";
inline constexpr const char* BIR_NAMESPACE = "http://CIS/BIR/PUBL/2014/07";
inline constexpr const char* BIR_DATA_NAMESPACE = "http://CIS/BIR/PUBL/2014/07/DataContract";

// The envelope of one action: soap:Envelope declaring soap, ns and dc; soap:Header declaring wsa
// with wsa:To (`address`) and wsa:Action (`action_uri`); soap:Body holding the nested elements
// of `path` (prefixed names such as "ns:Zaloguj") with `value` as the innermost one's text.
// Every value is written as escaped text. Throws GusBirError when the writer fails.
std::string _gus_envelope(std::string_view address, std::string_view action_uri, const std::vector<std::string>& path,
                          std::string_view value);

// The SOAP envelope of an answer, parsed: the root part of a multipart/related (MTOM) body, or
// the whole body for any other content type. Throws GusBirError "Nieczytelna odpowiedz GUS: ..."
// when the framing or the XML can't be read.
invoice::XmlDocPtr _parse_gus_answer(std::string_view content_type, std::string_view body);

// The first element in document order at or below `node` (or its following siblings) with this
// local name, whatever its namespace; null when there is none.
const xmlNode* _find_element(const xmlNode* node, std::string_view local_name);

// The text of the first element in document order below (or at) `node` with this local name,
// whatever its namespace; nullopt when there is none.
std::optional<std::string> _first_text(const xmlNode* node, std::string_view local_name);

}  // namespace lookup
