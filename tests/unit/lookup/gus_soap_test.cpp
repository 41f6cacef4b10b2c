// The SOAP pieces of the GUS client: the envelope as libxml2 reads it back, and the envelope
// cut out of MTOM packages by their MIME framing.
#include "lookup/gus_soap.h"

#include <gtest/gtest.h>

#include "lookup/lookup_error.h"

namespace {

using lookup::_first_text;
using lookup::_gus_envelope;
using lookup::_parse_gus_answer;

// Gives empty text for a null node or one without a namespace, so a failed lookup shows up as a
// difference instead of a crash. The cast is needed because libxml2 strings are made of unsigned
// char.
std::string ns_of(const xmlNode* node) { return node && node->ns ? reinterpret_cast<const char*>(node->ns->href) : ""; }

TEST(GusSoap, EnvelopeCarriesTheAddressingHeadersAndEscapedValues) {
  // The "&" in the address is deliberate: unescaped, it would make the envelope unreadable as XML.
  const std::string address = "https://example.test/wsBIR/UslugaBIRzewnPubl.svc?a=1&b=2";
  const std::string action = std::string(lookup::GUS_ACTION_BASE) + "/DaneSzukajPodmioty";
  const std::string xml =
      _gus_envelope(address, action, {"ns:DaneSzukajPodmioty", "ns:pParametryWyszukiwania", "dc:Nip"}, "<1&2>");
  // Reading the envelope back compares its meaning and not its spelling, so prefixes and spacing
  // are free to change. The node pointers below point into doc and are valid only while it lives.
  auto doc = _parse_gus_answer("application/soap+xml", xml);
  const xmlNode* envelope = xmlDocGetRootElement(doc.get());
  EXPECT_EQ(invoice::local_name(envelope), "Envelope");
  EXPECT_EQ(ns_of(envelope), lookup::SOAP12_NAMESPACE);

  std::vector<const xmlNode*> parts = invoice::element_children(envelope);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(invoice::local_name(parts[0]), "Header");
  EXPECT_EQ(invoice::local_name(parts[1]), "Body");
  std::vector<const xmlNode*> headers = invoice::element_children(parts[0]);
  ASSERT_EQ(headers.size(), 2u);
  EXPECT_EQ(invoice::local_name(headers[0]), "To");
  EXPECT_EQ(invoice::local_name(headers[1]), "Action");
  EXPECT_EQ(ns_of(headers[0]), lookup::WSA_NAMESPACE);
  // Equality with the original address shows it was escaped exactly once; a second escaping would
  // leave "&amp;" in the parsed text.
  EXPECT_EQ(invoice::own_text(headers[0]), address);
  EXPECT_EQ(invoice::own_text(headers[1]), action);

  const xmlNode* nip = lookup::_find_element(envelope, "Nip");
  ASSERT_NE(nip, nullptr);
  EXPECT_EQ(ns_of(nip), lookup::BIR_DATA_NAMESPACE);
  // The innermost element has the data namespace while its parent has the service's own, so the
  // two prefixes must stay distinct. The operation's element is one level further up.
  EXPECT_EQ(ns_of(nip->parent), lookup::BIR_NAMESPACE);
  EXPECT_EQ(invoice::local_name(nip->parent->parent), "DaneSzukajPodmioty");
  EXPECT_EQ(invoice::own_text(nip), "<1&2>");
  // Checks the raw text as well: the value must not stand there unescaped.
  EXPECT_EQ(xml.find("<1&2>"), std::string::npos);
}

TEST(GusSoap, MtomPackageGivesItsRootPart) {
  const std::string envelope = "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body>"
                               "<ZalogujResult>sid-1</ZalogujResult></s:Body></s:Envelope>";
  const std::string other = "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body>"
                            "<ZalogujResult>attachment</ZalogujResult></s:Body></s:Envelope>";
  // The attachment comes first; the start parameter names the root part. LF-only lines too.
  const std::string body = "preamble\r\n--b1\r\nContent-ID: <att>\r\n\r\n" + other + "\r\n--b1\r\nContent-ID: <root>\r\n"
                           "Content-Type: application/xop+xml\r\n\r\n" + envelope + "\r\n--b1--\r\n";
  // The media type is written in mixed case and the boundary in quotes, and both must be
  // understood. Taking simply the first part would give "attachment".
  auto doc = _parse_gus_answer("Multipart/Related; boundary=\"b1\"; start=\"<root>\"", body);
  EXPECT_EQ(_first_text(xmlDocGetRootElement(doc.get()), "ZalogujResult"), "sid-1");

  // With no start parameter the first part is the root. The boundary is unquoted here.
  auto first = _parse_gus_answer("multipart/related; boundary=b1", "--b1\nContent-ID: <x>\n\n" + envelope + "\n--b1--\n");
  EXPECT_EQ(_first_text(xmlDocGetRootElement(first.get()), "ZalogujResult"), "sid-1");
  // A missing element gives no value at all, which keeps it distinct from an element with empty
  // text.
  EXPECT_EQ(_first_text(xmlDocGetRootElement(first.get()), "Missing"), std::nullopt);

  // The first body never has a delimiter line. The second has one, but its part stops after a
  // header, with no blank line to begin the content and no closing delimiter. Neither yields an
  // envelope, and both end in the same message.
  for (const char* broken : {"no delimiters at all", "--b1\r\nContent-ID: <x>\r\n"}) {
    try {
      _parse_gus_answer("multipart/related; boundary=b1", broken);
      ADD_FAILURE() << broken;
    } catch (const lookup::GusBirError& e) {
      EXPECT_STREQ(e.what(), "Nieczytelna odpowiedz GUS: brak czesci MIME z koperta SOAP");
    }
  }
}

}  // namespace
