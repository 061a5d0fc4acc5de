// One kind of result for every room of the library and for the system
// layer: what a step came to, the facts that tell why it did not work, and
// describe() to put them in words for a person. Only the commands print a
// message; they name the file a result is about.
#ifndef MKQEL_COMMON_RESULT_H
#define MKQEL_COMMON_RESULT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

// A format's own facts about a reading (its header, where the input ended,
// what was found), kept with a result so that explain can tell them and
// describe() can put a refusal in the format's own words.
struct Result;
class Facts {
 public:
  virtual ~Facts() = default;
  // The refusal or the cut that `result` is, in words: what was found,
  // what is read, and the fix where there is one.
  virtual std::string describe(const Result &result) const = 0;
};

struct Result {
  enum class Kind {
    Done,         // it worked
    Refused,      // not taken: the facts, or `what`, say why
    Truncated,    // the input ended before all that was needed
    ReadFailed,   // a read failed with `error`
    WriteFailed,  // a write failed with `error`
    OutOfMemory,  // `bytes` bytes could not be had (0: the size is not known)
    Unsupported,  // this build reads or writes no such file: `what`
    Misused,      // asked for what cannot be: a name no icon takes, an
                  // output that is the input
  };
  // Whom a failure is about: the input, the output, or what was asked.
  enum class About { Input, Output, Request };
  // The refusals a front acts on, each with a stable code: describe() says
  // what was found, in the library's words, and each front adds how to fix
  // it in its own (the command names its option, CMake its keyword, the
  // page its control). Other results have None.
  enum class Code {
    None,
    NotOpaque,      // pixels that are not opaque, and no background: `count` of them
    TooManyPixels,  // more pixels than the limit of what is read
    NotRead,        // a kind of file the job does not read
    Unavailable,    // a kind this build was made without
    Clash,          // two files of a set that would meet in one output or one name
    BadOption,      // an option's value that the job does not take
    Folder,         // a folder where one file is read
  };

  Kind kind = Kind::Done;
  About about = About::Input;
  int error = 0;       // the errno of the system call that failed
  uint64_t bytes = 0;  // OutOfMemory: the bytes asked for
  size_t line = 0;     // where in a text the fault is, from 1; 0: nowhere
  Code code = Code::None;
  uint64_t count = 0;  // what the code counts (NotOpaque: the pixels)
  // A refusal in words, told where it was found; with `error`, what could
  // not be done ("cannot create"), the system's reason then following.
  std::string what;
  std::shared_ptr<const Facts> facts;

  bool ok() const { return kind == Kind::Done; }
  // For a person: the facts' words for a refusal or a cut, else `what`
  // (and the system's reason), else the kind's own ("cannot read: ...",
  // "out of memory (N bytes)").
  std::string describe() const;

  static Result done() { return Result(); }
  static Result refused(std::string what, About about = About::Input, size_t line = 0);
  static Result misused(std::string what, About about);
  // What this qeltool cannot read here: built without the library of its
  // kind, or one that cannot be loaded (kind Unsupported).
  static Result unsupported(std::string what, About about = About::Input);
  // A system call that failed with `error` (0: EIO) while reading, while
  // writing, or while doing `doing` ("cannot open").
  static Result readFailed(int error, About about = About::Input);
  static Result writeFailed(int error, About about = About::Output);
  static Result failed(const char *doing, int error, About about);
  static Result outOfMemory(uint64_t bytes, About about = About::Input);
};

// Thrown where `bytes` bytes of memory cannot be had, by the allocations
// that know how many they asked for; each job turns it into a result.
struct MemoryShortage : std::bad_alloc {
  explicit MemoryShortage(size_t asked) : bytes(asked) {}
  const char *what() const noexcept override { return "out of memory"; }
  size_t bytes;
};

// Runs `step`, a job's body, and turns memory that cannot be had into its
// result: no exception leaves a job.
template <typename Step>
Result withMemoryChecked(Step step) {
  try {
    return step();
  } catch (const MemoryShortage &shortage) {
    return Result::outOfMemory(shortage.bytes);
  } catch (const std::bad_alloc &) {
    return Result::outOfMemory(0);
  }
}

#endif
