// The manifest's two texts, and what its name and its icons must be.
#include "qel/manifest.h"

#include <cstdio>
#include <cstring>
#include <set>

#include "qel/names.h"

namespace {

// The identifiers an icon's source declares.
std::vector<std::string> identifiersOf(const ManifestIcon &icon) {
  return {icon.name + "_height", icon.name + "_width",
          icon.form == Form::Direct ? icon.name : icon.name + "_bits"};
}

// What the manifest itself declares, besides the icons.
std::vector<std::string> manifestIdentifiers(const std::string &name) {
  return {name, name + "_h", name + "_icon", name + "_indexed", name + "_direct", name + "_count"};
}

// An icon's key fields in the table: its colour as 0xRRGGBB and its
// palette index, or -1 for none.
std::string keyFields(const ManifestIcon &icon) {
  if (icon.key < 0) return ", -1, " + std::to_string(icon.keyIndex);
  char colour[24];
  snprintf(colour, sizeof colour, "0x%06lX", static_cast<unsigned long>(icon.key));
  return ", " + std::string(colour) + ", " + std::to_string(icon.keyIndex);
}

// An #include "..." holds no quote, no backslash and no line end, no
// text C would read as a comment, and no trigraph (a compiler that reads
// them reads "x??=.qel" as "x#.qel").
bool includable(const std::string &file) {
  if (file.empty() || file.find("//") != std::string::npos || file.find("/*") != std::string::npos)
    return false;
  for (size_t at = file.find("??"); at != std::string::npos; at = file.find("??", at + 1)) {
    if (at + 2 < file.size() && std::strchr("=(/)'<!>-", file[at + 2]) != nullptr) return false;
  }
  for (const char c : file) {
    if (c == '"' || c == '\\' || c == '\'' || static_cast<unsigned char>(c) < 32) return false;
  }
  return true;
}

// `text` as a C string literal's contents: a quote, a backslash and a
// question mark (which could begin a trigraph) escaped, and every byte
// outside printable ASCII as three octal digits, which no digit after it
// can lengthen.
std::string cString(const std::string &text) {
  std::string c;
  for (const char ch : text) {
    const unsigned char b = static_cast<unsigned char>(ch);
    if (b == '"' || b == '\\' || b == '?') {
      c += '\\';
      c += ch;
    } else if (b < 32 || b > 126) {
      const char octal[] = {'\\', static_cast<char>('0' + (b >> 6)), static_cast<char>('0' + ((b >> 3) & 7)),
                            static_cast<char>('0' + (b & 7)), 0};
      c += octal;
    } else {
      c += ch;
    }
  }
  return c;
}

// Whether `file` lies in the manifest's folder or below it: a relative
// path with no ".." in it, as the set job's OUT names are.
bool within(const std::string &file) {
  if (file.empty() || file[0] == '/' || (file.size() > 1 && file[1] == ':')) return false;
  for (size_t at = 0; at <= file.size();) {
    size_t end = file.find('/', at);
    if (end == std::string::npos) end = file.size();
    if (file.compare(at, end - at, "..") == 0 && end - at == 2) return false;
    at = end + 1;
  }
  return true;
}

}  // namespace

Result manifestTexts(const std::string &name, const std::vector<ManifestIcon> &icons, bool constant,
                     ManifestTexts *texts) {
  Result named = checkIconName(name, Form::Direct);
  if (!named.ok()) {
    named.what = "manifest name \"" + name + "\" " + named.what;
    return named;
  }
  if (icons.empty()) return Result::misused("a manifest needs at least one icon", Result::About::Request);
  std::set<std::string> taken;
  for (const ManifestIcon &icon : icons) {
    // Icons of any front are held to the rule of names, as convert holds
    // them, and to sizes and files a set gives.
    Result iconNamed = checkIconName(icon.name, icon.form);
    if (!iconNamed.ok()) {
      iconNamed.what = "icon name \"" + icon.name + "\" " + iconNamed.what;
      return iconNamed;
    }
    if (icon.width < 0 || icon.height < 0) {
      return Result::misused("the icon " + icon.name + " has a size of " + std::to_string(icon.width) + " x " +
                                 std::to_string(icon.height) + " pixels",
                             Result::About::Request);
    }
    if (!within(icon.file)) {
      return Result::misused("the icon source " + icon.file + " lies outside the manifest's folder",
                             Result::About::Request);
    }
    if (!includable(icon.file)) {
      return Result::misused(
          "the icon source " + icon.file + " cannot be named in an #include; rename its image",
          Result::About::Request);
    }
    for (const std::string &id : identifiersOf(icon)) {
      if (!taken.insert(id).second) {
        return Result::misused("two icons declare " + id + "; give one of them another name",
                               Result::About::Request);
      }
    }
  }
  for (const std::string &id : manifestIdentifiers(name)) {
    if (taken.count(id) != 0) {
      return Result::misused(
          "manifest name \"" + name + "\" declares " + id + ", as an icon does; name it otherwise",
          Result::About::Request);
    }
  }
  const std::string type = constant ? "const unsigned char" : "unsigned char";
  std::string &h = texts->header;
  h = "/* " + name + ".h: the icons of " + name + ".c, for C and C++. Compile " + name +
      ".c once; include this\n   file wherever an icon is used. Written by qeltool convert --manifest. */\n";
  h += "#ifndef " + name + "_h\n#define " + name + "_h\n\n#include <stddef.h>\n\n#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n";
  for (const ManifestIcon &icon : icons) {
    h += "#define " + icon.name + "_height " + std::to_string(icon.height) + "\n";
    h += "#define " + icon.name + "_width " + std::to_string(icon.width) + "\n";
    h += "extern " + type + " " + identifiersOf(icon)[2] + "[];\n";
  }
  h += "\n/* Every icon in the order given: its name, the file name of the image it was\n"
       "   made from, its width, height, form and array, and the array's size in bytes\n"
       "   (what the program carries). An indexed array holds the highest palette index,\n"
       "   the palette (red, green, blue) and an index for each pixel; a direct-colour\n"
       "   one red, green and blue for each pixel; both end with a 0. */\n"
       "/* key: the colour (0xRRGGBB) of the icon's transparent pixels, which a\n"
       "   program skips, or -1 for none; key_index: its palette index, -1 for none\n"
       "   or in the direct form. */\n";
  h += "struct " + name +
       "_icon {\n  const char *name;\n  const char *source;\n  int width;\n  int height;\n  int form;\n"
       "  const unsigned char *data;\n  size_t bytes;\n"
       "  long key;\n"
       "  int key_index;\n"
       "};\n";
  h += "enum { " + name + "_indexed = 0, " + name + "_direct = 1, " + name +
       "_count = " + std::to_string(icons.size()) + " };\n";
  h += "extern const struct " + name + "_icon " + name + "[" + name + "_count];\n";
  h += "\n#ifdef __cplusplus\n}\n#endif\n\n#endif\n";

  std::string &c = texts->source;
  c = "/* " + name + ".c: every icon of " + name + ".h, once. Written by qeltool convert --manifest. */\n";
  c += "#include \"" + name + ".h\"\n\n";
  for (const ManifestIcon &icon : icons) c += "#include \"" + icon.file + "\"\n";
  c += "\nconst struct " + name + "_icon " + name + "[" + name + "_count] = {\n";
  for (const ManifestIcon &icon : icons) {
    c += "    {\"" + icon.name + "\", \"" + cString(icon.source) + "\", " + icon.name + "_width, " + icon.name +
         "_height, " + name + (icon.form == Form::Direct ? "_direct, " : "_indexed, ") + identifiersOf(icon)[2] +
         ", " + std::to_string(icon.bytes) + keyFields(icon) + "},\n";
  }
  c += "};\n";
  return Result::done();
}
