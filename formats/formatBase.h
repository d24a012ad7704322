#pragma once
// The frame of every file and message format: the static descriptor of a
// format class and the base class whose virtual operations each format
// overrides, with the common paths that write a format to a stream or a file
// (recoding text formats on their way out) and read one from a file.
//
// A format object keeps nothing between operations that its callers rely on:
// the formats registry makes a fresh one for each save or load, and the caller
// describes the operation in an fmtIOContext_t (fmtIOContext.h).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

namespace enc {
class encoding_t;
}
namespace kvApp {
struct sessionOptionsTarget;
}
namespace kvOptions {
class kvOptDescriptors;
class kvOptionDescriptor;
class optionsInterface;
} // namespace kvOptions
namespace meteoSession {
class tableLock;
}

namespace formats {

// Text messages end their lines as the stations they go to expect.
inline constexpr const char* lineEnd = "\r\n";

class formatBase;
class fmtIOContext_t;
struct fmtPrepareSaveContext;

// What the registry, the archive and the GUI know of a format class. Each class
// builds its own once, on first request, and keeps it until the program ends.
struct fmtBasicInfo_t {
    using factory_t = std::function<std::unique_ptr<formatBase>()>;

    std::string id;        // registry key, configuration key part and export list entry ("zoro")
    std::string name;      // display name
    std::string className; // qualified class name, also the context of the format's captions
    std::string extension; // file name extension without the point, compared without regard to case
    std::string description;
    bool canSave = false;
    bool canLoad = false;
    int32_t textFormat = 1; // 1: text, recoded by the caller's coder; 0: binary, written as produced
    factory_t factory;      // may be empty
    bool exportViaArchiver = false;     // an interactive export runs as a background archiving run
    bool descriptionsSupported = false; // the writer can embed group descriptions for the telegram view
};

class formatBase {
public:
    virtual ~formatBase() = default;

    // The writer: the format's bytes, UTF-8 for text formats. Base: no writer.
    virtual bool saveToStreamDefault(std::iostream& out, fmtIOContext_t& context);
    // Runs the writer; a text format with a coder is written to memory first
    // and recoded, so a failing writer leaves the stream untouched.
    virtual bool saveToStream(std::iostream& out, fmtIOContext_t& context, const enc::encoding_t* coder);
    // The reader. Base: no reader.
    virtual bool loadFromStream(std::iostream& in, fmtIOContext_t& context);
    // Not 0: the caller runs prepareSave before the save.
    virtual int32_t prepareSaveMode();
    virtual bool prepareSave(fmtIOContext_t& context, fmtPrepareSaveContext& prepare);
    // The configuration's option declarations over its options view; empty when the format has none.
    virtual std::shared_ptr<kvOptions::kvOptDescriptors>
    makeConfigDescriptors(const std::shared_ptr<kvOptions::optionsInterface>& options);
    virtual bool checkConfiguration(const std::shared_ptr<kvOptions::optionsInterface>& options);
    virtual const fmtBasicInfo_t& getBasicInfo() const;
    // Declares the format's options of a meteo session.
    virtual void registerDefaultConfigs(const kvApp::sessionOptionsTarget& target);

    // Writes a new file beside the target, makes it durable and renames it
    // over the target only when the writer succeeded: a failed save leaves an
    // existing file as it was and no new one. The context's error is the
    // writer's; a file that cannot be made sets none.
    bool saveToFile(const std::string& path, fmtIOContext_t& context, const enc::encoding_t* coder);
    // Removes the new files that saves of this target left beside it when the
    // process making them was stopped before their rename; those a thread of
    // this process may still be writing stay. The number removed.
    static size_t removeLeftoverSaves(const std::string& path);
    // False when the file cannot be opened, unless the context asks to load
    // without a file (the reader then gets a failed stream).
    bool loadFromFile(const std::string& path, fmtIOContext_t& context);

    // All texts empty, nothing supported, text format, no factory: what a lookup
    // that finds nothing returns.
    static const fmtBasicInfo_t& staticBasicInfo();

protected:
    // A configuration's descriptor set over its options view, owned by that
    // view, with the two options every configuration has ("name" and
    // "exportable", order 0) on the page and group given; empty without options.
    static std::shared_ptr<kvOptions::kvOptDescriptors>
    newConfigDescriptors(const std::shared_ptr<kvOptions::optionsInterface>& options, const std::string& page,
                         const std::string& group, const std::string& ownerClass, bool exportable = true);
    // A reader in the session's own flow (I/O mode not 0) tells the context's
    // sounding source how the load ended: held is the caller's writer token
    // of the session's own table, or noLockHeld when it loaded another table
    // and holds no lock. Nothing without a source.
    static void reportLoadToSession(const fmtIOContext_t& context, bool loaded, const meteoSession::tableLock* held);
    // One option of a meteo session that the format declares: on its page,
    // owned by the session (key prefix its uid), its editor disabled while the
    // page is restricted; fill sets key, type, group, order, caption, default
    // and choices before it is committed. Nothing happens without a
    // configuration tree.
    static void declareSessionOption(const kvApp::sessionOptionsTarget& target,
                                     const std::string& page, const std::string& ownerClass,
                                     const std::function<void(kvOptions::kvOptionDescriptor&)>& fill);
};

} // namespace formats
