# One CTest test per GoogleTest suite: each suite runs in a process of its own,
# its tests one after the other in it. A sanitized test executable costs about
# a second of processor time to start, which paid once per test case was most
# of the suite's run time on a small machine.
#
# kv_discover_test_suites(<target> [PROPERTIES <name> <value>...])
#   Lists the executable's suites when CTest starts (as GoogleTest's PRE_TEST
#   discovery does) and adds the test <suite> running --gtest_filter=<suite>.*
#   with the given properties. Tests whose name holds "Screenshot" are left to
#   the runs on a virtual display. The tests are listed again when the
#   executable, the script or the properties (this file's output) change.
set(KV_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/kvTestSuitesAdd.cmake)

function(kv_discover_test_suites target)
  cmake_parse_arguments(arg "" "" "PROPERTIES" ${ARGN})
  set(properties "")
  foreach(p IN LISTS arg_PROPERTIES)
    string(APPEND properties " [==[${p}]==]")
  endforeach()
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
  set(tests ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(exe "$<TARGET_FILE:${target}>")
  file(GENERATE OUTPUT ${include} CONTENT
"if(EXISTS \"${exe}\")
  if(NOT EXISTS \"${tests}\" OR \"${exe}\" IS_NEWER_THAN \"${tests}\" OR
     \"${KV_TEST_SUITES_SCRIPT}\" IS_NEWER_THAN \"${tests}\" OR \"${include}\" IS_NEWER_THAN \"${tests}\")
    include(\"${KV_TEST_SUITES_SCRIPT}\")
    kv_write_suite_tests(\"${exe}\" \"${tests}\" \"${CMAKE_CURRENT_BINARY_DIR}\" \"${properties}\")
  endif()
  include(\"${tests}\")
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()
