// libpng's errors and warnings in qeltool's words: why a reading stopped,
// and what it passed over.
#ifndef MKQEL_PNG_MESSAGES_H
#define MKQEL_PNG_MESSAGES_H

#include <string>

// Why libpng stopped, from its error `message` and its first warning
// (`warning`, "" for none), which names what is wrong in IHDR where later
// messages follow from it; `cut` when the input ended first.
std::string pngStopReason(const char *message, const char *warning, bool cut);

// What libpng's `warning` says it passed over (it changes nothing).
std::string pngPassedOver(const char *warning);

#endif
