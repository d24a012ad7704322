#pragma once
// Named configurations of a format: "default" and the ones the operator adds.
// They exist only as application options:
//
//   fmtc.<F>.count        number of added configurations (missing: 0)
//   fmtc.<F>.<I>.id       id of the configuration at index I, 1..count
//   fmtc.<F>.<C>.name     display name of configuration C
//   fmtc.<F>.<C>.<key>    the format's own options, "configured" and "exportable"
//
// Index 0 is always "default". The options of a configuration carry its id,
// so reordering only swaps index keys. Each format's table option in the
// configuration tree lists its configurations through
// formatConfigurationsOptionsTableCtl.
#include "options/tableDescriptorHandler.h"
#include "utilities/translationMarks.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kvOptions {
class kvOptDescriptors;
class kvOptionDescriptor;
class optionsInterface;
} // namespace kvOptions

namespace formats {

class formatConfigurations {
public:
    static constexpr const char* trContext = "formats::formatConfigurations";
    // The id of the configuration every format has, at index 0.
    static constexpr const char* defaultId = "default";
    // What the window calls that configuration while it has no stored name.
    static constexpr const char* defaultName = KV_TRANSLATE_NOOP("formats::formatConfigurations", "default");
    // What a configuration other than the default one is called until named.
    static constexpr const char* unnamedName = "Empty name";

    // Gives the "name" option of the descriptor set of a configuration (over
    // its options view) its default. An added configuration stores "Empty
    // name"; the default configuration stores nothing, so that declaring its
    // options or opening its editor leaves it as it was, and its editor shows
    // the stored name or, without one, "default" in the operator's language,
    // as its row does.
    static void setNameDefault(kvOptions::kvOptionDescriptor& name, const kvOptions::kvOptDescriptors& set);

    // options: the application options holder.
    explicit formatConfigurations(std::shared_ptr<kvOptions::optionsInterface> options);

    // Added configurations plus "default".
    int32_t getCount(const std::string& formatId) const;
    std::string getId(const std::string& formatId, int32_t index) const;
    std::string getNameById(const std::string& formatId, const std::string& configId) const;
    // The stored name; "default" for an unnamed row 0.
    std::string getName(const std::string& formatId, int32_t index) const;
    // The name as the window shows it: a stored one as written, the unnamed
    // row 0's "default" in trContext.
    dt::trString getDisplayName(const std::string& formatId, int32_t index) const;
    // The same for a configuration id, as a table row names it.
    dt::trString getDisplayNameById(const std::string& formatId, const std::string& configId) const;
    bool isExportable(const std::string& formatId, int32_t index) const;
    // A new configuration with a new id and no options; its index.
    int32_t addConfiguration(const std::string& formatId);
    // Every option of the configuration goes; later indexes move up. Only for
    // 0 < index < count.
    void deleteConfiguration(const std::string& formatId, int32_t index);
    // For 2 <= index < count.
    void moveUp(const std::string& formatId, int32_t index);
    // For 1 <= index < count - 1.
    void moveDown(const std::string& formatId, int32_t index);

    // The time in seconds as base-62 digits (lowest first), then three or four
    // characters of a random number.
    static std::string makeUniqueId();

    static constexpr const char* idAlphabet = "1qazxsw23edcvfr45tgbnhy67ujmki89olp0QPWOEIRUTYGHFJDKSLAMZNXBCV";
    static constexpr const char* tailAlphabet = "!@#$%^&*()_+-=[]{}";

private:
    std::string indexKey(const std::string& formatId, int32_t index) const;
    void swapIds(const std::string& formatId, int32_t a, int32_t b);

    std::shared_ptr<kvOptions::optionsInterface> options_;
};

// The rows of one format's configurations table: "##" and the configuration's name.
class formatConfigurationsOptionsTableCtl : public kvOptions::tableDescriptorHandlerBase {
public:
    static constexpr const char* trContext = "formats::formatConfigurationsOptionsTableCtl";

    formatConfigurationsOptionsTableCtl(std::weak_ptr<kvOptions::kvOptionDescriptor> descriptor,
                                        std::weak_ptr<kvOptions::kvOptDescriptors> descriptors,
                                        std::shared_ptr<formatConfigurations> configurations,
                                        std::string formatId);

    int getRowsCount() override;
    int getColumnsCount() override;
    dt::trString columnCaption(int column) override;
    dt::trString cellText(int column, int row, bool formatted) override;
    bool isActionEnabled(int action, int row) override;
    dt::trString actionCaption(int action) override;
    // Adds a configuration and opens its editor; a cancelled editor takes it away again.
    void addRow(int row) override;
    void editRow(int row) override;
    void removeRow(int row) override;
    void moveRow(int row, int direction) override;

private:
    const std::shared_ptr<formatConfigurations> configurations_;
    const std::string formatId_;
};

} // namespace formats
