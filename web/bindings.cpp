// The library's front for JavaScript: convert, explain, unpack, picture and
// the set job over bytes in memory, with options from a JavaScript object
// named as the command's options and read by the library's table of
// options. Each call gives back an object that says what the command
// would: ok, status (0, 1, or 2 for a usage error), message (the command's
// message without its "qeltool: FILE: " head), found and code (what was
// found, and the code by which a page words its own fix) and line (where
// in an icon source the fault is; 0: nowhere). The bytes it made stay here
// until the next call, and api.js copies them out at once.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/paths.h"
#include "front/formats.h"
#include "front/front.h"
#include "front/options.h"
#include "front/set.h"
#include "front/summary.h"

using emscripten::val;

namespace {

// What the last call made, for JavaScript to copy out of memory: the
// destination a job wrote into (its bytes are kept only when it was
// done), explain's text, or a picture.
std::unique_ptr<MemoryDestination> held(new MemoryDestination);
std::string heldText;
Picture heldPicture;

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

// The name of a result's code, for a front that words its fix.
const char *codeName(Result::Code code) {
  switch (code) {
    case Result::Code::NotOpaque:
      return "NotOpaque";
    case Result::Code::TooManyPixels:
      return "TooManyPixels";
    case Result::Code::NotRead:
      return "NotRead";
    case Result::Code::Unavailable:
      return "Unavailable";
    case Result::Code::Clash:
      return "Clash";
    case Result::Code::BadOption:
      return "BadOption";
    default:
      return "";
  }
}

// What the command says of `r`: its status, its message less the head,
// and its code, by which the page words a fix in terms of its controls
// after `found` (what the library found, with no fix of the command's).
val reply(const Result &r) {
  val o = val::object();
  o.set("ok", r.ok());
  o.set("status", statusOf(r));
  o.set("message", r.ok() ? std::string() : describedForCommand(r));
  o.set("found", r.ok() ? std::string() : r.describe());
  o.set("code", codeName(r.code));
  o.set("count", static_cast<double>(r.count));
  o.set("line", static_cast<double>(r.line));
  // Whom a refusal is about, as the command heads its message: what was
  // asked (no file), the input or the output.
  o.set("about", std::string(r.about == Result::About::Request  ? "request"
                             : r.about == Result::About::Output ? "output"
                                                                : "input"));
  return o;
}

Result usage(const std::string &what) { return Result::misused(what, Result::About::Request); }

// The options of `job` (a JobBit) in the object, by the table of options:
// each whose module name is a key here, in the table's order; a switch is
// given when true (api.js holds switches to true or false), a number as
// its digits, the palette as its bytes, called paletteFile ("-" when not
// given). Then the palette read, as the command reads FILE.
// The names the module alone reads, besides the table's: convert's name
// and file, the palette's file's name, a set's manifest and folder.
bool moduleName(const std::string &key) {
  return key == "name" || key == "file" || key == "paletteFile" || key == "manifest" || key == "folder";
}

// The refusal of an option the object has (its own, as api.js gives them)
// that no job takes, named as the command names one it lacks; one of
// another job's is that job's, as a page gives one object to every call.
Result unknownOf(const val &options, const char *jobName) {
  const val keys = val::global("Object").call<val>("keys", options);
  const unsigned n = keys["length"].as<unsigned>();
  for (unsigned i = 0; i < n; ++i) {
    const std::string key = keys[i].as<std::string>();
    if (options[key].isUndefined() || moduleName(key)) continue;
    bool known = false;
    for (const OptionSpec &o : optionTable()) known = known || (o.key != nullptr && key == o.key);
    if (!known) return badOption(std::string(jobName) + " has no option " + key);
  }
  return Result::done();
}

Result givenOf(const val &options, unsigned job, GivenOptions *taken) {
  for (const OptionSpec &o : optionTable()) {
    if (o.key == nullptr || !(o.jobs & job) || !given(options, o.key)) continue;
    std::string value;
    if (o.value == OptionValue::Text) value = options[o.key].as<std::string>();
    if (o.value == OptionValue::Number) value = options[o.key].call<std::string>("toString");
    if (o.value == OptionValue::File) value = textOf(options, "paletteFile", "-");
    const Result r = o.take(value, taken);
    if (!r.ok()) return r;
  }
  if (!taken->paletteGiven) return Result::done();
  const val bytes = options["palette"];
  const size_t size = bytes["length"].as<size_t>();
  std::vector<unsigned char> data(size);
  val(emscripten::typed_memory_view(size, data.data())).call<void>("set", bytes);
  ByteSource in(data.data(), size);
  return withPalette(in, taken->paletteFile, &taken->reading);
}

// What convert reads of the options, as the command does: the options of
// the table; the name given whole, or else made from `file` (the name of
// the file the bytes came from) by the name rule, after `prefix`; and the
// name of the icon source's file, as `qeltool convert IN` names it (IN's
// stem), or NAME.qel for a name given.
Result convertOptions(const val &options, ConvertOptions *o, std::string *sourceFile = nullptr) {
  GivenOptions taken;
  Result r = unknownOf(options, "convert");
  if (r.ok()) r = givenOf(options, kConvertJob, &taken);
  if (!r.ok()) return r;
  const std::string file = textOf(options, "file");
  const std::string name = textOf(options, "name");
  const bool named = given(options, "name");
  if (!named && file.empty()) return usage("convert takes a name, or the file's name to make one of");
  r = convertOptionsOf(taken, named ? &name : nullptr, file, "-", o);
  if (!r.ok()) return r;
  if (sourceFile != nullptr) *sourceFile = named ? name + ".qel" : convertOutOf(file);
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
    icon.set("key", static_cast<double>(made.key));
    icon.set("keyIndex", made.keyIndex);
    icon.set("source", textOf(options, "file"));
    icon.set("bytes", static_cast<double>(made.bytes));
    v.set("icon", icon);
  }
  return v;
}

val explainBytes(uintptr_t data, size_t size, val options) {
  heldText.clear();
  ExplainOptions o;
  o.file = textOf(options, "file", "-");
  GivenOptions taken;
  Result r = unknownOf(options, "explain");
  if (r.ok()) r = givenOf(options, kExplainJob, &taken);
  o.reading = taken.reading;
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
  GivenOptions taken;
  Result r = unknownOf(options, "pixels");
  if (r.ok()) r = givenOf(options, kPictureJob, &taken);
  PictureOptions o;
  o.reading = taken.reading;
  o.checkerSquare = taken.checkerSquare;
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

// A manifest's icon `i` from JavaScript, each field checked before it is
// taken, so that nothing is thrown past what this call holds: the name
// and file strings, the sizes whole numbers of pixels, the form "indexed"
// or "direct" (the rules of names and files are the manifest's own).
Result manifestIconOf(const val &icon, unsigned i, ManifestIcon *m) {
  const std::string which = "manifest: icon " + std::to_string(i);
  if (icon.typeOf().as<std::string>() != "object" || icon.isNull()) return usage(which + " is no object");
  if (!icon["name"].isString()) return usage(which + " has no name (a string)");
  m->name = icon["name"].as<std::string>();
  const val file = icon["file"];
  if (!file.isUndefined() && !file.isString()) return usage(which + "'s file is no string");
  m->file = file.isString() ? file.as<std::string>() : m->name + ".qel";
  for (const char *side : {"width", "height"}) {
    const val v = icon[side];
    const double d = v.isNumber() ? v.as<double>() : -1;
    if (!(d >= 0 && d <= 2147483647.0 && d == static_cast<double>(static_cast<int32_t>(d)))) {
      return usage(which + "'s " + side + " is " + (v.isNumber() ? v.call<std::string>("toString") : "no number") +
                   ", not a whole number of pixels, 0 to 2147483647");
    }
    (std::string(side) == "width" ? m->width : m->height) = static_cast<int32_t>(d);
  }
  const val form = icon["form"];
  const std::string formText = form.isString() ? form.as<std::string>() : std::string();
  if (!form.isUndefined() && formText != "direct" && formText != "indexed") {
    return usage(which + "'s form is " + (form.isString() ? "\"" + formText + "\"" : "no string") +
                 ", not \"indexed\" or \"direct\"");
  }
  m->form = formText == "direct" ? Form::Direct : Form::Indexed;
  // What convert's reply tells of the icon's key (-1 for none), its
  // image's file and its array's size.
  const struct {
    const char *field;
    double least, most;
  } wholes[] = {{"key", -1, 0xFFFFFF}, {"keyIndex", -1, 255}, {"bytes", 0, 9007199254740991.0}};
  double got[3] = {-1, -1, 0};
  for (int k = 0; k < 3; ++k) {
    const val v = icon[wholes[k].field];
    if (v.isUndefined()) continue;
    const double d = v.isNumber() ? v.as<double>() : wholes[k].least - 1;
    if (!(d >= wholes[k].least && d <= wholes[k].most && d == static_cast<double>(static_cast<int64_t>(d)))) {
      return usage(which + "'s " + wholes[k].field + " is " +
                   (v.isNumber() ? v.call<std::string>("toString") : "no number") + ", not a whole number from " +
                   std::to_string(static_cast<int64_t>(wholes[k].least)) + " to " +
                   std::to_string(static_cast<int64_t>(wholes[k].most)));
    }
    got[k] = d;
  }
  m->key = static_cast<long>(got[0]);
  m->keyIndex = static_cast<int>(got[1]);
  m->bytes = static_cast<uint64_t>(got[2]);
  const val source = icon["source"];
  if (!source.isUndefined() && !source.isString()) return usage(which + "'s source is no string");
  m->source = source.isString() ? source.as<std::string>() : std::string();
  return Result::done();
}

// manifest: the .h and .c texts of --manifest `name` (options.name,
// "icons" when not given) for `icons` (each as convert's reply tells it:
// name, file, width, height, form, source, bytes), const with
// options.const.
val manifestOf(val icons, val options) {
  std::vector<ManifestIcon> list;
  Result r;
  if (!icons.isArray()) r = usage("manifest takes an array of icons");
  const unsigned n = r.ok() ? icons["length"].as<unsigned>() : 0;
  for (unsigned i = 0; i < n && r.ok(); ++i) {
    ManifestIcon m;
    r = manifestIconOf(icons[i], i, &m);
    list.push_back(m);
  }
  const val name = options["name"];
  if (r.ok() && !name.isUndefined() && !name.isNull() && !name.isString()) r = usage("manifest's name is no string");
  if (r.ok()) r = unknownOf(options, "manifest");
  ManifestTexts texts;
  if (r.ok()) r = manifest(textOf(options, "name", "icons"), list, given(options, "const"), &texts);
  val v = reply(r);
  v.set("h", r.ok() ? texts.header : std::string());
  v.set("c", r.ok() ? texts.source : std::string());
  return v;
}

// The convert options this build takes, for a page to offer: "name", then
// the table's, by their module names.
val takenOptions() {
  val list = val::array();
  unsigned n = 0;
  list.set(n++, std::string("name"));
  for (const OptionSpec &o : optionTable()) {
    if (o.key != nullptr && (o.jobs & kConvertJob)) list.set(n++, std::string(o.key));
  }
  return list;
}

// What JavaScript type each option of the table is given as, by its
// module name: api.js refuses any other with a TypeError.
val optionKinds() {
  val kinds = val::object();
  for (const OptionSpec &o : optionTable()) {
    if (o.key == nullptr) continue;
    kinds.set(o.key, std::string(o.value == OptionValue::None     ? "boolean"
                                 : o.value == OptionValue::Number ? "number"
                                 : o.value == OptionValue::File   ? "bytes"
                                                                  : "string"));
  }
  return kinds;
}

// A set's inputs from JavaScript: each {file, name} (name: given whole,
// or "" to make one).
std::vector<SetInput> inputsOf(const val &files) {
  std::vector<SetInput> inputs;
  const unsigned n = files["length"].as<unsigned>();
  for (unsigned i = 0; i < n; ++i) inputs.push_back(SetInput{textOf(files[i], "file"), textOf(files[i], "name")});
  return inputs;
}

// A set's options: convert's from the table, options.manifest, and
// options.folder, the DIR its paths and messages name ("": none).
Result setOptionsOf(const val &options, SetOptions *set) {
  GivenOptions taken;
  Result r = unknownOf(options, "convertSet");
  if (r.ok()) r = givenOf(options, kConvertJob, &taken);
  if (!r.ok()) return r;
  convertOptionsOf(taken, nullptr, "", "", &set->convert);
  set->manifest = textOf(options, "manifest");
  set->folder = textOf(options, "folder");
  set->jobs = 1;
  return Result::done();
}

// A step of a set as JavaScript sees it: the reply, with the file it is
// about (and whether that is an input, an output, or what was asked), its
// index among the files and the one it clashes with (-1: none).
val setReply(const SetResult &r) {
  val v = reply(r.result);
  v.set("file", r.result.about == Result::About::Output ? r.out : r.in);
  v.set("about", std::string(r.result.about == Result::About::Request  ? "request"
                             : r.result.about == Result::About::Output ? "output"
                                                                       : "input"));
  v.set("index", r.index == kNoFile ? -1.0 : static_cast<double>(r.index));
  v.set("other", r.other == kNoFile ? -1.0 : static_cast<double>(r.other));
  return v;
}

val repliesOf(const std::vector<SetResult> &results) {
  val list = val::array();
  for (size_t i = 0; i < results.size(); ++i) list.set(static_cast<unsigned>(i), setReply(results[i]));
  return list;
}

// The plan of a set, as data: {ok, status, refused: [each refusal, as
// setReply], files: [{file, out, name}]}.
val planOf(const SetPlan &plan) {
  val v = val::object();
  v.set("ok", plan.refused.empty());
  v.set("status", plan.status);
  v.set("refused", repliesOf(plan.refused));
  val files = val::array();
  for (size_t i = 0; i < plan.files.size(); ++i) {
    val f = val::object();
    f.set("file", plan.files[i].in);
    f.set("out", plan.files[i].out);
    f.set("name", iconNameOf(plan.files[i].options));
    files.set(static_cast<unsigned>(i), f);
  }
  v.set("files", files);
  return v;
}

val planSetOf(val files, val options) {
  SetOptions set;
  const Result r = setOptionsOf(options, &set);
  if (!r.ok()) {
    SetPlan refused;
    SetResult why;
    why.result = r;
    refused.refused.push_back(why);
    refused.status = statusOf(r);
    return planOf(refused);
  }
  return planOf(planSet(inputsOf(files), set));
}

// A set's bytes in memory: each input's from JavaScript, and what each
// job that was done wrote, by its path.
class MemoryStore : public SetStore {
 public:
  explicit MemoryStore(const val &files) {
    const unsigned n = files["length"].as<unsigned>();
    for (unsigned i = 0; i < n; ++i) {
      const val bytes = files[i]["bytes"];
      const size_t size = bytes["length"].as<size_t>();
      inputs_.emplace_back(size);
      val(emscripten::typed_memory_view(size, inputs_.back().data())).call<void>("set", bytes);
    }
  }
  std::unique_ptr<ByteSource> source(size_t index, const SetFile &) override {
    const std::vector<unsigned char> &bytes = inputs_[index];
    return std::unique_ptr<ByteSource>(new ByteSource(bytes.data(), bytes.size()));
  }
  std::unique_ptr<Destination> destination(const std::string &) override {
    return std::unique_ptr<Destination>(new MemoryDestination);
  }
  Result makeFolder(const std::string &) override { return Result::done(); }
  void keep(const std::string &path, Destination &out, const Result &done) override {
    if (done.ok()) kept_[path] = static_cast<MemoryDestination &>(out).bytes();
  }
  const std::map<std::string, std::string> &kept() const { return kept_; }

 private:
  std::vector<std::vector<unsigned char>> inputs_;
  std::map<std::string, std::string> kept_;
};

// convertSet: the set job over bytes in memory, as `qeltool convert -o DIR
// [--manifest NAME]` runs over files: {ok, status, plan (planOf), results
// (each step's that failed, and each file's, as setReply), summary (the
// line the command ends with where files failed, "" where none did),
// written: [{file, text}], what DIR would hold, in the order written}.
val convertSetOf(val files, val options) {
  SetOptions set;
  Result r = setOptionsOf(options, &set);
  const std::vector<SetInput> inputs = inputsOf(files);
  SetPlan plan;
  if (r.ok()) {
    plan = planSet(inputs, set);
  } else {
    SetResult why;
    why.result = r;
    plan.refused.push_back(why);
    plan.status = statusOf(r);
  }
  val v = val::object();
  v.set("plan", planOf(plan));
  val written = val::array();
  if (!plan.refused.empty()) {
    v.set("ok", false);
    v.set("status", plan.status);
    v.set("results", repliesOf(plan.refused));
    v.set("summary", std::string());
    v.set("written", written);
    return v;
  }
  MemoryStore store(files);
  const SetOutcome done = runSet(plan, set, store);
  v.set("ok", done.status == 0);
  v.set("status", done.status);
  v.set("results", repliesOf(done.results));
  v.set("summary", setSummary(plan, set, done));
  std::vector<std::string> order;
  for (const SetFile &f : plan.files) order.push_back(f.out);
  if (!set.manifest.empty()) {
    order.push_back(pathWithin(set.folder) + set.manifest + ".h");
    order.push_back(pathWithin(set.folder) + set.manifest + ".c");
  }
  unsigned n = 0;
  for (const std::string &path : order) {
    const auto kept = store.kept().find(path);
    if (kept == store.kept().end()) continue;
    val file = val::object();
    file.set("file", path);
    file.set("text", kept->second);
    written.set(n++, file);
  }
  v.set("written", written);
  return v;
}

// The kind of image that the first bytes tell, by the library's table,
// whether this build reads it or not ("PNG", "SVG"); "" for none it knows.
std::string kindOf(uintptr_t data, size_t size) {
  const char *kind = imageKindOf(at(data), size < kFirstBytes ? size : kFirstBytes);
  return kind == nullptr ? std::string() : std::string(kind);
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
  emscripten::function("optionKinds", &optionKinds);
  emscripten::function("planSet", &planSetOf);
  emscripten::function("convertSet", &convertSetOf);
  emscripten::function("release", &release);
  emscripten::function("kind", &kindOf);
  // How many of a file's first bytes tell its kind.
  emscripten::constant("firstBytes", kFirstBytes);
  emscripten::function("formats", &buildFormats);
}
