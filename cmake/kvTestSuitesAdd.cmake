# Run by CTest before the tests: writes one add_test per suite of a GoogleTest
# executable into a CTest script.
function(kv_write_suite_tests exe out workDir properties)
  execute_process(COMMAND "${exe}" --gtest_list_tests
                  WORKING_DIRECTORY "${workDir}"
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 120)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${exe} failed (${status}):\n${listing}\n${errors}")
  endif()
  # The parameter comments may hold anything, list separators too.
  string(REGEX REPLACE "#[^\n]*" "" listing "${listing}")
  string(REPLACE ";" "" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ ]+)\\.[ \t]*$")
      set(suite "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^  +([^ ]+)" AND suite)
      # A suite is added once it has a test the offscreen run takes: the
      # filter below leaves out every full name (suite.test) that holds
      # "Screenshot", so the same name decides here.
      list(FIND suites "${suite}" known)
      if(NOT "${suite}.${CMAKE_MATCH_1}" MATCHES "Screenshot" AND known EQUAL -1)
        list(APPEND suites "${suite}")
      endif()
    endif()
  endforeach()
  set(script "")
  foreach(suite IN LISTS suites)
    string(APPEND script
           "add_test([==[${suite}]==] \"${exe}\" [==[--gtest_filter=${suite}.*-*Screenshot*]==])\n"
           "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY \"${workDir}\" ${properties})\n")
  endforeach()
  file(WRITE "${out}" "${script}")
endfunction()
