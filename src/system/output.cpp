// The output rule, step by step, on the system layer's calls.
#include "system/output.h"

#include <cerrno>
#include <cstring>

#include "system/system.h"

namespace {

// A refusal of the output, in words of its own (with the system's reason
// when there is one).
Result refusal(const std::string &what, int error = 0) {
  Result r = Result::refused(what, Result::About::Output);
  r.kind = error != 0 ? Result::Kind::WriteFailed : Result::Kind::Refused;
  r.error = error;
  return r;
}

// A rename that the system does not allow here, where writing the file in
// place may still work.
bool renameRefused(int error) {
  return error == EACCES || error == EPERM || error == EBUSY || error == EXDEV || error == EROFS ||
         error == ETXTBSY || error == EINVAL;
}

// Closes `file` (or flushes it, when `keepOpen`); a failure, with the
// reason, when what it held could not all be written.
Result closeWritten(FILE *file, bool keepOpen) {
  if (ferror(file) != 0) {
    if (!keepOpen) fclose(file);
    return refusal("cannot write", EIO);
  }
  if (fflush(file) != 0) {
    const int error = errno;
    if (!keepOpen) fclose(file);
    return refusal("cannot write", error);
  }
  if (!keepOpen && fclose(file) != 0) return refusal("cannot write", errno);
  return Result::done();
}

// A copy in place that failed: the file may have been begun.
Result incomplete(const Result &copy) {
  return refusal("cannot write: " + std::string(std::strerror(copy.error)) + "; it may now be incomplete");
}

}  // namespace

Output::~Output() { drop(); }

void Output::drop() {
  if (file_ != nullptr && file_ != stdout) fclose(file_);
  file_ = nullptr;
  if (target_ != nullptr && target_ != stdout) fclose(target_);
  target_ = nullptr;
  if (!temporary_.empty()) {
    removeFile(temporary_);
    keepOnInterrupt(mark_);
    mark_ = -1;
    temporary_.clear();
  }
  way_ = Way::None;
}

Result Output::open(const std::string &path, bool binary) {
  // Whatever the way, a file-size limit makes a write fail with a reason
  // rather than end the process.
  removeOnInterrupt(nullptr);
  PathKind kind = PathKind::Device;
  if (path == "-") {
    path_ = path;
    target_ = standardOutput(binary);
  } else {
    path_ = followLinks(path);
    Result why;
    kind = kindOf(path_, &why);
    switch (kind) {
      case PathKind::Missing:
      case PathKind::Regular:
        break;
      case PathKind::Device:
      case PathKind::Fifo:
      case PathKind::Socket: {
        // Nothing to replace, and nothing to leave behind.
        const Result opened = openStraight(path_, kind, binary, &target_);
        if (!opened.ok()) return opened;
        break;
      }
      case PathKind::Directory:
        return refusal("is a folder; name a file");
      case PathKind::BlockDevice:
        return refusal("is a block device; name a file");
      case PathKind::NotADirectory:
      case PathKind::Unknown:
        return refusal("cannot create", why.error != 0 ? why.error : ENOENT);
    }
  }
  if (target_ != nullptr) {
    // Held until the job is done, in a file of no name: a refused input
    // writes nothing there.
    if (createNamelessTemporary(&file_).ok()) {
      way_ = Way::Held;
    } else {
      way_ = Way::Straight;
      file_ = target_;
      target_ = nullptr;
    }
    return Result::done();
  }
  const bool exists = kind == PathKind::Regular;
  if (exists && !mayWrite(path_)) return refusal("is read-only");
  // Beside the file, so that a rename puts it in place; else in the
  // system's folder for temporary files, to be copied in. No signal ends
  // the process between making the file and setting it to be removed.
  const std::string folder = folderOf(path_);
  holdSignals(true);
  Result beside = createTemporary(&folder, binary, &file_, &temporary_);
  if (beside.ok()) {
    way_ = Way::Replace;
  } else if (exists && createTemporary(nullptr, binary, &file_, &temporary_).ok()) {
    way_ = Way::CopyInPlace;
  }
  if (way_ != Way::None) mark_ = removeOnInterrupt(temporary_.c_str());
  holdSignals(false);
  if (way_ == Way::None) return refusal("cannot create", beside.error);
  return Result::done();
}

Result Output::commit() {
  switch (way_) {
    case Way::None:
      return Result::done();
    case Way::Straight: {
      const Result written = closeWritten(file_, file_ == stdout);
      file_ = nullptr;
      way_ = Way::None;
      return written;
    }
    case Way::Held: {
      if (ferror(file_) != 0) return refusal("cannot write", EIO);
      const Result copied = copyOnto(file_, target_);
      if (!copied.ok()) return refusal("cannot write", copied.error);
      const Result written = closeWritten(target_, target_ == stdout);
      target_ = nullptr;
      drop();
      return written;
    }
    case Way::CopyInPlace: {
      takePermissions(file_, path_);
      if (ferror(file_) != 0 || fflush(file_) != 0) return refusal("cannot write", errno);
      const Result copied = copyInto(file_, path_);
      if (!copied.ok()) return incomplete(copied);
      drop();
      return Result::done();
    }
    case Way::Replace:
      break;
  }
  takePermissions(file_, path_);
  const Result closed = closeWritten(file_, false);
  file_ = nullptr;
  if (!closed.ok()) return closed;
  const Result renamed = replaceFile(temporary_.c_str(), path_.c_str());
  if (renamed.ok()) {
    keepOnInterrupt(mark_);
    mark_ = -1;
    temporary_.clear();
    way_ = Way::None;
    return Result::done();
  }
  Result why;
  if (!renameRefused(renamed.error) || kindOf(path_, &why) != PathKind::Regular) {
    return refusal("cannot replace it", renamed.error);
  }
  // The folder takes no rename: the text goes into the file in place.
  FILE *text = openToRead(temporary_);
  if (!text) return refusal("cannot read the text back", errno);
  const Result copied = copyInto(text, path_);
  fclose(text);
  if (!copied.ok()) return incomplete(copied);
  drop();
  return Result::done();
}
