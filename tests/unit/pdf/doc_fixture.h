// Styles and small builders shared by the layout tests.
#pragma once
#include <string>

#include "pdf/blocks.h"
#include "pdf/fonts.h"
#include "pdf/markup.h"

namespace pdftest {

inline pdf::ParagraphStyle body_style(double size = 9) {
  pdf::ParagraphStyle s;
  s.font = {pdf::default_font().family, size, false};
  s.leading = size + 2;
  return s;
}

inline pdf::Paragraph para(const std::string& plain, double size = 9) {
  return pdf::Paragraph{pdf::markup::escape(plain), body_style(size)};
}

}  // namespace pdftest
