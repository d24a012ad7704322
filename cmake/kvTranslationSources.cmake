# What lupdate reads for the translation catalogues, shared by the `lupdate`
# target and the translation check so both see the same texts:
#   KV_LUPDATE_FOLDERS  every top-level folder the program is built from (not
#                       the tests, benchmarks, fuzz targets, docs, scripts,
#                       CMake modules or build folders);
#   KV_LUPDATE_MARKS    the core's marks, read as QT_TRANSLATE_NOOP.
set(KV_NOT_PROGRAM_FOLDERS tests bench fuzz docs scripts cmake)
file(GLOB kvTopEntries LIST_DIRECTORIES true CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
     ${PROJECT_SOURCE_DIR}/*)
set(KV_LUPDATE_FOLDERS)
foreach(entry ${kvTopEntries})
  if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${entry} AND NOT entry MATCHES "^(\\.|build)"
     AND NOT entry IN_LIST KV_NOT_PROGRAM_FOLDERS)
    list(APPEND KV_LUPDATE_FOLDERS ${PROJECT_SOURCE_DIR}/${entry})
  endif()
endforeach()
set(KV_LUPDATE_MARKS "QT_TRANSLATE_NOOP+=KV_TRANSLATE_NOOP,QT_TRANSLATE_NOOP+=KV_TR")
