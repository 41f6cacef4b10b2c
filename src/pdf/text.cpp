/*
 * Prepares text and markup for pango and measures the result. clean_text works on plain text,
 * while with_break_chances and markup_pieces scan markup without parsing it fully: they copy tags
 * whole and step through the text with unit_length, so that neither a character nor an entity is
 * split. Markup is really checked in set_markup, where pango parses it and an error becomes a
 * PdfError. Sizes enter and leave in points and are converted to pango units here.
 */
#include "pdf/text.h"

#include "pdf/pdf_error.h"

namespace pdf {
namespace {

bool is_dropped_control(gunichar c) { return (c < 0x20 && c != '\t' && c != '\n') || (c >= 0x7F && c <= 0x9F); }

}  // namespace

std::string clean_text(std::string_view text, bool keep_breaks) {
  // Invalid bytes are replaced first, because g_utf8_get_char and g_utf8_next_char in the loop
  // require valid UTF-8.
  GCharPtr valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  std::string out;
  out.reserve(text.size());
  const char* p = valid.get();
  while (*p) {
    gunichar c = g_utf8_get_char(p);
    const char* next = g_utf8_next_char(p);
    if (c == '\r') {
      // A carriage return and line feed count as one break: "a\r\nb" becomes "a\nb", or "a b"
      // without breaks. A lone carriage return is a break too.
      if (*next == '\n') next++;
      c = '\n';
    }
    // With keep_breaks a tab goes on to the next branch and is copied, since is_dropped_control
    // lets it through.
    if (c == '\n' || (c == '\t' && !keep_breaks)) {
      out += keep_breaks ? '\n' : ' ';
    } else if (!is_dropped_control(c)) {
      out.append(p, next);
    }
    p = next;
  }
  return out;
}

LayoutPtr make_layout(PangoContext* context, const FontSpec& font) {
  LayoutPtr layout(pango_layout_new(context));
  FontDescriptionPtr desc(pango_font_description_new());
  pango_font_description_set_family(desc.get(), font.family.c_str());
  pango_font_description_set_size(desc.get(), static_cast<int>(font.size * PANGO_SCALE + 0.5));
  pango_font_description_set_weight(desc.get(), font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_layout_set_font_description(layout.get(), desc.get());
  return layout;
}

void set_markup(PangoLayout* layout, const std::string& markup, double line_height) {
  GError* error = nullptr;
  PangoAttrList* parsed = nullptr;
  char* text = nullptr;
  if (!pango_parse_markup(markup.c_str(), static_cast<int>(markup.size()), 0, &parsed, &text, nullptr, &error)) {
    std::string message = error ? error->message : "";
    if (error) g_error_free(error);
    throw PdfError("Nieprawidłowy znacznik tekstu w PDF: " + message);
  }
  // The caller owns what the parser returns, so both results go into owning pointers before
  // anything else is done with them.
  AttrListPtr attrs(parsed);
  GCharPtr plain(text);
  if (line_height > 0)
    pango_attr_list_insert_before(attrs.get(), pango_attr_line_height_new_absolute(static_cast<int>(line_height * PANGO_SCALE)));
  // The list takes ownership of an inserted attribute, so it is not freed here. Inserting before
  // the parsed attributes lets those from the markup take precedence.
  pango_attr_list_insert_before(attrs.get(), pango_attr_insert_hyphens_new(FALSE));
  pango_layout_set_text(layout, plain.get(), -1);
  pango_layout_set_attributes(layout, attrs.get());
}

double layout_width(PangoLayout* layout) {
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  return static_cast<double>(logical.width) / PANGO_SCALE;
}

namespace {

constexpr std::string_view ZERO_WIDTH_SPACE = "\u200B";

bool is_markup_space(char c) { return c == ' ' || c == '\n' || c == '\t'; }

// A break before this character would split what belongs together: combining marks, joiners and
// variation selectors stay with the character before them.
bool joins_previous(std::string_view rest) {
  gunichar c = g_utf8_get_char_validated(rest.data(), static_cast<gssize>(rest.size()));
  // These two values mean an invalid and an incomplete sequence; neither counts as a joining
  // character.
  if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return false;
  return g_unichar_ismark(c) || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || g_unichar_type(c) == G_UNICODE_FORMAT;
}

// Length in bytes of the character (or entity) at the start of `rest`.
size_t unit_length(std::string_view rest) {
  if (rest[0] == '&') {  // an entity: "&amp;", "&#128512;"
    // A semicolon is looked for in the first 12 bytes only, so a stray "&" does not swallow the
    // text after it; without one the "&" counts as a single character. For "&amp;" it is found at
    // 4 and the length is 5.
    size_t end = rest.substr(0, 12).find(';');
    if (end != std::string_view::npos) return end + 1;
  }
  // Continuation bytes of UTF-8 have the form 10xxxxxx, so the loop stops at the first byte of the
  // next character.
  size_t n = 1;
  while (n < rest.size() && (static_cast<unsigned char>(rest[n]) & 0xC0) == 0x80) ++n;
  return n;
}

}  // namespace

std::string with_break_chances(std::string_view markup, size_t longest_run) {
  std::string out;
  out.reserve(markup.size());
  size_t i = 0;
  while (i < markup.size()) {
    if (markup[i] == '<') {  // a tag, copied whole
      size_t end = markup.find('>', i);
      end = end == std::string_view::npos ? markup.size() : end + 1;
      out.append(markup.substr(i, end - i));
      i = end;
      continue;
    }
    if (is_markup_space(markup[i])) {
      out += markup[i++];
      continue;
    }
    // A run of text up to the next white space or tag: its characters, counted.
    size_t end = i, count = 0;
    while (end < markup.size() && markup[end] != '<' && !is_markup_space(markup[end])) {
      end += unit_length(markup.substr(end));
      ++count;
    }
    std::string_view run = markup.substr(i, end - i);
    // The limit counts characters, not bytes, and an entity counts as one. Runs up to the limit
    // are copied unchanged, so ordinary words get no extra characters.
    if (count <= longest_run) {
      out.append(run);
    } else {
      for (size_t at = 0; at < run.size();) {
        size_t n = unit_length(run.substr(at));
        out.append(run.substr(at, n));
        at += n;
        // No break chance follows the last character of the run. For "e", a combining accent and
        // "b", the chance comes after the accent and not before it.
        if (at < run.size() && !joins_previous(run.substr(at))) out.append(ZERO_WIDTH_SPACE);
      }
    }
    i = end;
  }
  return out;
}

namespace {

// The name of a tag ("<span size=...>" and "</span>" both give "span").
std::string tag_name(std::string_view tag) {
  size_t start = tag[1] == '/' ? 2 : 1;
  size_t end = tag.find_first_of(" \t\n>/", start);
  return std::string(tag.substr(start, end - start));
}

}  // namespace

std::vector<std::string> markup_pieces(std::string_view markup, size_t piece_bytes) {
  std::vector<std::string> pieces;
  if (markup.size() <= 2 * piece_bytes) {
    pieces.emplace_back(markup);
    return pieces;
  }
  std::vector<std::string> open;  // the opening tags in force, outermost first
  std::string piece;
  // Ends the current piece and starts the next with the same tags in force. With "<b><i>" open,
  // the piece ends in "</i></b>", innermost first, and the next one begins with "<b><i>", so each
  // can be parsed on its own.
  auto cut = [&] {
    for (auto it = open.rbegin(); it != open.rend(); ++it) piece += "</" + tag_name(*it) + ">";
    pieces.push_back(std::move(piece));
    piece.clear();
    for (const std::string& tag : open) piece += tag;
  };
  size_t i = 0, text_since_cut = 0;
  while (i < markup.size()) {
    if (markup[i] == '<') {
      size_t end = markup.find('>', i);
      end = end == std::string_view::npos ? markup.size() : end + 1;
      std::string_view tag = markup.substr(i, end - i);
      if (tag.size() > 1 && tag[1] == '/') {
        // The closing tag's name is not compared, so the stack relies on properly nested markup. A
        // self-closing tag never enters it, as there would be nothing to close.
        if (!open.empty()) open.pop_back();
      } else if (tag.size() > 2 && tag[tag.size() - 2] != '/') {
        open.emplace_back(tag);
      }
      piece.append(tag);
      i = end;
      continue;
    }
    size_t n = unit_length(markup.substr(i));
    piece.append(markup.substr(i, n));
    // Only text counts towards the size, an entity with all its bytes; tags, including those
    // repeated after a cut, do not.
    text_since_cut += n;
    const bool at_space = markup[i] == '\n' || markup[i] == ' ';
    i += n;
    // Past the piece's size a line feed or a space ends it; past twice the size any character does.
    if (i < markup.size() && ((text_since_cut >= piece_bytes && at_space) || text_since_cut >= 2 * piece_bytes)) {
      // With the default of 4096, the cut comes at the first space or line feed that brings the
      // text to 4096 bytes or more, or after any character once it reaches 8192. As some markup
      // must remain, a cut never falls at the very end.
      cut();
      text_since_cut = 0;
    }
  }
  pieces.push_back(std::move(piece));
  return pieces;
}

}  // namespace pdf
