// Where a command's output goes, by one rule: replace a regular file in
// one step where that is possible, write it in place where it is not, and
// never replace what is not a regular file.
//   "-"                      standard output, written straight
//   a symbolic link          the file it names, however many links deep;
//                            a link that names nothing creates that file
//   nothing yet, or a        a temporary file beside it, renamed over it
//   regular file             once whole; the mode is kept (less setuid,
//                            setgid and sticky bits), and run as root, the
//                            owner and group too. Where the folder takes no
//                            new file, or the rename cannot be done, the
//                            text is made whole in a temporary file and
//                            then copied into the file in place.
//   a read-only file         refused
//   a character device, a    written straight, with no temporary file
//   named pipe or a socket
//   a block device, a folder refused
// Nothing is written before the command knows its input converts.
#ifndef MKQEL_OUTPUT_H
#define MKQEL_OUTPUT_H

#include <cstdio>
#include <string>

#include "common/error.h"
#include "system/system.h"

class Output {
 public:
  Output() = default;
  ~Output();  // what was not committed is removed, or left as it was
  Output(const Output &) = delete;
  Output &operator=(const Output &) = delete;

  // Makes the way to `path` ("-" for standard output) for a text (in text
  // mode) or, when `binary`, bytes. False, with `err` set: a reason of the
  // system's, or `what` for a path that is refused ("is read-only").
  bool open(const std::string &path, bool binary, Error *err);
  // What the output is written into.
  FILE *stream() const { return file_; }
  // Whether what is written goes straight where OUT is (a device, a pipe,
  // standard output), with nothing put in place afterwards.
  bool straight() const { return way_ == Way::Straight; }
  // The file written, once open: where `path` leads.
  const std::string &target() const { return target_; }
  // Puts what was written in place. False, with `err` set; its `what` says
  // when the file may now be incomplete (a copy in place that failed).
  bool commit(Error *err);

 private:
  enum class Way { None, Straight, Replace, CopyInPlace };
  void drop();

  Way way_ = Way::None;
  FILE *file_ = nullptr;
  std::string target_;
  std::string temporary_;
};

#endif
