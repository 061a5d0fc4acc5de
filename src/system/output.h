// Where a command's output goes, by one rule: nothing is written where the
// output is until the job is done, and then it is put there in one step
// where that is possible; what is not a regular file is never replaced.
//   "-"                      standard output )  held in a temporary file with
//   a character device, a    named pipe or a )  no name, and written there
//   socket                                   )  once the job is done
//   a symbolic link          the file it names, followed as the kernel
//                            follows links (never one another user planted
//                            in a sticky folder, nor more than it follows);
//                            a link that names nothing creates that file
//   nothing yet, or a        a temporary file beside it (with no name until
//   regular file             it is whole, where the system allows), renamed
//                            over it once whole; the mode is kept (less
//                            setuid, setgid and sticky bits), and run as
//                            root, the owner and group too. Where the folder
//                            takes no new file, or the rename cannot be
//                            done, the text is made whole in a temporary
//                            file and then copied into the file in place:
//                            locked, its room set aside first, signals held
//                            back while it is written.
//   a read-only file         refused
//   a block device, a folder refused
// Where no temporary file can be made for standard output or a device,
// the output is written there straight.
#ifndef MKQEL_SYSTEM_OUTPUT_H
#define MKQEL_SYSTEM_OUTPUT_H

#include <cstdio>
#include <string>

#include "common/result.h"

class Output {
 public:
  Output() = default;
  ~Output();  // what was not committed is removed, or left as it was
  Output(const Output &) = delete;
  Output &operator=(const Output &) = delete;

  // Makes the way to `path` ("-" for standard output) for a text (in text
  // mode) or, when `binary`, bytes. A refusal says why in words of its own
  // ("is read-only") or with the system's reason ("cannot create: ...").
  Result open(const std::string &path, bool binary);
  // What the output is written into.
  FILE *stream() const { return file_; }
  // Puts what was written in place. A copy in place that failed says that
  // the file may now be incomplete.
  Result commit();

 private:
  enum class Way { None, Straight, Held, Replace, CopyInPlace };
  void drop();

  Way way_ = Way::None;
  FILE *file_ = nullptr;
  FILE *target_ = nullptr;  // held: where the output goes at the end
  std::string path_;        // the file written, once open: where the path leads
  std::string folder_;      // its folder
  std::string temporary_;   // the temporary file's name, where it has one
  int mark_ = -1;           // the temporary file's mark, for a signal to remove it
};

#endif
