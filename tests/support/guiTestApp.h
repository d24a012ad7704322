#pragma once
// What the GUI test main (guiTestMain.cpp) sets up for every GUI test: the
// Qt application, started the way the program starts its GUI, and the
// application object it was started with (language "en", in a working folder
// of its own).
namespace kvApp {
class kvApplication;
}

namespace kvTest {

kvApp::kvApplication& guiApplication();

} // namespace kvTest
