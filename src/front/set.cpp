// The set job: its plan, then its run on threads.
#include "front/set.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <new>
#include <utility>

#include "common/paths.h"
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
  // on a system whose file names do not tell case apart), or in one name.
  std::map<std::string, size_t> outsSeen, namesSeen;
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
    const auto out = outsSeen.emplace(pathFolded(f.out), i);
    const auto named = namesSeen.emplace(name, i);
    SetResult r;
    r.in = f.in;
    r.out = f.out;
    r.index = i;
    if (!out.second) {
      r.other = out.first->second;
      r.result = clash("would be written to " + f.out + ", as " + inputs[r.other].file +
                       " would; rename one of them");
      p->refused.push_back(r);
    } else if (!named.second) {
      r.other = named.first->second;
      r.result =
          clash("gives the icon name " + name + ", as " + inputs[r.other].file + " does; rename one of them");
      p->refused.push_back(r);
    }
    p->files.push_back(std::move(f));
  }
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
  const std::string folder = pathWithin(options.folder);
  for (const auto &text : {std::make_pair(folder + options.manifest + ".h", &texts.header),
                           std::make_pair(folder + options.manifest + ".c", &texts.source)}) {
    std::unique_ptr<Destination> out = store.destination(text.first);
    const Result written = writeText(*text.second, *out);
    store.keep(text.first, *out, written);
    if (!written.ok()) {
      done->results.push_back(about(written, text.first));
      done->status = statusOf(written);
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
