// What a bitmap is, for a person, and what each command makes of it.
#ifndef MKQEL_EXPLAIN_H
#define MKQEL_EXPLAIN_H

#include <cstddef>
#include <cstdio>
#include <string>

struct Explanation {
  std::string text;   // lines for a person, each ended by '\n'
  bool converts;      // whether the strict conversion converts the bitmap
};

// Describes the bitmap read from `in` (a regular file, opened "rb": it is
// read twice), called `file` in the text: its size, its header, its pixels
// and where they lie, its largest pixel index, what mkqel writes or why it
// refuses or cuts it short, and what the strict conversion says of it.
Explanation explain(FILE *in, const std::string &file);
// The same for the `size` bytes at `data`: an input that was no regular
// file, read whole.
Explanation explain(const unsigned char *data, size_t size, const std::string &file);

#endif
