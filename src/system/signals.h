// The signals that end a process, and the temporary files they remove
// first: marks that any thread may set and drop, read by the handler
// without a lock.
#ifndef MKQEL_SYSTEM_SIGNALS_H
#define MKQEL_SYSTEM_SIGNALS_H

#include <string>

#include "common/result.h"

// Sets what ends the process with files of its own left behind, once, on
// the first call: an interrupt, a termination or another signal that ends
// a process removes every file marked by removeOnInterrupt() first (on
// Windows, a console's Ctrl+C or closing), and a file-size limit makes a
// write fail (EFBIG) instead of ending the process.
void watchEndingSignals();
// Marks `path` to be removed by those signals until keepOnInterrupt(), and
// sets `mark` to the mark (watching the signals, as watchEndingSignals()
// does). A failure where none is made: a path too long for a mark, or the
// fixed table of marks full. Any thread may mark and keep; the handler
// reads the table without a lock.
Result removeOnInterrupt(const std::string &path, int *mark);
// Drops the mark `mark` (a negative one: none), once its file is in place
// or gone.
void keepOnInterrupt(int mark);
// Holds those signals back in the calling thread while a temporary file is
// made and marked, so that none can end the process between the two, and
// a signal that ends it on another thread waits until the file is marked;
// then lets them through as before. Holds may nest.
void holdSignals(bool hold);
// As holdSignals(), around a file written in place: a signal that comes
// on any thread meanwhile waits, with no bound, until the copy is whole
// (and a copy begins on no thread once a signal is ending the process).
void holdSignalsUntilWhole(bool hold);

#endif
