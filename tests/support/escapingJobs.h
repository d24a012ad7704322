#pragma once
// Shell text for commands whose jobs leave the command's process group and
// session, as `timeout` (a group of its own) and `setsid` (a session of its
// own) take them, for the tests that check that nothing a command starts is
// left.
#include <string>

namespace kvTest {

// `timeout 900 sleep <seconds>` and `setsid sleep <seconds>` in the
// background; the text goes on once both have left the shell's group (timeout
// leads a group of its own, setsid has run sleep in its new session), so that
// nothing ends them with the group. seconds marks both in their command lines
// ("622.4711").
inline std::string escapingJobs(const std::string& seconds) {
    return "timeout 900 sleep " + seconds + " & t=$!; setsid sleep " + seconds +
           " & s=$!; until read n < /proc/$s/comm && [ \"$n\" = sleep ] && read l < /proc/$t/stat && "
           "set -- $l && [ \"$5\" = \"$t\" ]; do :; done";
}

// A sleep of "6" followed by tail seconds, a text that stands in its own
// command line only, not in the shell's: it shows that the shell has come
// this far.
inline std::string markedSleep(const std::string& tail) {
    return "r=" + tail + "; sleep 6$r";
}

} // namespace kvTest
