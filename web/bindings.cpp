// The library's front for JavaScript: convert, explain, unpack and picture
// over bytes in memory, with options from a JavaScript object named as the
// command's options. Each call gives back an object that says what the
// command would: ok, status (0, 1, or 2 for a usage error), message (the
// command's message without its "qeltool: FILE: " head) and line (where in
// an icon source the fault is; 0: nowhere). The bytes it made stay here
// until the next call, and api.js copies them out at once.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "front/front.h"

using emscripten::val;

namespace {

// What the last call made, for JavaScript to copy out of memory: the
// destination a job wrote into (its bytes are kept only when it was
// done), explain's text, or a picture.
std::unique_ptr<MemoryDestination> held(new MemoryDestination);
std::string heldText;
Picture heldPicture;

// The options of convert, by the command's names, and whether the library
// takes each yet. One that it does not take yet is refused when asked for,
// not passed over; as the front gains it, it is marked here and read in
// convertOptions().
struct Option {
  const char *name;
  bool taken;
};
const Option kOptions[] = {
    {"name", true},    {"background", true}, {"const", true},  {"prefix", true},
    {"colours", true}, {"palette", true},    {"dither", true},
};

bool given(const val &options, const char *key) {
  if (!options.hasOwnProperty(key)) return false;
  const val v = options[key];
  return !v.isUndefined() && !v.isNull() && !v.isFalse();
}

std::string textOf(const val &options, const char *key, const std::string &otherwise = "") {
  return given(options, key) ? options[key].as<std::string>() : otherwise;
}

val bytesOf(const unsigned char *data, size_t size) { return val(emscripten::typed_memory_view(size, data)); }
val bytesOf(const std::string &bytes) {
  return bytesOf(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
}

// What the command says of `r`: its status, and its message less the head.
val reply(const Result &r) {
  val o = val::object();
  o.set("ok", r.ok());
  const bool usage = r.about == Result::About::Request || r.kind == Result::Kind::Misused;
  o.set("status", r.ok() ? 0 : usage ? 2 : 1);
  o.set("message", r.ok() ? std::string() : r.describe());
  o.set("line", static_cast<double>(r.line));
  return o;
}

Result usage(const std::string &what) { return Result::misused(what, Result::About::Request); }

// The background, as --background takes it.
Result backgroundOf(const val &options, Background *background) {
  if (!given(options, "background")) return Result::done();
  const std::string colour = options["background"].as<std::string>();
  if (!parseColour(colour, &background->colour)) {
    return usage("--background takes a colour as RRGGBB or #RRGGBB, not \"" + colour + "\"");
  }
  background->given = true;
  return Result::done();
}

// --colours N and --dither, as the command takes them: a count given as a
// whole number goes to the front, which holds it to 2 to 256; any other
// number is told as the command tells a count that is not digits.
Result coloursOf(const val &options, ColourOptions *reduction) {
  if (given(options, "colours")) {
    const double n = options["colours"].as<double>();
    if (!(n >= 0 && n <= 999999 && n == static_cast<double>(static_cast<unsigned>(n)))) {
      return usage("--colours takes a number of colours from 2 to 256, not \"" +
                   options["colours"].call<std::string>("toString") + "\"");
    }
    reduction->colours = static_cast<unsigned>(n);
  }
  reduction->dither = given(options, "dither");
  return Result::done();
}

// --palette FILE: the palette of the bytes `palette` (a Uint8Array, which
// api.js makes of what it is given), read by the front as the command
// reads FILE, and called `paletteFile` ("-" when not given) in what it says.
Result paletteOf(const val &options, ColourOptions *reduction) {
  if (!given(options, "palette")) return Result::done();
  const val bytes = options["palette"];
  const size_t size = bytes["length"].as<size_t>();
  std::vector<unsigned char> data(size);
  val(emscripten::typed_memory_view(size, data.data())).call<void>("set", bytes);
  const std::string file = textOf(options, "paletteFile", "-");
  ByteSource in(data.data(), size);
  std::vector<Rgb> palette;
  const Result r = readPalette(in, file, &palette);
  if (!r.ok()) return r;
  reduction->palette = palette;
  reduction->paletteName = file;
  return Result::done();
}

// The colour options, in the command's order: the count as it is read
// among the options, then the palette's file.
Result reductionOf(const val &options, ColourOptions *reduction) {
  Result r = coloursOf(options, reduction);
  return r.ok() ? paletteOf(options, reduction) : r;
}

Result notTakenYet(const val &options) {
  for (const Option &o : kOptions) {
    if (!o.taken && given(options, o.name)) {
      return usage(std::string(o.name) + ": this build of the library has no such option yet");
    }
  }
  return Result::done();
}

// What convert reads of the options, as the command does: the colour
// options; the name given whole, or else made from `file` (the name of
// the file the bytes came from) by the name rule, after `prefix`; and the name of
// the icon source's file, as `qeltool convert IN` names it (IN's stem),
// or NAME.qel for a name given.
Result convertOptions(const val &options, ConvertOptions *o, std::string *sourceFile = nullptr) {
  Result r = backgroundOf(options, &o->background);
  if (r.ok()) r = notTakenYet(options);
  if (!r.ok()) return r;
  o->constant = given(options, "const");
  if (given(options, "prefix")) {
    o->prefix = textOf(options, "prefix");
    if (!takesPrefix(o->prefix)) {
      return usage("--prefix takes letters, digits and underscores, to begin icon names, not \"" + o->prefix +
                   "\"");
    }
  }
  r = reductionOf(options, &o->reduction);
  if (!r.ok()) return r;
  const std::string file = textOf(options, "file");
  if (given(options, "name")) {
    if (given(options, "prefix")) return usage("--prefix begins made names, and NAME is given whole");
    o->name = textOf(options, "name");
    if (sourceFile != nullptr) *sourceFile = o->name + ".qel";
  } else {
    if (file.empty()) return usage("convert takes a name, or the file's name to make one of");
    o->makeName = true;
    o->nameFrom = file;
    if (sourceFile != nullptr) *sourceFile = stemOf(file) + ".qel";
  }
  return Result::done();
}

const unsigned char *at(uintptr_t data) { return reinterpret_cast<const unsigned char *>(data); }

val convertBytes(uintptr_t data, size_t size, val options) {
  ConvertOptions o;
  ManifestIcon made;
  Result r = convertOptions(options, &o, &made.file);
  if (r.ok()) {
    ByteSource in(at(data), size);
    r = convert(in, o, *held, &made);
  }
  val v = reply(r);
  v.set("bytes", r.ok() ? bytesOf(held->bytes()) : bytesOf(nullptr, 0));
  v.set("name", iconNameOf(o));
  if (r.ok()) {
    // What a manifest tells of it.
    val icon = val::object();
    icon.set("name", made.name);
    icon.set("file", made.file);
    icon.set("width", made.width);
    icon.set("height", made.height);
    icon.set("form", std::string(made.form == Form::Direct ? "direct" : "indexed"));
    v.set("icon", icon);
  }
  return v;
}

val explainBytes(uintptr_t data, size_t size, val options) {
  heldText.clear();
  ExplainOptions o;
  o.file = textOf(options, "file", "-");
  Result r = backgroundOf(options, &o.background);
  if (r.ok()) r = reductionOf(options, &o.reduction);
  Explanation e;
  if (r.ok()) {
    ByteSource in(at(data), size);
    r = explain(in, o, &e);
    if (r.ok()) heldText.swap(e.text);
  }
  val v = reply(r);
  v.set("bytes", bytesOf(heldText));
  v.set("converts", r.ok() && e.converts);
  return v;
}

val unpackBytes(uintptr_t data, size_t size, std::string format) {
  Result r;
  if (format != "png" && format != "bmp") {
    r = usage("unpack writes \"png\" or \"bmp\", not \"" + format + "\"");
  } else {
    UnpackOptions o;
    o.outName = "out." + format;
    ByteSource in(at(data), size);
    r = unpack(in, o, *held);
  }
  val v = reply(r);
  v.set("bytes", r.ok() ? bytesOf(held->bytes()) : bytesOf(nullptr, 0));
  return v;
}

val pictureBytes(uintptr_t data, size_t size, val options) {
  heldPicture = Picture();
  // The picture asks for no name: only what changes the pixels counts.
  ConvertOptions c;
  Result r = backgroundOf(options, &c.background);
  if (r.ok()) r = notTakenYet(options);
  PictureOptions o;
  o.background = c.background;
  if (r.ok() && given(options, "checker")) {
    const double square = options["checker"].as<double>();
    if (square >= 1 && square <= 65536) {
      o.checkerSquare = static_cast<uint32_t>(square);
    } else {
      r = usage("checker takes a size of 1 to 65536 pixels");
    }
  }
  if (r.ok()) r = reductionOf(options, &o.reduction);
  if (r.ok()) {
    ByteSource in(at(data), size);
    r = picture(in, o, &heldPicture);
  }
  val v = reply(r);
  v.set("format", heldPicture.format);
  v.set("width", r.ok() ? heldPicture.width : 0);
  v.set("height", r.ok() ? heldPicture.height : 0);
  v.set("bytes", r.ok() ? bytesOf(heldPicture.rgba.data(), heldPicture.rgba.size()) : bytesOf(nullptr, 0));
  return v;
}

// manifest: the .h and .c texts of --manifest `name` (options.name,
// "icons" when not given) for `icons` (each as convert's reply tells it:
// name, file, width, height, form), const with options.const.
val manifestOf(val icons, val options) {
  std::vector<ManifestIcon> list;
  const unsigned n = icons["length"].as<unsigned>();
  for (unsigned i = 0; i < n; ++i) {
    const val icon = icons[i];
    ManifestIcon m;
    m.name = icon["name"].as<std::string>();
    m.file = textOf(icon, "file", m.name + ".qel");
    m.width = icon["width"].as<int32_t>();
    m.height = icon["height"].as<int32_t>();
    m.form = textOf(icon, "form") == "direct" ? Form::Direct : Form::Indexed;
    list.push_back(m);
  }
  ManifestTexts texts;
  const Result r = manifest(textOf(options, "name", "icons"), list, given(options, "const"), &texts);
  val v = reply(r);
  v.set("h", r.ok() ? texts.header : std::string());
  v.set("c", r.ok() ? texts.source : std::string());
  return v;
}

// The convert options this build takes, for a page to offer.
val takenOptions() {
  val list = val::array();
  unsigned n = 0;
  for (const Option &o : kOptions) {
    if (o.taken) list.set(n++, std::string(o.name));
  }
  return list;
}

// Gives back the memory of the last call's bytes.
void release() {
  held.reset(new MemoryDestination);
  std::string().swap(heldText);
  heldPicture = Picture();
}

}  // namespace

EMSCRIPTEN_BINDINGS(qeltool) {
  emscripten::function("convert", &convertBytes);
  emscripten::function("explain", &explainBytes);
  emscripten::function("unpack", &unpackBytes);
  emscripten::function("picture", &pictureBytes);
  emscripten::function("manifest", &manifestOf);
  emscripten::function("options", &takenOptions);
  emscripten::function("release", &release);
  emscripten::function("formats", &buildFormats);
}
