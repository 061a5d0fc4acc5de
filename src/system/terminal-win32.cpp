// The terminal on Windows: the console, the size of its window, and its
// code page set to UTF-8.
#include <io.h>
#include <windows.h>

#include "system/terminal.h"
#include "system/win32.h"

bool isTerminal(FILE *file) { return _isatty(_fileno(file)) != 0; }

// The console's window, not its buffer, which may be far longer.
bool terminalSize(FILE *file, unsigned *columns, unsigned *rows) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(handleOf(file), &info)) return false;
  const int across = info.srWindow.Right - info.srWindow.Left + 1;
  const int down = info.srWindow.Bottom - info.srWindow.Top + 1;
  if (across <= 0 || down <= 0) return false;
  *columns = static_cast<unsigned>(across);
  *rows = static_cast<unsigned>(down);
  return true;
}

void useUtf8(FILE *file) {
  if (isTerminal(file)) SetConsoleOutputCP(CP_UTF8);
}
