// What the POSIX files of the system layer share of the signals: the set
// of those that end a process, which the threads hold back.
#ifndef MKQEL_SYSTEM_SIGNALS_POSIX_H
#define MKQEL_SYSTEM_SIGNALS_POSIX_H

#include <signal.h>

// Every signal that ends a process and can be caught.
sigset_t endingSignals();

#endif
