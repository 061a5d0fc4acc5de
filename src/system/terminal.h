// The terminal: whether a stream is one, its size, and UTF-8 on it.
#ifndef MKQEL_SYSTEM_TERMINAL_H
#define MKQEL_SYSTEM_TERMINAL_H

#include <cstdio>

// Whether `file` is a terminal.
bool isTerminal(FILE *file);
// The size of the terminal (or console window) `file` writes to, in
// character cells; false where it is none, or says no size.
bool terminalSize(FILE *file, unsigned *columns, unsigned *rows);
// Makes a terminal that `file` writes to show UTF-8.
void useUtf8(FILE *file);

#endif
