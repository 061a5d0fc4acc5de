// What an SVG text is before librsvg reads it: whether a file's first
// bytes are an SVG, and whether its text refers to anything outside
// itself. Plain C++, so that a build without librsvg still tells an SVG.
#ifndef MKQEL_SVG_TEXT_H
#define MKQEL_SVG_TEXT_H

#include <cstddef>
#include <string>

// How far into a file its svg element is looked for.
constexpr size_t kSvgSniffBytes = 4096;

// Whether the first `count` bytes are an SVG text: "<svg" (followed by
// white space, '>' or '/') after an optional UTF-8 byte-order mark and any
// number of XML declarations and other processing instructions, comments,
// a doctype (its internal subset included) and white space, all within
// the first kSvgSniffBytes bytes.
bool sniffSvg(const unsigned char *first, size_t count);

// What the scan of a whole text found.
struct SvgScan {
  // Why the text is refused, in words ("its image refers to another file,
  // \"file:///x.png\""); empty when it refers to nothing outside itself.
  std::string refusal;
  // Whether it holds text, which librsvg draws with the machine's fonts.
  bool hasText = false;
};

// Scans an SVG text for what would make librsvg look outside it. Refused:
//  - an href (href, xlink:href, any prefix) of an element other than a
//    link (`a`), or of a processing instruction (xml-stylesheet), whose
//    target is neither empty, a fragment ("#id") nor a data: URI;
//  - a url(...) in an attribute's value or a style element's text with
//    such a target, and any @import in them (CSS escapes and the XML
//    character references are read first);
//  - an entity declared SYSTEM or PUBLIC, and an entity whose text holds
//    markup or references ('<', '&' or '%'), which could hide any of these;
//  - an SVG in a data: URI (image/svg+xml) that an href gives, which
//    librsvg draws, where it is refused by the same rules, or is nested
//    more than 4 deep.
// The doctype's own external identifier (a DTD librsvg never loads) is
// not refused.
SvgScan scanSvg(const char *text, size_t size);

#endif
