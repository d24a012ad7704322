# cmake -DTS_FILE=<catalogue> -P keepRuntimeTexts.cmake
# Texts that only the running program holds (option descriptors, tables filled
# at run time, groups named at run time) are in no source lupdate reads, so it
# marks their translations vanished, and lrelease would leave them out. They
# stay: the translation check's walk of the running program finds every text
# that has no finished translation, so keeping a text nothing shows any more
# costs only a line here.
file(READ ${TS_FILE} catalogue)
string(REPLACE "<translation type=\"vanished\">" "<translation>" catalogue "${catalogue}")
file(WRITE ${TS_FILE} "${catalogue}")
