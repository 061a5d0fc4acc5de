// The output rule, step by step, on the system layer's calls.
#include "system/output.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "common/limits.h"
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

// A copy in place that failed once OUT was begun.
Result incomplete(int error) {
  return refusal("cannot write: " + std::string(std::strerror(error)) + "; it may now be incomplete");
}

// Copies bytes [from, to) of `text` into `out` at the same offsets.
Result copyRange(FILE *text, FILE *out, uint64_t from, uint64_t to, std::vector<unsigned char> &piece) {
  for (uint64_t at = from; at < to;) {
    const size_t n = static_cast<size_t>(to - at < piece.size() ? to - at : piece.size());
    const Result read = readAt(text, piece.data(), n, at);
    if (!read.ok()) return Result::writeFailed(read.error);
    const Result written = writeAt(out, piece.data(), n, at);
    if (!written.ok()) return written;
    at += n;
  }
  return Result::done();
}

// Writes the whole of `text` (a temporary file, open for reading) into the
// existing file `path` in place, so that a failure leaves OUT as it was
// wherever the system allows it, and says so where it cannot:
//   - the file is locked first: writers in place follow one another;
//   - room for the new length is set aside before a byte is written (a
//     full disk fails there);
//   - what goes past the old end is written first, and cut off again if
//     that fails, before anything that was there is written over;
//   - signals are held back from the first byte written over to the last,
//     so that none ends the run with OUT half written.
Result copyInPlace(FILE *text, const std::string &path) {
  if (fflush(text) != 0) return refusal("cannot write", errno);
  uint64_t size = 0, position = 0;
  if (!regularFile(text, &size, &position)) return refusal("cannot read the text back", EIO);
  FILE *out = nullptr;
  Result r = openInPlace(path, &out);
  if (!r.ok()) return refusal("cannot write", r.error);
  uint64_t old = 0;
  if (!regularFile(out, &old, &position)) old = 0;
  r = reserveSpace(out, size);
  if (!r.ok()) {
    fclose(out);
    return refusal("cannot write", r.error);
  }
  std::vector<unsigned char> piece(kBlockBytes);
  holdSignalsUntilWhole(true);
  Result failed;
  bool begun = false;
  if (size > old) {
    r = copyRange(text, out, old, size, piece);
    if (!r.ok()) {
      failed = r;
      // Cut back to the old end: OUT holds what it held.
      begun = !setFileSize(out, old).ok();
    }
  }
  if (failed.ok()) {
    begun = true;
    r = copyRange(text, out, 0, size < old ? size : old, piece);
    if (r.ok() && size < old) r = setFileSize(out, size);
    if (!r.ok()) failed = r;
  }
  if (fclose(out) != 0 && failed.ok()) {
    failed = Result::writeFailed(errno);
  }
  holdSignalsUntilWhole(false);
  if (failed.ok()) return Result::done();
  return begun ? incomplete(failed.error) : refusal("cannot write", failed.error);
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
  watchEndingSignals();
  PathKind kind = PathKind::Device;
  if (path == "-") {
    path_ = path;
    target_ = standardOutput(binary);
  } else {
    const Result followed = followLinks(path, &path_);
    if (!followed.ok()) return followed;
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
  // system's folder for temporary files, to be copied in. Where the system
  // makes a file with no name, it has none until it is whole: nothing is
  // left, whatever ends the run. Elsewhere no signal ends the process
  // between making the file and setting it to be removed.
  folder_ = folderOf(path_);
  Result beside = createUnnamed(&folder_, binary, &file_);
  if (beside.ok()) {
    way_ = Way::Replace;
    return Result::done();
  }
  holdSignals(true);
  beside = createTemporary(&folder_, binary, &file_, &temporary_);
  if (beside.ok()) {
    way_ = Way::Replace;
  } else if (exists && (createUnnamed(nullptr, binary, &file_).ok() ||
                        createTemporary(nullptr, binary, &file_, &temporary_).ok())) {
    way_ = Way::CopyInPlace;
  }
  if (!temporary_.empty() && !removeOnInterrupt(temporary_, &mark_).ok()) mark_ = -1;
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
      if (ferror(file_) != 0) return refusal("cannot write", EIO);
      const Result copied = copyInPlace(file_, path_);
      drop();
      return copied;
    }
    case Way::Replace:
      break;
  }
  takePermissions(file_, path_);
  // A file with no name is given one while open; one with a name is
  // closed first (Windows renames no file that is open).
  const bool unnamed = temporary_.empty();
  const Result written = closeWritten(file_, unnamed);
  if (!unnamed) file_ = nullptr;
  if (!written.ok()) return written;
  const Result renamed =
      unnamed ? placeTemporary(file_, folder_, path_) : replaceFile(temporary_.c_str(), path_.c_str());
  if (renamed.ok()) {
    keepOnInterrupt(mark_);
    mark_ = -1;
    temporary_.clear();
    drop();
    return Result::done();
  }
  Result why;
  if (!renameRefused(renamed.error) || kindOf(path_, &why) != PathKind::Regular) {
    return refusal("cannot replace it", renamed.error);
  }
  // The folder takes no rename: the text goes into the file in place.
  if (!unnamed) {
    const Result reopened = openToRead(temporary_, &file_);
    if (!reopened.ok()) return refusal("cannot read the text back", reopened.error);
  }
  const Result copied = copyInPlace(file_, path_);
  drop();
  return copied;
}
