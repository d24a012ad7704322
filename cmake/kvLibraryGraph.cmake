# Draws the library graph from CMake's own target graph: configures the
# project once more in a scratch folder with --graphviz (libraries and
# programs, no tests, no outside libraries), leaves out the links another path
# already implies (tred) and draws the rest with dot into an SVG picture.
# Writes the full list of links as text beside it (LINKS: one "a -> b" line
# per link, private and interface links marked), which docs/ keeps a copy of.
# Run with cmake -P and -DSOURCE_DIR= -DWORK_DIR= -DOUTPUT= -DLINKS= -DDOT=
# -DTRED= -DGENERATOR= -DCXX_COMPILER= -DC_COMPILER=.
foreach(var SOURCE_DIR WORK_DIR OUTPUT LINKS DOT TRED GENERATOR)
  if(NOT ${var})
    message(FATAL_ERROR "kvLibraryGraph: ${var} not given")
  endif()
endforeach()

file(MAKE_DIRECTORY "${WORK_DIR}")
file(WRITE "${WORK_DIR}/CMakeGraphVizOptions.cmake" [=[
set(GRAPHVIZ_GRAPH_NAME "kestrovin libraries")
set(GRAPHVIZ_EXTERNAL_LIBS OFF)
set(GRAPHVIZ_GENERATE_PER_TARGET OFF)
set(GRAPHVIZ_GENERATE_DEPENDERS OFF)
set(GRAPHVIZ_IGNORE_TARGETS "^test_" "_autogen$" "^kv_pch_")
]=])

# Afresh: a cache of another compiler would be dropped with the options given here.
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK_DIR}" -G "${GENERATOR}" --fresh
          -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=OFF -DKV_FUZZ=OFF -DKV_LIBRARY_GRAPH=OFF
          "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}" "-DCMAKE_C_COMPILER=${C_COMPILER}"
          "--graphviz=${WORK_DIR}/libraries.dot"
  RESULT_VARIABLE configured OUTPUT_QUIET ERROR_VARIABLE configureErrors)
if(NOT configured EQUAL 0 OR NOT EXISTS "${WORK_DIR}/libraries.dot")
  message(FATAL_ERROR "kvLibraryGraph: the graph configuration failed:\n${configureErrors}")
endif()

# Every link of the graph, the legend's left out; CMake's comment after each
# edge names both ends.
file(STRINGS "${WORK_DIR}/libraries.dot" edges REGEX "^ *\"node[0-9]+\" -> ")
set(links "")
foreach(edge IN LISTS edges)
  if(NOT edge MATCHES "// ([^ ]+) -> ([^ ]+)$")
    message(FATAL_ERROR "kvLibraryGraph: an edge without its names: ${edge}")
  endif()
  set(link "${CMAKE_MATCH_1} -> ${CMAKE_MATCH_2}")
  if(edge MATCHES "style = dotted")
    string(APPEND link " (private)")
  elseif(edge MATCHES "style = dashed")
    string(APPEND link " (interface)")
  endif()
  list(APPEND links "${link}")
endforeach()
list(REMOVE_DUPLICATES links)
list(SORT links)
list(JOIN links "\n" text)
file(WRITE "${LINKS}.part" "${text}\n")
file(RENAME "${LINKS}.part" "${LINKS}")

# tred ends with 1 when it reports a cycle; its graph is still written.
execute_process(COMMAND "${TRED}" "${WORK_DIR}/libraries.dot"
                OUTPUT_FILE "${WORK_DIR}/libraries.reduced.dot" RESULT_VARIABLE reduced
                ERROR_VARIABLE tredErrors)
if(NOT EXISTS "${WORK_DIR}/libraries.reduced.dot" OR NOT reduced MATCHES "^[01]$")
  message(FATAL_ERROR "kvLibraryGraph: tred failed: ${tredErrors}")
endif()

execute_process(COMMAND "${DOT}" -Tsvg -Grankdir=BT "-o${OUTPUT}.part" "${WORK_DIR}/libraries.reduced.dot"
                RESULT_VARIABLE drawn ERROR_VARIABLE dotErrors)
if(NOT drawn EQUAL 0)
  message(FATAL_ERROR "kvLibraryGraph: dot failed: ${dotErrors}")
endif()
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
