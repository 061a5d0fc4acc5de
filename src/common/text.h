// Text for people: printf into a string, for the reasons and messages the
// library puts together.
#ifndef MKQEL_COMMON_TEXT_H
#define MKQEL_COMMON_TEXT_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Marks a function that takes printf's format and arguments at `fmt`
// and `args`, so that the compiler checks each call.
#if defined(__GNUC__)
#define MKQEL_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define MKQEL_PRINTF(fmt, args)
// `text` with each of `fields`' names (such as "{read}") made its value.
// A line that a value takes past `width` columns is laid out again with
// the rest of its paragraph (the lines after it of the same indent), as
// many words to a line as fit; every other line is kept as it is.
std::string filledIn(const std::string &text, const std::vector<std::pair<std::string, std::string>> &fields,
                     size_t width);

#endif

// The text printf writes for `fmt` and its arguments (up to 319 bytes):
// for messages, never for a text whose length a user's input sets.
std::string formatted(const char *fmt, ...) MKQEL_PRINTF(1, 2);

// `text` with its control characters shown as escapes ("\x1b"), so that a
// name, a path or bytes quoted from a file cannot move the cursor, change
// colours or set a title when a message, a caption or an explanation
// reaches a terminal: C0 controls and DEL, and C1 controls, as single
// bytes or encoded in UTF-8 (U+0080 to U+009F), and the bidirectional
// controls (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069),
// each byte of their UTF-8 escaped. Any other text, UTF-8 included, is
// kept as it is.
std::string escapedControls(const std::string &text);

// "1 byte", "2 bytes": `n` and the word that goes with it.
std::string counted(uint64_t n, const char *one, const char *many);

// What a qeltool built without a library says of what needs it, as a
// literal: "this qeltool was built without PNG support: build it where
// libpng is installed (Debian: libpng-dev)".
#define MKQEL_BUILT_WITHOUT(what, library, package) \
  "this qeltool was built without " what ": build it where " library " is installed (Debian: " package ")"

// The first line of an explanation of a file: "FILE: 2 bytes", its name
// escaped.
std::string fileLine(const std::string &file, uint64_t bytes);

// `text` with each of `fields`' names (such as "{read}") made its value.
// A line that a value takes past `width` columns is laid out again with
// the rest of its paragraph (the lines after it of the same indent), as
// many words to a line as fit; every other line is kept as it is.
std::string filledIn(const std::string &text, const std::vector<std::pair<std::string, std::string>> &fields,
                     size_t width);

#endif
