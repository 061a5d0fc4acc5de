// libwebp's and libwebpdemux's calls that the WebP room makes, through a
// table for each library filled the first time a WebP is read
// (system/library.h): a qeltool that reads no WebP loads neither.
#ifndef MKQEL_WEBP_LIBRARY_H
#define MKQEL_WEBP_LIBRARY_H

#include <webp/decode.h>
#include <webp/demux.h>

#include <string>

#include "system/library.h"

// The calls the headers make inline (WebPGetFeatures(), WebPDemux(), ...)
// are their ...Internal() calls with the headers' version: the tables
// hold those, and the functions below make them as the headers do.
#define MKQEL_LIBWEBP_CALLS(X) \
  X(WebPGetFeaturesInternal) X(WebPInitDecoderConfigInternal) X(WebPDecode) X(WebPFreeDecBuffer)
#define MKQEL_LIBWEBPDEMUX_CALLS(X)                                                                       \
  X(WebPDemuxInternal) X(WebPDemuxDelete) X(WebPDemuxGetI) X(WebPDemuxGetFrame) X(WebPDemuxNextFrame)    \
  X(WebPDemuxReleaseIterator) X(WebPAnimDecoderOptionsInitInternal) X(WebPAnimDecoderNewInternal)       \
  X(WebPAnimDecoderGetNext) X(WebPAnimDecoderDelete)

struct Libwebp {
  MKQEL_LIBWEBP_CALLS(MKQEL_LIBRARY_POINTER)
  std::string failure;  // why libwebp could not be loaded
};

struct Libwebpdemux {
  MKQEL_LIBWEBPDEMUX_CALLS(MKQEL_LIBRARY_POINTER)
  std::string failure;  // why libwebpdemux could not be loaded
};

// Each library's table, filled on its first call.
const Libwebp &libwebp();
const Libwebpdemux &libwebpdemux();

// Why the WebP room reads nothing, both libraries loaded first: empty
// where both are.
inline const std::string &webpLoadFailure() {
  return !libwebp().failure.empty() ? libwebp().failure : libwebpdemux().failure;
}

inline VP8StatusCode webpGetFeatures(const uint8_t *data, size_t size, WebPBitstreamFeatures *features) {
  return libwebp().WebPGetFeaturesInternal(data, size, features, WEBP_DECODER_ABI_VERSION);
}
inline int webpInitDecoderConfig(WebPDecoderConfig *config) {
  return libwebp().WebPInitDecoderConfigInternal(config, WEBP_DECODER_ABI_VERSION);
}
inline WebPDemuxer *webpDemux(const WebPData *data) {
  return libwebpdemux().WebPDemuxInternal(data, 0, nullptr, WEBP_DEMUX_ABI_VERSION);
}
inline int webpAnimDecoderOptionsInit(WebPAnimDecoderOptions *options) {
  return libwebpdemux().WebPAnimDecoderOptionsInitInternal(options, WEBP_DEMUX_ABI_VERSION);
}
inline WebPAnimDecoder *webpAnimDecoderNew(const WebPData *data, const WebPAnimDecoderOptions *options) {
  return libwebpdemux().WebPAnimDecoderNewInternal(data, options, WEBP_DEMUX_ABI_VERSION);
}

#endif
