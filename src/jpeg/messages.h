// libjpeg's errors and warnings in qeltool's words.
#ifndef MKQEL_JPEG_MESSAGES_H
#define MKQEL_JPEG_MESSAGES_H

#include <string>

// Why libjpeg stopped: its message code `code` and its text `message`,
// an error or a warning of damaged data.
std::string jpegStopReason(int code, const char *message);

// Whether libjpeg's warning `code` is of what changes nothing: it is then
// passed over, in these words.
bool jpegWarningPassedOver(int code);
std::string jpegPassedOver(int code, const char *message);

#endif
