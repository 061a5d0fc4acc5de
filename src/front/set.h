// The set job: many images into icon sources in one folder (qeltool
// convert -o DIR), each named by the name rule, and a manifest of them
// all. Planning is data: from the inputs and the options, each OUT and
// name, and what cannot be (two files that would meet in one OUT, in any
// case, or in one name; a manifest's name no header takes), before
// anything is written. Running is one call: every file converted, on
// threads, each to its own result, then the manifest's texts when every
// one converted. Where the bytes come from and go is the caller's
// (SetStore): files for the command, memory for the module.
#ifndef MKQEL_FRONT_SET_H
#define MKQEL_FRONT_SET_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "front/front.h"

struct SetOptions {
  ConvertOptions convert;  // every file's, but for its name
  std::string folder;      // where every OUT goes; "" for the current folder
  std::string manifest;    // NAME of NAME.h and NAME.c; "" for none
  unsigned jobs = 0;       // threads at most; 0: as many as the machine runs
};

// An input: its file's name (its path, for the command), and the icon's
// name when it is given whole ("": made from OUT's).
struct SetInput {
  std::string file;
  std::string name;
};

constexpr size_t kNoFile = static_cast<size_t>(-1);

// What a step of a set came to, with the input and the output it is about
// (a message names one of them): a file's result, a clash, the folder's
// or the manifest's. `index` is the input's, `other` the one it clashes
// with (kNoFile for none).
struct SetResult {
  Result result;
  std::string in;
  std::string out;
  size_t index = kNoFile;
  size_t other = kNoFile;
};

// One file of a set: where it goes, and how it is converted.
struct SetFile {
  std::string in;
  std::string out;   // the folder, then the file
  std::string file;  // OUT's file name, as the manifest includes it
  ConvertOptions options;
};

struct SetPlan {
  std::vector<SetFile> files;
  // Why nothing is written, in the order found: a clash (code Clash) for
  // the later file of each, or what was asked wrongly. Empty: it runs.
  std::vector<SetResult> refused;
  int status = 0;  // the status of the refusals
};
SetPlan planSet(const std::vector<SetInput> &inputs, const SetOptions &options);

// Where a set's bytes come from and go.
class SetStore {
 public:
  virtual ~SetStore() = default;
  virtual std::unique_ptr<ByteSource> source(size_t index, const SetFile &file) = 0;
  virtual std::unique_ptr<Destination> destination(const std::string &path) = 0;
  virtual Result makeFolder(const std::string &folder) = 0;
  // Called with each destination once its job is done (`done` says how),
  // before it goes: a store in memory keeps its bytes here. Files on
  // threads call it at once.
  virtual void keep(const std::string & /*path*/, Destination & /*out*/, const Result & /*done*/) {}
  // What `path` holds before a set writes it (false: nothing there), and
  // that put back (null: removed), where a manifest's second file cannot
  // be written once its first is.
  virtual bool backUp(const std::string & /*path*/, std::string * /*bytes*/) { return false; }
  virtual void putBack(const std::string & /*path*/, const std::string * /*bytes*/) {}
};
// Files by their paths, as the command has them.
class FileStore : public SetStore {
 public:
  std::unique_ptr<ByteSource> source(size_t index, const SetFile &file) override;
  std::unique_ptr<Destination> destination(const std::string &path) override;
  Result makeFolder(const std::string &folder) override;
  bool backUp(const std::string &path, std::string *bytes) override;
  void putBack(const std::string &path, const std::string *bytes) override;
};

struct SetOutcome {
  // Each file's result in the inputs' order, then, where it failed, the
  // folder's or the manifest's.
  std::vector<SetResult> results;
  int status = 0;  // 0, or 1 when a file failed, or the status of the step that failed
};
// Runs a plan with no refusal: the folder made, every file converted, and
// with every one converted, the manifest's header and source written.
SetOutcome runSet(const SetPlan &plan, const SetOptions &options, SetStore &store);

#endif
