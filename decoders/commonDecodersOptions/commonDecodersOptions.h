#pragma once
// The options every decoder type has, whatever the sonde: whether and which
// regional data go into the telegrams, and the three coefficients of the
// radiation-correction formula. One set per decoder type, declared in the
// application configuration on the page "Decoders/" + the type's title, with
// keys under the type id; the session copies the values into its telemetry
// data at the start of an ascent.
#include "utilities/trString.h"

#include <string>

namespace kvApp {
class kvApplication;
}
namespace kvOptions {
class optionsInterface;
}

namespace zmDecoders {

class commonDecodersOptions {
public:
    static constexpr const char* ownerClass = "zmDecoders::commonDecodersOptions";

    // Declares the five options; a default only fills a value missing in the
    // application options, so stored values survive.
    commonDecodersOptions(kvApp::kvApplication& app, std::string uid, dt::trString title, double k1,
                          double k2, double k3);
    // Removes the declarations (not the values), unless the application shuts down.
    ~commonDecodersOptions();
    commonDecodersOptions(const commonDecodersOptions&) = delete;
    commonDecodersOptions& operator=(const commonDecodersOptions&) = delete;

    const std::string& uid() const { return uid_; }
    const dt::trString& title() const { return title_; }

    // "consts.regional.use", "consts.regional.data", "rcorr.k1", "rcorr.k2"
    // and "rcorr.k3" from the application options into the interface.
    void storeOptionsCopyInInterface(kvOptions::optionsInterface& target);

private:
    kvApp::kvApplication& app_;
    const std::string uid_;
    const dt::trString title_;
};

} // namespace zmDecoders
