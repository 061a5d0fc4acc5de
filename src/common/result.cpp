// Results put in words.
#include "common/result.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// Builds the results of failed steps and puts them in words on demand. Several of the makers build
// a neighbouring kind first and then change it, so a change to refused() or readFailed() reaches
// the others too. describe() goes from the most specific words to the least: the facts', then
// `what`, then the kind's own. An error of 0 is told as EIO, so that a failure never reads as a
// success.
std::string reasonOf(int error) { return std::strerror(error != 0 ? error : EIO); }

}  // namespace

std::string Result::describe() const {
  if (kind == Kind::Done) return "";
  if (facts && (kind == Kind::Refused || kind == Kind::Truncated)) return facts->describe(*this);
  if (!what.empty()) return error != 0 ? what + ": " + reasonOf(error) : what;
  switch (kind) {
    case Kind::ReadFailed:
      return "cannot read: " + reasonOf(error);
    case Kind::WriteFailed:
      return "cannot write: " + reasonOf(error);
    case Kind::OutOfMemory:
      return bytes != 0 ? "out of memory (" + std::to_string(bytes) + " bytes)" : "out of memory";
    default:
      // Refused and Truncated come here only without facts, and so read "refused"; the other kinds
      // may still have some.
      return facts ? facts->describe(*this) : "refused";
  }
}

Result Result::unsupported(std::string what, About about) {
  Result r = refused(std::move(what), about);
  r.kind = Kind::Unsupported;
  return r;
}

Result Result::refused(std::string what, About about, size_t line) {
  Result r;
  r.kind = Kind::Refused;
  r.about = about;
  r.line = line;
  r.what = std::move(what);
  return r;
}

Result Result::misused(std::string what, About about) {
  Result r = refused(std::move(what), about);
  r.kind = Kind::Misused;
  return r;
}

Result Result::readFailed(int error, About about) {
  Result r;
  r.kind = Kind::ReadFailed;
  r.about = about;
  r.error = error != 0 ? error : EIO;
  return r;
}

Result Result::writeFailed(int error, About about) {
  Result r = readFailed(error, about);
  r.kind = Kind::WriteFailed;
  return r;
}

Result Result::failed(const char *doing, int error, About about) {
  Result r = readFailed(error, about);
  // A failure about the request counts as a read failure.
  r.kind = about == About::Output ? Kind::WriteFailed : Kind::ReadFailed;
  r.what = doing;
  return r;
}

Result Result::outOfMemory(uint64_t bytes, About about) {
  Result r;
  r.kind = Kind::OutOfMemory;
  r.about = about;
  r.bytes = bytes;
  return r;
}
