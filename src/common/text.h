// Text for people: printf into a string, for the reasons and messages the
// library puts together.
#ifndef MKQEL_COMMON_TEXT_H
#define MKQEL_COMMON_TEXT_H

#include <cstdint>
#include <string>

// Marks a function that takes printf's format and arguments at `fmt`
// and `args`, so that the compiler checks each call.
#if defined(__GNUC__)
#define MKQEL_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define MKQEL_PRINTF(fmt, args)
#endif

// The text printf writes for `fmt` and its arguments (up to 319 bytes):
// for messages, never for a text whose length a user's input sets.
std::string formatted(const char *fmt, ...) MKQEL_PRINTF(1, 2);

// "1 byte", "2 bytes": `n` and the word that goes with it.
std::string counted(uint64_t n, const char *one, const char *many);

#endif
