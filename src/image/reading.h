// What every reading of a file through a decoding library keeps: its
// result so far and the facts it has found, and the one way it refuses
// the file, in words those facts give.
#ifndef MKQEL_IMAGE_READING_H
#define MKQEL_IMAGE_READING_H

#include <memory>
#include <string>

#include "common/result.h"

template <typename FactsOf>
class FileReading {
 protected:
  FileReading() : o_(std::make_shared<FactsOf>()) {}

  // Refuses the file for `reason` (with `code`, where it has one); false,
  // so that the reading stops there.
  bool refuse(const std::string &reason) {
    result_.kind = Result::Kind::Refused;
    o_->reason = reason;
    return false;
  }
  bool refuse(const std::string &reason, Result::Code code) {
    result_.code = code;
    return refuse(reason);
  }

  std::shared_ptr<FactsOf> o_;
  Result result_;
};

#endif
