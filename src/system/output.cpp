// The output rule, step by step, on the platform's calls.
#include "system/output.h"

#include <cerrno>

namespace {

// `what` for a person, with the system's reason when there is one.
bool fail(const std::string &what, int code, Error *err) {
  err->code = 0;
  err->what = code != 0 ? what + ": " + std::strerror(code) : what;
  return false;
}

// A rename that the system does not allow here, where writing the file in
// place may still work.
bool renameRefused(int error) {
  return error == EACCES || error == EPERM || error == EBUSY || error == EXDEV || error == EROFS ||
         error == ETXTBSY || error == EINVAL;
}

// Closes `file`; false, with the reason, when what it held could not all
// be written.
bool closeWritten(FILE *file, bool keepOpen, Error *err) {
  if (ferror(file) != 0) {
    if (!keepOpen) fclose(file);
    return fail("cannot write", EIO, err);
  }
  if (fflush(file) != 0) {
    const int error = errno;
    if (!keepOpen) fclose(file);
    return fail("cannot write", error, err);
  }
  if (!keepOpen && fclose(file) != 0) return fail("cannot write", errno, err);
  return true;
}

}  // namespace

Output::~Output() { drop(); }

void Output::drop() {
  if (file_ != nullptr && file_ != stdout) fclose(file_);
  file_ = nullptr;
  if (!temporary_.empty()) {
    removeFile(temporary_);
    removeOnInterrupt(nullptr);
    temporary_.clear();
  }
  way_ = Way::None;
}

bool Output::open(const std::string &path, bool binary, Error *err) {
  if (path == "-") {
    way_ = Way::Straight;
    file_ = standardOutput(binary);
    target_ = path;
    return true;
  }
  target_ = followLinks(path);
  Error looked;
  const PathKind kind = kindOf(target_, &looked);
  switch (kind) {
    case PathKind::Missing:
    case PathKind::Regular:
      break;
    case PathKind::Device:
    case PathKind::Fifo:
    case PathKind::Socket:
      // Written straight: nothing to replace, and nothing to leave behind.
      file_ = openStraight(target_, kind, binary, &looked);
      if (!file_) return fail("cannot open", looked.code, err);
      way_ = Way::Straight;
      return true;
    case PathKind::Directory:
      return fail("is a folder; name a file", 0, err);
    case PathKind::BlockDevice:
      return fail("is a block device; name a file", 0, err);
    case PathKind::NotADirectory:
    case PathKind::Unknown:
      return fail("cannot create", looked.code != 0 ? looked.code : ENOENT, err);
  }
  const bool exists = kind == PathKind::Regular;
  if (exists && !mayWrite(target_)) return fail("is read-only", 0, err);
  // Beside the file, so that a rename puts it in place; else in the
  // system's folder for temporary files, to be copied in.
  // No signal ends the process between making the file and setting it to
  // be removed.
  const std::string folder = folderOf(target_);
  Error beside;
  Error elsewhere;
  holdSignals(true);
  if (createTemporary(&folder, binary, &file_, &temporary_, &beside)) {
    way_ = Way::Replace;
  } else if (exists && createTemporary(nullptr, binary, &file_, &temporary_, &elsewhere)) {
    way_ = Way::CopyInPlace;
  }
  if (way_ != Way::None) removeOnInterrupt(temporary_.c_str());
  holdSignals(false);
  if (way_ == Way::None) return fail("cannot create", beside.code, err);
  return true;
}

bool Output::commit(Error *err) {
  if (way_ == Way::Straight) {
    const bool written = closeWritten(file_, file_ == stdout, err);
    file_ = nullptr;
    way_ = Way::None;
    return written;
  }
  takePermissions(file_, target_);
  if (way_ == Way::CopyInPlace) {
    if (ferror(file_) != 0 || fflush(file_) != 0) return fail("cannot write", errno, err);
    if (!copyInto(file_, target_, err)) {
      return fail("cannot write: " + err->reason() + "; it may now be incomplete", 0, err);
    }
    drop();
    return true;
  }
  const bool closed = closeWritten(file_, false, err);
  file_ = nullptr;
  if (!closed) return false;
  Error renamed;
  if (replaceFile(temporary_.c_str(), target_.c_str(), &renamed)) {
    removeOnInterrupt(nullptr);
    temporary_.clear();
    way_ = Way::None;
    return true;
  }
  Error looked;
  if (!renameRefused(renamed.code) || kindOf(target_, &looked) != PathKind::Regular) {
    return fail("cannot replace it", renamed.code, err);
  }
  // The folder takes no rename: the text goes into the file in place.
  FILE *text = openToRead(temporary_);
  if (!text) return fail("cannot read the text back", errno, err);
  const bool copied = copyInto(text, target_, err);
  fclose(text);
  if (!copied) return fail("cannot write: " + err->reason() + "; it may now be incomplete", 0, err);
  drop();
  return true;
}
