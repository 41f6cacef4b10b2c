/*
 * Answers layout requests from two maps, one for slices and one for unbreakable widths, and
 * computes an answer only when its key is new. The key is a byte string built from the paragraph
 * and the width, so equal paragraphs in different blocks share one entry.
 */
#include "pdf/paragraph_cache.h"

namespace pdf {
namespace {

template <class T>
void append_raw(std::string& key, const T& value) {
  key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Everything of the paragraph its slices depend on, and the width.
std::string key_of(const Paragraph& p, double width) {
  // A style property that affects the layout has to be added here, or paragraphs differing only in
  // it would share slices.
  const ParagraphStyle& s = p.style;
  std::string key;
  key.reserve(p.markup.size() + s.font.family.size() + 96);
  for (double v : {width, s.font.size, s.leading, s.colour.r, s.colour.g, s.colour.b, s.space_before, s.space_after})
    append_raw(key, v);
  append_raw(key, s.font.bold);
  append_raw(key, s.align);
  append_raw(key, p.fit);
  key += s.font.family;
  // The zero byte marks where the family ends and the markup begins.
  key += '\0';
  key += p.markup;
  return key;
}

}  // namespace

void ParagraphCache::append_slices(const Paragraph& p, PangoContext* context, double width, std::vector<Slice>& out) {
  std::string key = key_of(p, width);
  auto known = slices_.find(key);
  if (known == slices_.end()) {
    std::vector<Slice> laid_out;
    pdf::append_slices(p, context, width, laid_out);
    known = slices_.emplace(std::move(key), std::move(laid_out)).first;
  }
  out.insert(out.end(), known->second.begin(), known->second.end());
}

void ParagraphCache::append_slices(const CellItem& item, PangoContext* context, double width, std::vector<Slice>& out) {
  if (auto* p = std::get_if<Paragraph>(&item))
    append_slices(*p, context, width, out);
  else
    pdf::append_slices(item, context, width, out);
}

double ParagraphCache::unbreakable_width(const Paragraph& p, PangoContext* context) {
  // This result does not depend on a width, so a fixed 0 fills that place.
  std::string key = key_of(p, 0);
  auto known = unbreakable_.find(key);
  if (known == unbreakable_.end()) known = unbreakable_.emplace(std::move(key), pdf::unbreakable_width(p, context)).first;
  return known->second;
}

}  // namespace pdf
