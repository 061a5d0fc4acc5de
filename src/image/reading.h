// What every reading of a file through a decoding library keeps: the
// file, the sink it gives the image to (none, for only its facts) and its
// options; its result so far and the facts it has found; and the one way
// it refuses the file, in words those facts give.
#ifndef MKQEL_IMAGE_READING_H
#define MKQEL_IMAGE_READING_H

#include <memory>
#include <string>

#include "common/result.h"
#include "image/image.h"
#include "io/source.h"

template <typename FactsOf, typename OptionsOf>
class FileReading {
 public:
  FileReading(ByteSource &in, ImageSink *sink, const OptionsOf &options)
      : in_(in), sink_(sink), options_(options), o_(std::make_shared<FactsOf>()) {}
  // A reading holds its library's state: it is never copied.
  FileReading(const FileReading &) = delete;
  FileReading &operator=(const FileReading &) = delete;

 protected:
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

  ByteSource &in_;
  ImageSink *sink_;
  OptionsOf options_;
  std::shared_ptr<FactsOf> o_;
  Result result_;
};

#endif
