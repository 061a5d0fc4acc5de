# Sets MKQEL_WINE_RUNNER to the command that runs a Windows program here
# under wine, or to nothing when wine is not installed.
#
# wine's own notes on what it does not implement would land in the
# standard error that the tests check, hence WINEDEBUG=-all. With the
# address space laid out at random, about one wine start in 6,000 fails
# before the program runs (status 1, no message); under setarch -R, for
# wine and every process it starts, none in 60,000 did. setarch is used
# only where a trial run shows the system lets it (a container's seccomp
# filter may refuse it).
find_program(MKQEL_WINE NAMES wine64 wine)
find_program(MKQEL_SETARCH setarch)
set(MKQEL_WINE_RUNNER "")
if(MKQEL_WINE)
  set(MKQEL_WINE_RUNNER env WINEDEBUG=-all ${MKQEL_WINE})
  if(MKQEL_SETARCH)
    execute_process(COMMAND ${MKQEL_SETARCH} -R true RESULT_VARIABLE mkqel_fixed_layout
      OUTPUT_QUIET ERROR_QUIET)
    if(mkqel_fixed_layout EQUAL 0)
      set(MKQEL_WINE_RUNNER env WINEDEBUG=-all ${MKQEL_SETARCH} -R ${MKQEL_WINE})
    endif()
  endif()
endif()
