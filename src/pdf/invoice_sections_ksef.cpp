// The KSeF block with the verification QR code ("KOD I"), and the generator footer.
#include "pdf/invoice_sections.h"
#include "pdf/ksef_link.h"
#include "pdf/markup.h"
#include "pdf/pdf_error.h"
#include "pdf/qr.h"

namespace pdf::invoice_sections {
namespace {

using namespace invoice_look;

Paragraph info_line(std::string_view label, std::string_view value, const ParagraphStyle& style) {
  return Paragraph{markup::bold(markup::escape(label)) + " " + markup::escape(value), style};
}

}  // namespace

void add_ksef_qr_block(const InvoiceContext& c, Blocks& out) {
  const Styles& s = styles();
  std::string link = ksef_invoice_link(c.qr_base_url, c.inv.sprzedawca.nip, c.inv.data_wystawienia, c.xml_raw);
  std::string send_date = ksef_send_date(c.ksef_number);

  Cell qr;
  // Pixels are drawn unsmoothed: a blurred module edge is what makes scanners fail.
  // A link too long for any QR version (an absurd NIP) still prints as text below.
  try {
    qr.content.push_back(Image{{}, cm(2.8), cm(2.8), Align::centre, false, qr_picture(qr_encode(link), 4)});
  } catch (const PdfError&) {
  }
  qr.content.push_back(Paragraph{markup::escape(c.ksef_number), s.qr_label});

  Cell info;
  info.content.push_back(Spacer{cm(0.3)});
  info.content.push_back(info_line("Numer KSeF:", c.ksef_number, s.ksef_info));
  info.content.push_back(Spacer{cm(0.15)});
  info.content.push_back(info_line("Data przesłania do KSeF:", send_date.empty() ? "-" : send_date, s.ksef_info));
  info.content.push_back(Spacer{cm(0.15)});
  info.content.push_back(info_line("Status:", "Przyjęta w KSeF", s.ksef_info));
  info.content.push_back(Spacer{cm(0.15)});
  info.content.push_back(info_line("Weryfikacja:", link, s.qr_url));

  Table t;
  t.column_widths = widths_cm({3.2, 14});
  t.rows.push_back(row({std::move(qr), std::move(info)}));
  out.push_back(Spacer{cm(0.4)});
  out.push_back(std::move(t));
}

void add_generator_footer(const InvoiceContext& c, Blocks& out) {
  out.push_back(Spacer{cm(0.45)});
  std::string number = c.has_ksef_number() ? c.ksef_number : "-";
  out.push_back(Paragraph{markup::escape("Wygenerowano z TAVIR-KSEF | Numer KSeF: " + number), styles().footer});
}

}  // namespace pdf::invoice_sections
