#pragma once
// The services one save or load of a format reads, handed to its I/O context
// by whoever runs it: the application hands its own (kvApplication::formatIO),
// a test or a tool what it has. A null member means the operation does
// without: no configuration, texts left untranslated, no archived flights.
#include <cstddef>
#include <functional>
#include <memory>

namespace cache {
class controller;
}
namespace egm2008 {
class correctorInterpolator;
}
namespace kvOptions {
class optionsApplication;
}

namespace kvApp {

class archiveServices;
class decodersRegistryInterface;
class scriptBackstop;
class scriptLibraryServices;
class textMacroApp;

// The memory one script state may take unless the station's option says otherwise.
constexpr size_t defaultScriptMemoryLimitMb = 256;
// What one script run may write to files unless the station's option says otherwise.
constexpr size_t defaultScriptOutputLimitMb = 1024;
// What one script run's lines may put into the log unless the station's option says otherwise.
constexpr size_t defaultScriptLogOutputLimitMb = 1;

struct formatIOServices {
    // The application options: the format configurations ("fmtc."), the
    // national tables' time zone, the save preparation's exclusions, and the
    // holders a reader fills with a sounding's attributes.
    kvOptions::optionsApplication* options = nullptr;
    // Translation into the language of the interface and the text macros of
    // file name templates.
    textMacroApp* textMacros = nullptr;
    // The decoder types' sonde codes.
    const decodersRegistryInterface* decoders = nullptr;
    // The archived flights.
    archiveServices* archive = nullptr;
    // The data cache of the stations' tables.
    cache::controller* dataCache = nullptr;
    // The geoid a sounding source has none of.
    std::shared_ptr<egm2008::correctorInterpolator> geoid;
    // What a scripted format's run asks: whether the program shuts down
    // (empty: never) and the library modules a script requires.
    std::function<bool()> isShuttingDown;
    scriptLibraryServices* scriptLibrary = nullptr;
    // The ceiling of a scripted format's script state.
    size_t scriptMemoryLimitBytes = defaultScriptMemoryLimitMb << 20;
    // What a scripted format's run's lines may put into the log.
    size_t scriptLogOutputLimitBytes = defaultScriptLogOutputLimitMb << 20;
    // What a scripted format's run may write to a file.
    size_t scriptOutputLimitBytes = defaultScriptOutputLimitMb << 20;
    // What the program does with a scripted format's run stuck in one call,
    // and the marks of the scripts it set aside; null: nothing.
    scriptBackstop* backstop = nullptr;
};

} // namespace kvApp
