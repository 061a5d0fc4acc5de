// The terminal on POSIX systems: isatty and the window size the terminal
// reports; every terminal takes UTF-8 as it is.
#include <sys/ioctl.h>
#include <unistd.h>

#include "system/terminal.h"

bool isTerminal(FILE *file) { return isatty(fileno(file)) != 0; }

bool terminalSize(FILE *file, unsigned *columns, unsigned *rows) {
  struct winsize size {};
  if (ioctl(fileno(file), TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
  *columns = size.ws_col;
  *rows = size.ws_row;
  return true;
}

void useUtf8(FILE *) {}
