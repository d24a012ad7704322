# What every test process starts with where the caller's environment does not
# say otherwise, so that a plain `ctest` runs each entry as scripts/test.sh
# does. CTest reads this file itself (a test include file): what it sets is
# CTest's own environment, which every test and every program a test starts
# inherits, the test lists read from the executables included.

function(kv_default_environment name value)
  if(NOT DEFINED ENV{${name}})
    set(ENV{${name}} "${value}")
  endif()
endfunction()

# Entries that need a display say so; the others get the platform without one.
kv_default_environment(QT_QPA_PLATFORM offscreen)
kv_default_environment(ASAN_OPTIONS "detect_leaks=1:abort_on_error=0:halt_on_error=1:strict_string_checks=1")
kv_default_environment(UBSAN_OPTIONS "print_stacktrace=1:halt_on_error=1")
# System libraries leak what the program cannot free (tests/lsan.supp).
kv_default_environment(LSAN_OPTIONS "suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp:print_suppressions=0")
