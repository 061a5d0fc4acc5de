// The system layer: what differs between the systems mkqel runs on, behind
// plain functions, one header for each concern, gathered here. Each
// concern has a file for POSIX systems (NAME-posix.cpp) and one for
// Windows (NAME-win32.cpp), and the build compiles those for the system it
// builds for.
#ifndef MKQEL_SYSTEM_SYSTEM_H
#define MKQEL_SYSTEM_SYSTEM_H

#include "system/files.h"
#include "system/paths.h"
#include "system/signals.h"
#include "system/terminal.h"
#include "system/threads.h"

#endif
