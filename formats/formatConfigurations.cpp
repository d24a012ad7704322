/*
 * Keeps the list of a format's configurations in the application options and presents it as an
 * editable table. A configuration is reached in two steps: its index gives an id, and the id is
 * part of the key of its own options, so reordering and deleting rewrite only the index entries of
 * the others. The default configuration has a fixed id at index 0 and is not part of the stored
 * count, which is why counts and limits differ by one throughout. Table rows equal these indexes,
 * and the table handler passes its changes on to the configuration list.
 */
#include "formats/formatConfigurations.h"

#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"
#include "options/optionsApplication.h"
#include "utilities/numberText.h"

#include <cstring>
#include <ctime>
#include <mutex>
#include <random>

namespace formats {

namespace {

// For example, format zoro and rest count give fmtc.zoro.count.
std::string formatKey(const std::string& formatId, const std::string& rest) {
    return "fmtc." + formatId + "." + rest;
}

} // namespace

// The configuration is recognised by the end of its view's name: fmtc.zoro.default. is the default
// one. A view that has already gone gives an empty name and is treated as an added configuration.
void formatConfigurations::setNameDefault(kvOptions::kvOptionDescriptor& name,
                                          const kvOptions::kvOptDescriptors& set) {
    const auto options = set.owner().lock();
    const std::string defaultView = std::string(".") + defaultId + ".";
    const std::string view = options ? options->name() : std::string();
    // The size test comes first because the subtraction in the comparison would wrap around for a
    // shorter name.
    if (view.size() < defaultView.size() ||
        view.compare(view.size() - defaultView.size(), defaultView.size(), defaultView) != 0) {
        name.setDefaultString(unnamedName);
        return;
    }
    // The getter holds the view weakly, so the descriptor does not prolong its life; once the view
    // is gone, the untranslated default name is returned.
    name.setTextGetter([weak = set.owner()](kvOptions::kvOptionDescriptor* descriptor,
                                            kvOptions::optionValueAttributes_t* attributes) -> std::string {
        const auto source = weak.lock();
        const auto value = source && descriptor ? source->getValue(descriptor->shortKey(), attributes) : nullptr;
        if (value)
            return value->toString();
        // Shown only: the editor stores what differs from this text.
        kvOptions::optionsApplication* application = source ? source->application() : nullptr;
        const dt::trString name(defaultName, trContext);
        return application ? application->translate(name) : name.text;
    });
}

formatConfigurations::formatConfigurations(std::shared_ptr<kvOptions::optionsInterface> options)
    : options_(std::move(options)) {}

std::string formatConfigurations::indexKey(const std::string& formatId, int32_t index) const {
    return formatKey(formatId, kvUtils::integerText(index) + ".id");
}

// The stored number leaves out the default configuration: a missing key gives 1, a stored 2 gives
// 3.
int32_t formatConfigurations::getCount(const std::string& formatId) const {
    return static_cast<int32_t>(options_->getLLong(formatKey(formatId, "count"), int64_t(0))) + 1;
}

// Index 0 is answered without reading the options, so the default configuration needs no stored
// index entry.
std::string formatConfigurations::getId(const std::string& formatId, int32_t index) const {
    if (index == 0)
        return defaultId;
    return options_->getString(indexKey(formatId, index), std::string());
}

std::string formatConfigurations::getNameById(const std::string& formatId, const std::string& configId) const {
    return options_->getString(formatKey(formatId, configId + ".name"), std::string());
}

std::string formatConfigurations::getName(const std::string& formatId, int32_t index) const {
    return getDisplayName(formatId, index).text;
}

dt::trString formatConfigurations::getDisplayName(const std::string& formatId, int32_t index) const {
    return getDisplayNameById(formatId, getId(formatId, index));
}

// Only the built-in name carries a translation context. A stored name is returned as it is, and an
// added configuration without one gives an empty text.
dt::trString formatConfigurations::getDisplayNameById(const std::string& formatId,
                                                      const std::string& configId) const {
    std::string name = getNameById(formatId, configId);
    if (name.empty() && configId == defaultId)
        return dt::trString(defaultName, trContext);
    return dt::trString(std::move(name));
}

bool formatConfigurations::isExportable(const std::string& formatId, int32_t index) const {
    return options_->getBool(formatKey(formatId, getId(formatId, index) + ".exportable"), false);
}

// With 2 stored, the new index is 3. The id is written before the count, so the count does not
// cover an index that has no id yet.
int32_t formatConfigurations::addConfiguration(const std::string& formatId) {
    const int64_t n = options_->getLLong(formatKey(formatId, "count"), int64_t(0));
    const auto index = static_cast<int32_t>(n + 1);
    options_->setString(indexKey(formatId, index), makeUniqueId(), false);
    options_->setLLong(formatKey(formatId, "count"), n + 1);
    return index;
}

void formatConfigurations::deleteConfiguration(const std::string& formatId, int32_t index) {
    const int32_t count = getCount(formatId);
    if (index <= 0 || index >= count)
        return;
    // With its point: the prefix of id "ab" must not take the options of "abc".
    options_->remove(formatKey(formatId, getId(formatId, index) + "."));
    // Each later id moves down by one index. With ids A, B, C at 1 to 3, deleting index 1 leaves
    // B, C at 1 and 2. The entry at 3 remains beyond the new count until the next added
    // configuration overwrites it.
    for (int32_t j = index; j <= count - 2; ++j)
        options_->setString(indexKey(formatId, j), getId(formatId, j + 1), false);
    // count includes the default configuration, so count - 1 was stored before and count - 2 is
    // one fewer.
    options_->setLLong(formatKey(formatId, "count"), count - 2);
}

// Both ids are read before their entries are overwritten. The options stay where they are, since
// their keys hold the id and not the index.
void formatConfigurations::swapIds(const std::string& formatId, int32_t a, int32_t b) {
    const std::string first = getId(formatId, a);
    options_->setString(indexKey(formatId, a), getId(formatId, b), false);
    options_->setString(indexKey(formatId, b), first, false);
}

// Index 1 cannot move up, because index 0 is fixed as the default configuration.
void formatConfigurations::moveUp(const std::string& formatId, int32_t index) {
    if (index >= 2 && index < getCount(formatId))
        swapIds(formatId, index, index - 1);
}

void formatConfigurations::moveDown(const std::string& formatId, int32_t index) {
    if (index >= 1 && index < getCount(formatId) - 1)
        swapIds(formatId, index, index + 1);
}

// Neither alphabet contains a point, so an id stays a single part of a dotted key. The last
// character comes from the tail alphabet, so an id made here cannot equal "default". Ids made
// within the same second differ only in their random tail.
std::string formatConfigurations::makeUniqueId() {
    static std::mutex generatorMutex;
    static std::minstd_rand generator{std::random_device{}()};
    std::string id;
    auto t = static_cast<uint64_t>(static_cast<double>(std::time(nullptr)));
    const size_t idBase = std::strlen(idAlphabet);
    while (t > 0) {
        id += idAlphabet[t % idBase];
        t /= idBase;
    }
    uint32_t r;
    {
        // The generator is shared by all callers, and drawing a number changes its state.
        std::lock_guard guard(generatorMutex);
        // The result lies between 777 and 10776. With 18 tail characters, values below 5832 give
        // three characters and the rest four; 777 has the digits 3, 7, 2, lowest first, and gives
        // $*#.
        r = static_cast<uint32_t>(generator() % 10000) + 777;
    }
    const size_t tailBase = std::strlen(tailAlphabet);
    do {
        id += tailAlphabet[r % tailBase];
        r /= static_cast<uint32_t>(tailBase);
    } while (r != 0);
    return id;
}

// ---------------------------------------------------------------------------

formatConfigurationsOptionsTableCtl::formatConfigurationsOptionsTableCtl(
    std::weak_ptr<kvOptions::kvOptionDescriptor> descriptor, std::weak_ptr<kvOptions::kvOptDescriptors> descriptors,
    std::shared_ptr<formatConfigurations> configurations, std::string formatId)
    : tableDescriptorHandlerBase(std::move(descriptor), std::move(descriptors)),
      configurations_(std::move(configurations)), formatId_(std::move(formatId)) {}

int formatConfigurationsOptionsTableCtl::getRowsCount() {
    return configurations_->getCount(formatId_);
}

int formatConfigurationsOptionsTableCtl::getColumnsCount() {
    return 2;
}

dt::trString formatConfigurationsOptionsTableCtl::columnCaption(int column) {
    switch (column) {
    case 0:
        return dt::trString("##", trContext);
    case 1:
        return dt::trString("Configuration name", trContext);
    default:
        return dt::trString(std::string(), trContext);
    }
}

// Rows count from 0 but are numbered from 1 on screen, so the default configuration shows as 1.
dt::trString formatConfigurationsOptionsTableCtl::cellText(int column, int row, bool) {
    if (column == 0)
        return dt::trString(kvUtils::integerText(row + 1));
    return configurations_->getDisplayName(formatId_, row);
}

// These limits mirror those of moveUp, moveDown and deleteConfiguration and should change with
// them. The default row can be edited, but not moved or deleted.
bool formatConfigurationsOptionsTableCtl::isActionEnabled(int action, int row) {
    switch (action) {
    case kvOptions::taAdd:
        return true;
    case kvOptions::taEdit:
        return row >= 0;
    case kvOptions::taMoveUp:
        return row > 1;
    case kvOptions::taMoveDown:
        return getDescriptorSet() && row > 0 && row < getRowsCount() - 1;
    case kvOptions::taDelete:
        return row > 0;
    default:
        return false;
    }
}

dt::trString formatConfigurationsOptionsTableCtl::actionCaption(int action) {
    switch (action) {
    case kvOptions::taAdd:
        return dt::trString("Add new configuration", trContext);
    case kvOptions::taEdit:
        return dt::trString("Edit configuration", trContext);
    case kvOptions::taMoveUp:
        return dt::trString("Move up", trContext);
    case kvOptions::taMoveDown:
        return dt::trString("Move down", trContext);
    case kvOptions::taDelete:
        return dt::trString("Delete configuration", trContext);
    default:
        return dt::trString(std::string(), trContext);
    }
}

// The requested row is ignored, as a new configuration goes to the end. It must exist before the
// editor opens, since the editor is addressed by row; if editCell returns false, removal also
// takes any options stored under the new id.
void formatConfigurationsOptionsTableCtl::addRow(int) {
    const int32_t index = configurations_->addConfiguration(formatId_);
    if (!editCell(0, index))
        removeRow(index);
}

void formatConfigurationsOptionsTableCtl::editRow(int row) {
    editCell(0, row);
}

void formatConfigurationsOptionsTableCtl::removeRow(int row) {
    configurations_->deleteConfiguration(formatId_, row);
}

// A positive direction moves towards row 0, anything else away from it. The upper limits are
// checked by moveUp and moveDown, which ignore a row that cannot move.
void formatConfigurationsOptionsTableCtl::moveRow(int row, int direction) {
    if (row <= 0)
        return;
    if (direction > 0)
        configurations_->moveUp(formatId_, row);
    else
        configurations_->moveDown(formatId_, row);
}

} // namespace formats
