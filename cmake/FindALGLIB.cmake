# ALGLIB ships no pkg-config file: find the Debian library by hand.
find_path(ALGLIB_INCLUDE_DIRS NAMES libalglib/interpolation.h)
find_library(ALGLIB_LIB NAMES alglib)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(ALGLIB DEFAULT_MSG ALGLIB_LIB ALGLIB_INCLUDE_DIRS)
mark_as_advanced(ALGLIB_INCLUDE_DIRS ALGLIB_LIB)
