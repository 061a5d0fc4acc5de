// An SVG text before librsvg reads it: the sniffing of its first bytes,
// and the scan for references to anything outside it.
#include "svg/text.h"

#include <cstring>
#include <functional>

namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool at(const unsigned char *p, size_t n, size_t i, const char *text) {
  const size_t k = std::strlen(text);
  return i <= n && n - i >= k && std::memcmp(p + i, text, k) == 0;
}

// Where `text` next stands at or after `i`, or kNone.
size_t find(const unsigned char *p, size_t n, size_t i, const char *text) {
  for (; i < n; ++i) {
    if (at(p, n, i, text)) return i;
  }
  return kNone;
}

// Past the quoted string that starts at `i` (its quote), or kNone.
size_t pastQuoted(const unsigned char *p, size_t n, size_t i) {
  const unsigned char quote = p[i];
  for (++i; i < n; ++i) {
    if (p[i] == quote) return i + 1;
  }
  return kNone;
}

// What a walk through a doctype does with its internal subset's
// processing instructions and entity declarations.
struct Subset {
  // Whether a processing instruction (which may hold '>' or ']') is
  // passed over whole, as the sniffing does; the scan takes it a byte at
  // a time.
  bool instructions = false;
  // Given where an entity declaration's body starts (after "<!ENTITY"),
  // returns where it ends, or kNone to stop the walk; null, the
  // declaration is walked through as the rest of the subset is.
  std::function<size_t(size_t)> entity;
};

// Past the doctype whose body starts at `i` (after "<!DOCTYPE"): its
// quoted identifiers, its internal subset (declarations, comments and
// processing instructions, each of which may hold '>' or ']'), its '>';
// or kNone.
size_t pastDoctype(const unsigned char *p, size_t n, size_t i, const Subset &walk) {
  bool subset = false;
  while (i < n) {
    const unsigned char c = p[i];
    if (c == '"' || c == '\'') {
      i = pastQuoted(p, n, i);
    } else if (subset && at(p, n, i, "<!--")) {
      i = find(p, n, i + 4, "-->");
      if (i != kNone) i += 3;
    } else if (subset && walk.instructions && at(p, n, i, "<?")) {
      i = find(p, n, i + 2, "?>");
      if (i != kNone) i += 2;
    } else if (subset && walk.entity && at(p, n, i, "<!ENTITY")) {
      i = walk.entity(i + 8);
    } else if (c == '[' && !subset) {
      subset = true;
      ++i;
    } else if (c == ']' && subset) {
      subset = false;
      ++i;
    } else if (c == '>' && !subset) {
      return i + 1;
    } else {
      ++i;
    }
    if (i == kNone) return kNone;
  }
  return kNone;
}

}  // namespace

bool sniffSvg(const unsigned char *first, size_t count) {
  const size_t n = count < kSvgSniffBytes ? count : kSvgSniffBytes;
  size_t i = at(first, n, 0, "\xEF\xBB\xBF") ? 3 : 0;
  bool doctype = false;
  while (i < n) {
    if (isSpace(first[i])) {
      ++i;
      continue;
    }
    if (at(first, n, i, "<svg")) {
      return i + 4 < n && (isSpace(first[i + 4]) || first[i + 4] == '>' || first[i + 4] == '/');
    }
    if (at(first, n, i, "<?")) {
      i = find(first, n, i + 2, "?>");
      if (i != kNone) i += 2;
    } else if (at(first, n, i, "<!--")) {
      i = find(first, n, i + 4, "-->");
      if (i != kNone) i += 3;
    } else if (at(first, n, i, "<!DOCTYPE") && !doctype) {
      doctype = true;
      Subset walk;
      walk.instructions = true;
      i = pastDoctype(first, n, i + 9, walk);
    } else {
      return false;
    }
    if (i == kNone) return false;
  }
  return false;
}

namespace {

// Appends code point `v` as UTF-8.
void appendPoint(std::string &out, unsigned long v) {
  if (v < 0x80) {
    out += static_cast<char>(v);
  } else if (v < 0x800) {
    out += static_cast<char>(0xC0 | (v >> 6));
    out += static_cast<char>(0x80 | (v & 0x3F));
  } else if (v < 0x10000) {
    out += static_cast<char>(0xE0 | (v >> 12));
    out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (v & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | ((v >> 18) & 0x07));
    out += static_cast<char>(0x80 | ((v >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (v & 0x3F));
  }
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// `text` with its character references read (and, with `named`, the five
// entities every XML text has); any other reference is kept as it stands.
std::string withReferencesRead(const std::string &text, bool named) {
  static const struct {
    const char *name;
    char c;
  } kNamed[] = {{"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"quot;", '"'}, {"apos;", '\''}};
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    if (i + 2 < text.size() && text[i + 1] == '#') {
      const bool hex = text[i + 2] == 'x';
      size_t j = i + (hex ? 3 : 2);
      unsigned long v = 0;
      size_t digits = 0;
      for (; j < text.size() && digits < 8; ++j, ++digits) {
        const int d = hex ? hexValue(text[j]) : (text[j] >= '0' && text[j] <= '9' ? text[j] - '0' : -1);
        if (d < 0) break;
        v = v * (hex ? 16 : 10) + static_cast<unsigned long>(d);
      }
      if (digits > 0 && j < text.size() && text[j] == ';' && v <= 0x10FFFF) {
        appendPoint(out, v);
        i = j;
        continue;
      }
    } else if (named) {
      bool read = false;
      for (const auto &e : kNamed) {
        if (text.compare(i + 1, std::strlen(e.name), e.name) == 0) {
          out += e.c;
          i += std::strlen(e.name);
          read = true;
          break;
        }
      }
      if (read) continue;
    }
    out += '&';
  }
  return out;
}

// CSS text with its escapes read: a backslash and up to 6 hex digits (and
// one white space after them) is that character, a backslash before a
// line end is nothing, and before any other character that character.
std::string cssUnescaped(const std::string &css) {
  std::string out;
  for (size_t i = 0; i < css.size(); ++i) {
    if (css[i] != '\\' || i + 1 == css.size()) {
      out += css[i];
      continue;
    }
    size_t j = i + 1;
    unsigned long v = 0;
    while (j < css.size() && j < i + 7 && hexValue(css[j]) >= 0) v = v * 16 + static_cast<unsigned long>(hexValue(css[j++]));
    if (j > i + 1) {
      if (j < css.size() && isSpace(static_cast<unsigned char>(css[j]))) ++j;
      appendPoint(out, v <= 0x10FFFF ? v : 0xFFFD);
      i = j - 1;
    } else if (css[j] == '\n') {
      i = j;
    } else {
      out += css[j];
      i = j;
    }
  }
  return out;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsInAnyCase(const std::string &text, size_t i, const char *word) {
  const size_t k = std::strlen(word);
  if (text.size() < i + k) return false;
  for (size_t j = 0; j < k; ++j) {
    if (lower(text[i + j]) != word[j]) return false;
  }
  return true;
}

std::string trimmed(const std::string &text) {
  size_t a = 0, b = text.size();
  while (a < b && isSpace(static_cast<unsigned char>(text[a]))) ++a;
  while (b > a && isSpace(static_cast<unsigned char>(text[b - 1]))) --b;
  return text.substr(a, b - a);
}

// Whether a reference's target stays within the file: none, a fragment,
// or a data: URI.
bool withinFile(const std::string &target) {
  const std::string t = trimmed(target);
  return t.empty() || t[0] == '#' || startsInAnyCase(t, 0, "data:");
}

const char kOnlyWithin[] =
    "; qeltool reads nothing from another file or address, only references within the file (\"#id\") and data: "
    "URIs";

// A target as a refusal quotes it: its first 64 bytes.
std::string quoted(const std::string &target) {
  const std::string t = trimmed(target);
  return "\"" + (t.size() > 64 ? t.substr(0, 64) + "..." : t) + "\"";
}

std::string refersOutside(const std::string &target, const std::string &where) {
  return "it refers to " + quoted(target) + ", outside it (" + where + ")" + kOnlyWithin;
}

// What a style's text (or an attribute's value) refers to outside the
// file: the refusal, or empty.
std::string cssRefusal(const std::string &raw, const std::string &where) {
  const std::string css = cssUnescaped(raw);
  for (size_t i = 0; i < css.size(); ++i) {
    if (css[i] == '@' && startsInAnyCase(css, i + 1, "import")) {
      return "it imports a style sheet (@import in " + where + ")" + kOnlyWithin;
    }
    if (!startsInAnyCase(css, i, "url(")) continue;
    size_t j = i + 4;
    while (j < css.size() && isSpace(static_cast<unsigned char>(css[j]))) ++j;
    std::string target;
    if (j < css.size() && (css[j] == '"' || css[j] == '\'')) {
      const size_t close = css.find(css[j], j + 1);
      target = css.substr(j + 1, close == std::string::npos ? std::string::npos : close - j - 1);
    } else {
      const size_t close = css.find(')', j);
      target = css.substr(j, close == std::string::npos ? std::string::npos : close - j);
    }
    if (!withinFile(target)) return refersOutside(target, "a url() in " + where);
  }
  return "";
}

// The SVG that a data: URI holds (of type image/svg+xml), decoded from
// base64 or from its %-escapes; false for a URI of any other type.
bool svgInData(const std::string &uri, std::string *svg) {
  const std::string t = trimmed(uri);
  const size_t comma = t.find(',');
  if (comma == std::string::npos || !startsInAnyCase(t, 5, "image/svg+xml")) return false;
  std::string meta;
  for (size_t i = 5; i < comma; ++i) meta += lower(t[i]);
  const bool base64 = meta.find(";base64") != std::string::npos;
  svg->clear();
  unsigned bits = 0, held = 0;
  for (size_t i = comma + 1; i < t.size(); ++i) {
    const char c = t[i];
    if (base64) {
      const char *const kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
      const char *at = c != '\0' ? std::strchr(kDigits, c) : nullptr;
      if (at == nullptr) continue;  // white space, padding
      held = held << 6 | static_cast<unsigned>(at - kDigits);
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        *svg += static_cast<char>((held >> bits) & 0xFF);
      }
    } else if (c == '%' && i + 2 < t.size() && hexValue(t[i + 1]) >= 0 && hexValue(t[i + 2]) >= 0) {
      *svg += static_cast<char>(hexValue(t[i + 1]) * 16 + hexValue(t[i + 2]));
      i += 2;
    } else {
      *svg += c;
    }
  }
  return true;
}

// How deep SVGs in data: URIs are looked into.
constexpr int kNestedMost = 4;

// The local part of a name ("href" of "xlink:href").
std::string localName(const std::string &name) {
  const size_t colon = name.rfind(':');
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

bool nameChar(unsigned char c) { return !isSpace(c) && c != '>' && c != '/' && c != '=' && c != '<' && c != '?'; }

class Scanner {
 public:
  Scanner(const char *text, size_t size, int depth = 0)
      : p_(reinterpret_cast<const unsigned char *>(text)), n_(size), depth_(depth) {}

  SvgScan run() {
    size_t i = 0;
    while (i < n_ && scan_.refusal.empty()) {
      const size_t open = find(p_, n_, i, "<");
      if (open == kNone) {
        text(i, n_);
        break;
      }
      text(i, open);
      i = markup(open);
    }
    return scan_;
  }

 private:
  std::string slice(size_t a, size_t b) const { return std::string(reinterpret_cast<const char *>(p_ + a), b - a); }

  void refuse(const std::string &why) {
    if (scan_.refusal.empty()) scan_.refusal = why;
  }

  // Text between markup: a style element's is CSS.
  void text(size_t a, size_t b) {
    if (inStyle_ && b > a) refuse(cssRefusal(withReferencesRead(slice(a, b), true), "a style element"));
  }

  size_t name(size_t i, std::string *out) const {
    const size_t a = i;
    while (i < n_ && nameChar(p_[i])) ++i;
    *out = slice(a, i);
    return i;
  }

  size_t spaces(size_t i) const {
    while (i < n_ && isSpace(p_[i])) ++i;
    return i;
  }

  // Attributes (or a processing instruction's pseudo-attributes) from
  // `i`, up to what ends the tag; each href and each value checked for
  // `element`. Returns where the tag's end stands.
  size_t attributes(size_t i, const std::string &element, const std::string &where) {
    const bool link = localName(element) == "a";
    while (true) {
      i = spaces(i);
      if (i >= n_ || p_[i] == '>' || p_[i] == '/' || p_[i] == '?' || p_[i] == '<') return i;
      std::string attribute;
      i = name(i, &attribute);
      if (attribute.empty()) return i;  // not well formed: librsvg says so
      i = spaces(i);
      if (i >= n_ || p_[i] != '=') continue;
      i = spaces(i + 1);
      if (i >= n_ || (p_[i] != '"' && p_[i] != '\'')) continue;
      const size_t end = pastQuoted(p_, n_, i);
      if (end == kNone) return n_;
      const std::string value = withReferencesRead(slice(i + 1, end - 1), true);
      i = end;
      // A link's target is followed only when clicked; any other href is drawn.
      const bool drawn = localName(attribute) == "href" && !link;
      if (drawn && !withinFile(value)) {
        refuse(refersOutside(value, "the " + attribute + " of " + where));
      }
      // An SVG that librsvg draws from a data: URI is held to the same.
      std::string nested;
      if (drawn && svgInData(value, &nested)) {
        if (depth_ == kNestedMost) {
          refuse("the " + attribute + " of " + where + " holds an SVG nested more than 4 deep in data: URIs");
        } else {
          const SvgScan inner = Scanner(nested.data(), nested.size(), depth_ + 1).run();
          if (!inner.refusal.empty()) {
            refuse("the SVG that the " + attribute + " of " + where + " holds (a data: URI) is refused: " +
                   inner.refusal);
          }
          scan_.hasText = scan_.hasText || inner.hasText;
        }
      }
      refuse(cssRefusal(value, "the " + attribute + " of " + where));
    }
  }

  // An entity declaration of the internal subset, from after "<!ENTITY".
  size_t entity(size_t i) {
    i = spaces(i);
    if (i < n_ && p_[i] == '%') i = spaces(i + 1);
    std::string entityName;
    i = spaces(name(i, &entityName));
    if (i < n_ && (p_[i] == '"' || p_[i] == '\'')) {
      const size_t end = pastQuoted(p_, n_, i);
      if (end == kNone) return n_;
      const std::string value = withReferencesRead(slice(i + 1, end - 1), false);
      if (value.find_first_of("<&%") != std::string::npos) {
        refuse("its doctype declares an entity, \"" + entityName +
               "\", whose text holds markup or references, which qeltool does not read");
      }
      refuse(cssRefusal(value, "the entity \"" + entityName + "\""));
      return end;
    }
    if (at(p_, n_, i, "SYSTEM") || at(p_, n_, i, "PUBLIC")) {
      refuse("its doctype declares an external entity, \"" + entityName + "\"" + kOnlyWithin);
    }
    return i;
  }

  // The doctype from after "<!DOCTYPE": its entities checked.
  size_t doctype(size_t i) {
    Subset walk;
    // A refusal ends the scan.
    walk.entity = [this](size_t at) {
      const size_t end = entity(at);
      return scan_.refusal.empty() ? end : kNone;
    };
    const size_t end = pastDoctype(p_, n_, i, walk);
    return end == kNone ? n_ : end;
  }

  size_t pastOr(size_t i, const char *end) const {
    const size_t at = find(p_, n_, i, end);
    return at == kNone ? n_ : at + std::strlen(end);
  }

  // The markup at `i` ('<'); returns where what follows it starts.
  size_t markup(size_t i) {
    if (at(p_, n_, i, "<!--")) return pastOr(i + 4, "-->");
    if (at(p_, n_, i, "<![CDATA[")) {
      const size_t end = find(p_, n_, i + 9, "]]>");
      text(i + 9, end == kNone ? n_ : end);
      return end == kNone ? n_ : end + 3;
    }
    if (at(p_, n_, i, "<!DOCTYPE")) return doctype(i + 9);
    if (at(p_, n_, i, "<?")) {
      std::string target;
      const size_t a = name(i + 2, &target);
      attributes(a, target, "a processing instruction, " + target);
      return pastOr(a, "?>");
    }
    if (at(p_, n_, i, "</")) {
      std::string element;
      name(i + 2, &element);
      if (localName(element) == "style") inStyle_ = false;
      return pastOr(i + 2, ">");
    }
    std::string element;
    size_t j = name(i + 1, &element);
    if (element.empty()) return i + 1;
    const std::string local = localName(element);
    if (local == "text" || local == "tspan" || local == "textPath") scan_.hasText = true;
    j = attributes(j, element, "its " + element + " element");
    const bool closed = j < n_ && p_[j] == '/';
    if (local == "style" && !closed) inStyle_ = true;
    return j < n_ && p_[j] == '<' ? j : pastOr(j, ">");
  }

  const unsigned char *p_;
  size_t n_;
  int depth_;
  bool inStyle_ = false;
  SvgScan scan_;
};

}  // namespace

SvgScan scanSvg(const char *text, size_t size) { return Scanner(text, size).run(); }
