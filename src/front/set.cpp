// The set job: its plan, then its run on threads.
#include "front/set.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <new>
#include <utility>

#include "common/paths.h"
#include "qel/names.h"
#include "system/system.h"

namespace {

// Memory that cannot be had while planning or running, as the first
// input's result.
SetResult shortage(const std::vector<std::string> &ins, uint64_t bytes) {
  SetResult r;
  r.result = Result::outOfMemory(bytes);
  r.in = ins.empty() ? std::string() : ins[0];
  r.out = r.in;
  return r;
}

SetResult about(const Result &result, const std::string &file) {
  SetResult r;
  r.result = result;
  r.in = file;
  r.out = file;
  return r;
}

Result clash(const std::string &what) {
  Result r = Result::misused(what, Result::About::Input);
  r.code = Result::Code::Clash;
  return r;
}

// Where a path leads, its links followed, for telling two OUTs that are
// one file apart (a link a planted one refuses at its turn: here it is the
// path itself).
std::string leadsTo(const std::string &path) {
  std::string target;
  return followLinks(path, &target).ok() ? target : path;
}

// What a clash in one file says of an OUT: its path, or through the link
// it is, where it leads.
std::string writtenTo(const std::string &out, const std::string &target) {
  return out == target ? "to " + out : "through the link " + out + " to " + target;
}

// The identifiers an icon may declare, with the form that declares each:
// its source's two #defines in either form, and its array, whose name is
// the form's. The form is known once the image is read, unless the colour
// options make every icon indexed.
std::vector<std::pair<std::string, const char *>> mayDeclare(const std::string &name, bool indexedOnly) {
  std::vector<std::pair<std::string, const char *>> ids{
      {name + "_height", ""}, {name + "_width", ""}, {name + "_bits", indexedOnly ? "" : " in the indexed form"}};
  if (!indexedOnly) ids.emplace_back(name, " in direct colour");
  return ids;
}

// Every identifier the icons of a manifest and the manifest itself could
// declare twice, in any form an icon may take, before anything is written:
// each clash once, the later icon's, naming both files.
void identifierClashes(const std::vector<SetFile> &files, const SetOptions &options, SetPlan *p) {
  const bool indexedOnly = options.convert.reading.reduction.colours || options.convert.reading.reduction.palette;
  const std::string &m = options.manifest;
  const std::string header = pathWithin(options.folder) + m + ".h";
  std::map<std::string, std::pair<size_t, const char *>> seen;
  for (const char *id : {"", "_h", "_icon", "_indexed", "_direct", "_count"}) seen[m + id] = {kNoFile, ""};
  for (size_t i = 0; i < files.size(); ++i) {
    for (const auto &id : mayDeclare(iconNameOf(files[i].options), indexedOnly)) {
      const auto at = seen.emplace(id.first, std::make_pair(i, id.second));
      if (at.second || at.first->second.first == i) continue;
      const size_t other = at.first->second.first;
      SetResult r;
      r.in = files[i].in;
      r.out = files[i].out;
      r.index = i;
      r.other = other;
      r.result = clash(
          "declares " + id.first + std::string(id.second) + ", as " +
          (other == kNoFile ? "the manifest " + header + " does; rename it, or name the manifest otherwise"
                            : files[other].in + " does" + at.first->second.second + "; rename one of them"));
      p->refused.push_back(r);
      break;
    }
  }
}

void plan(const std::vector<SetInput> &inputs, const SetOptions &options, SetPlan *p) {
  if (inputs.empty()) {
    p->refused.push_back(about(Result::misused("-o DIR takes at least one IN", Result::About::Request), ""));
    return;
  }
  for (const SetInput &input : inputs) {
    if (input.file == "-") {
      p->refused.push_back(
          about(Result::misused("-o DIR converts files: standard input (-) has no name to make OUT of",
                                Result::About::Request),
                input.file));
      return;
    }
  }
  const std::string folder = pathWithin(options.folder);
  // Nothing is written where two would meet: in one OUT, in any case (as
  // on a system whose file names do not tell case apart), in one file
  // through a link, or in one name. The manifest's files are among them.
  std::map<std::string, size_t> outsSeen, namesSeen, filesSeen, givenSeen;
  std::vector<std::string> targets;
  for (size_t i = 0; i < inputs.size(); ++i) {
    SetFile f;
    f.in = inputs[i].file;
    f.options = options.convert;
    if (inputs[i].name.empty()) {
      f.out = folder + pathStem(f.in) + ".qel";
      f.options.makeName = true;
      f.options.nameFrom = f.out;
    } else {
      f.out = folder + inputs[i].name + ".qel";
      f.options.makeName = false;
      f.options.name = inputs[i].name;
    }
    f.file = pathStem(f.out) + ".qel";
    const std::string name = iconNameOf(f.options);
    const auto given = givenSeen.emplace(f.in, i);
    const auto out = outsSeen.emplace(pathFolded(f.out), i);
    targets.push_back(leadsTo(f.out));
    const auto file = filesSeen.emplace(pathFolded(targets[i]), i);
    const auto named = namesSeen.emplace(name, i);
    SetResult r;
    r.in = f.in;
    r.out = f.out;
    r.index = i;
    if (!given.second) {
      r.other = given.first->second;
      r.result = clash("is given twice; give each file once");
      p->refused.push_back(r);
    } else if (!out.second && p->files[out.first->second].out != f.out) {
      r.other = out.first->second;
      r.result = clash("would be written to " + f.out + ", and " + inputs[r.other].file + " to " +
                       p->files[r.other].out + ": one file on a file system that ignores case, as some do; " +
                       "rename one of them");
      p->refused.push_back(r);
    } else if (!out.second) {
      r.other = out.first->second;
      r.result = clash("would be written to " + f.out + ", as " + inputs[r.other].file +
                       " would; rename one of them");
      p->refused.push_back(r);
    } else if (!file.second) {
      r.other = file.first->second;
      r.result = clash("would be written " + writtenTo(f.out, targets[i]) + ", as " + inputs[r.other].file +
                       " would " + writtenTo(p->files[r.other].out, targets[r.other]) + "; rename one of them");
      p->refused.push_back(r);
    } else if (!named.second) {
      r.other = named.first->second;
      r.result =
          clash("gives the icon name " + name + ", as " + inputs[r.other].file + " does; rename one of them");
      p->refused.push_back(r);
    }
    p->files.push_back(std::move(f));
  }
  if (!options.manifest.empty() && p->refused.empty()) {
    // Nor where an OUT is one of the manifest's files, or one of those an
    // OUT, through a link.
    for (const char *kind : {".h", ".c"}) {
      const std::string text = folder + options.manifest + kind;
      const std::string target = leadsTo(text);
      const auto file = filesSeen.find(pathFolded(target));
      if (file == filesSeen.end()) continue;
      const SetFile &f = p->files[file->second];
      SetResult r;
      r.in = f.in;
      r.out = f.out;
      r.index = file->second;
      r.result = clash("would be written " + writtenTo(f.out, targets[file->second]) + ", as the manifest's " + text +
                       (text == target ? std::string() : " (a link to " + target + ")") +
                       " would be; rename it, or name the manifest otherwise");
      p->refused.push_back(r);
    }
  }
  // A name the rule takes, its identifiers and the icons' in any form.
  if (!options.manifest.empty() && p->refused.empty() && checkIconName(options.manifest, Form::Direct).ok())
    identifierClashes(p->files, options, p);
  if (!p->refused.empty() || options.manifest.empty()) return;
  // The manifest's name is held to the rule before anything is written.
  std::vector<ManifestIcon> icons(p->files.size());
  for (size_t i = 0; i < icons.size(); ++i) {
    icons[i].name = iconNameOf(p->files[i].options);
    icons[i].file = p->files[i].file;
  }
  ManifestTexts texts;
  const Result r = manifest(options.manifest, icons, options.convert.constant, &texts);
  if (!r.ok()) p->refused.push_back(about(r, options.manifest));
}

void run(const SetPlan &plan, const SetOptions &options, SetStore &store, SetOutcome *done) {
  const Result made = store.makeFolder(options.folder);
  if (!made.ok()) {
    done->results.push_back(about(made, options.folder));
    done->status = statusOf(made);
    return;
  }
  // The manifest's two files are opened before any icon is converted: one
  // that cannot be written (read-only, a folder, an image there) is found
  // before anything is, and then nothing is.
  const std::string folder = pathWithin(options.folder);
  const std::string paths[2] = {folder + options.manifest + ".h", folder + options.manifest + ".c"};
  std::unique_ptr<Destination> manifestOut[2];
  for (int k = 0; k < 2 && !options.manifest.empty(); ++k) {
    manifestOut[k] = store.destination(paths[k]);
    const Result opened = openForText(*manifestOut[k]);
    if (!opened.ok()) {
      done->results.push_back(about(opened, paths[k]));
      done->status = statusOf(opened);
      return;
    }
  }
  const std::vector<SetFile> &files = plan.files;
  std::vector<SetResult> results(files.size());
  std::vector<ManifestIcon> icons(files.size());
  std::atomic<size_t> next{0};
  const unsigned threads = options.jobs != 0 ? options.jobs : processorCount();
  // Each file's memory is its own convert's: a file that cannot have it
  // fails alone.
  runOnThreads(static_cast<unsigned>(std::min<size_t>(threads, files.size())), [&] {
    for (size_t i; (i = next++) < files.size();) {
      // A shortage anywhere in a file's turn is that file's, and the
      // thread goes on to the next: none leaves a thread.
      try {
        std::unique_ptr<ByteSource> in = store.source(i, files[i]);
        std::unique_ptr<Destination> out = store.destination(files[i].out);
        results[i].result = convert(*in, files[i].options, *out, &icons[i]);
        store.keep(files[i].out, *out, results[i].result);
      } catch (const MemoryShortage &s) {
        results[i].result = Result::outOfMemory(s.bytes);
      } catch (const std::bad_alloc &) {
        results[i].result = Result::outOfMemory(0);
      }
    }
  });
  for (size_t i = 0; i < files.size(); ++i) {
    results[i].in = files[i].in;
    results[i].out = files[i].out;
    results[i].index = i;
    if (!results[i].result.ok()) done->status = 1;
    icons[i].file = files[i].file;
    icons[i].source = pathFileName(files[i].in);
  }
  done->results = std::move(results);
  if (done->status != 0 || options.manifest.empty()) return;
  ManifestTexts texts;
  const Result r = manifest(options.manifest, icons, options.convert.constant, &texts);
  if (!r.ok()) {
    done->results.push_back(about(r, options.manifest));
    done->status = statusOf(r);
    return;
  }
  // Both are put in place, or neither: where the second cannot be, the
  // first is put back as it was.
  std::string before;
  const bool existed = store.backUp(paths[0], &before);
  const std::string *text[2] = {&texts.header, &texts.source};
  for (int k = 0; k < 2; ++k) {
    Result written = manifestOut[k]->write(text[k]->data(), text[k]->size());
    if (written.ok()) written = manifestOut[k]->commit();
    store.keep(paths[k], *manifestOut[k], written);
    if (!written.ok()) {
      done->results.push_back(about(written, paths[k]));
      done->status = statusOf(written);
      if (k == 1) store.putBack(paths[0], existed ? &before : nullptr);
      return;
    }
  }
}

std::vector<std::string> filesOf(const std::vector<SetInput> &inputs) {
  std::vector<std::string> files;
  for (const SetInput &i : inputs) files.push_back(i.file);
  return files;
}

}  // namespace

SetPlan planSet(const std::vector<SetInput> &inputs, const SetOptions &options) {
  SetPlan p;
  try {
    plan(inputs, options, &p);
  } catch (const MemoryShortage &s) {
    p = SetPlan();
    p.refused.push_back(shortage(filesOf(inputs), s.bytes));
  } catch (const std::bad_alloc &) {
    p = SetPlan();
    p.refused.push_back(shortage(filesOf(inputs), 0));
  }
  p.status = 0;
  for (const SetResult &r : p.refused) p.status = std::max(p.status, statusOf(r.result));
  return p;
}

SetOutcome runSet(const SetPlan &plan, const SetOptions &options, SetStore &store) {
  SetOutcome done;
  std::vector<std::string> ins;
  for (const SetFile &f : plan.files) ins.push_back(f.in);
  try {
    run(plan, options, store, &done);
  } catch (const MemoryShortage &s) {
    done.results.push_back(shortage(ins, s.bytes));
    done.status = 1;
  } catch (const std::bad_alloc &) {
    done.results.push_back(shortage(ins, 0));
    done.status = 1;
  }
  return done;
}

std::unique_ptr<ByteSource> FileStore::source(size_t, const SetFile &file) {
  return std::unique_ptr<ByteSource>(new ByteSource(file.in));
}

std::unique_ptr<Destination> FileStore::destination(const std::string &path) {
  return std::unique_ptr<Destination>(new FileDestination(path));
}

Result FileStore::makeFolder(const std::string &folder) { return ::makeFolder(folder); }

bool FileStore::backUp(const std::string &path, std::string *bytes) {
  std::string target;
  Result why;
  if (!followLinks(path, &target).ok() || kindOf(target, &why) != PathKind::Regular) return false;
  FILE *file = nullptr;
  if (!openToRead(target, &file).ok()) return false;
  char piece[4096];
  for (size_t n; (n = fread(piece, 1, sizeof piece, file)) > 0;) bytes->append(piece, n);
  fclose(file);
  return true;
}

void FileStore::putBack(const std::string &path, const std::string *bytes) {
  if (bytes == nullptr) {
    removeFile(path);
    return;
  }
  FileDestination out(path);
  writeText(*bytes, out);
}
