#pragma once
// The declaration of one option: where the configuration pages show it, how
// it is addressed, what kind of value it holds and which callbacks replace or
// accompany the stored value. The value itself lives in an options holder or
// a linked collection under the descriptor's key; GUI editors attach to
// descriptors through the function objects below, so nothing here knows the GUI.
//
// Declarations are one chain of setters ending in commit:
//
//   auto d = configuration->makeDescriptor(appId, kvOptions::ownerApplication);
//   d->setPage("Network").setKey("net.proxy.prtype").setValueType(kvOptions::dvtInteger)
//       .setDefaultLLong(0).setCaption("Network proxy type").commit(configuration, d);
//
// A descriptor has no lock: it is filled on one thread before it is committed
// and only read afterwards (rebuildChoices refills the choice list on the GUI
// thread that shows it).
#include "options/kvOptionSource.h"
#include "options/optionValueAttributes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kvOptions {

class optionsApplication;
class configurationTree;
class optionsInterface;
class kvOptionsLinkedCollection;
class tableDescriptorHandlerBase;

// Descriptor value types (not the value codes of zmOptionValue).
enum descriptorValueType : int32_t {
    dvtInteger = 0,
    dvtDouble = 1,
    dvtString = 2,
    dvtBool = 3,
    dvtTable = 4,
    dvtButton = 5,
};

// Bits of the descriptor's flag word.
enum descriptorFlags : uint64_t {
    // Shown in the session's prefly data editor.
    dfPrefly = 1,
    // A change needs a program restart.
    dfNeedsRestart = 2,
    // Sounding parameter: kept with the sounding data, locked while the session forbids changes.
    dfSoundingParameter = 4,
    // A row of the prefly data table.
    dfPreflyTableRow = 8,
    // A change alters the configuration tree.
    dfChangesConfiguration = 16,
};

// Bits of a table option's access mask (the action bits equal the table action codes).
enum descriptorAccess : uint64_t {
    daToolBar = 1,
    daAdd = 2,
    daEdit = 4,
    daMoveUp = 8,
    daMoveDown = 16,
    daDelete = 32,
    daStretchAllColumns = 64,
};

class kvOptionDescriptor {
public:
    using choice_t = std::pair<std::string, std::string>; // value text, caption
    using choices_t = std::vector<choice_t>;
    // Result handed back to the page: 1 asks it to rebuild itself.
    using handler_t = std::function<int(kvOptionDescriptor&)>;
    using tableCallback_t =
        std::function<bool(tableDescriptorHandlerBase* handler, int column, int row, bool newRow)>;
    using choicesBuilder_t = std::function<void(choices_t&)>;
    using textGetter_t = std::function<std::string(kvOptionDescriptor*, optionValueAttributes_t*)>;
    using boolGetter_t = std::function<bool(kvOptionDescriptor*, optionValueAttributes_t*)>;
    using textSetter_t =
        std::function<void(kvOptionDescriptor*, optionValueAttributes_t*, const std::string&)>;
    using boolSetter_t = std::function<void(kvOptionDescriptor*, optionValueAttributes_t*, bool)>;

    static constexpr const char* defaultOwnerClass = "kvApp::kvAppConfiguration";

    explicit kvOptionDescriptor(optionsApplication* application = nullptr);
    kvOptionDescriptor(const kvOptionDescriptor&) = delete;
    kvOptionDescriptor& operator=(const kvOptionDescriptor&) = delete;

    // Texts.
    kvOptionDescriptor& setPage(const std::string& page);
    kvOptionDescriptor& setKeyPrefix(const std::string& prefix);
    // Full key = key prefix (as set at this moment) + short key.
    kvOptionDescriptor& setKey(const std::string& shortKey);
    kvOptionDescriptor& setCaption(const std::string& caption);
    // "group|subgroup": the subgroup is what follows the first "|", or the whole path.
    kvOptionDescriptor& setGroup(const std::string& groupPath);
    kvOptionDescriptor& setOwnerClass(const std::string& ownerClass);
    kvOptionDescriptor& setDescription(const std::string& description);
    kvOptionDescriptor& setUnits(const std::string& units);
    kvOptionDescriptor& setButtonCaption(const std::string& caption);
    // "luaEditor", "pathSelect", "maskMultiline", "maskSingleline" or a custom action.
    kvOptionDescriptor& setActionKind(const std::string& kind);
    kvOptionDescriptor& setCaptionContext(const std::string& context);
    kvOptionDescriptor& setTextEditorKind(const std::string& kind);
    kvOptionDescriptor& setFillText(const std::string& fill);

    // Owner, numbers and flags.
    kvOptionDescriptor& setOwner(kvOptionSource kind, const std::string& id);
    kvOptionDescriptor& setFlags(uint64_t flags);
    kvOptionDescriptor& setAccessMask(uint64_t mask);
    kvOptionDescriptor& setValueType(int32_t type);
    kvOptionDescriptor& setOrder(int32_t order);
    kvOptionDescriptor& setMaxLength(uint64_t length);
    kvOptionDescriptor& setDisplayMode(uint8_t mode);
    kvOptionDescriptor& setVisible(bool visible);
    kvOptionDescriptor& setPassword(bool password);
    kvOptionDescriptor& setMultiLine(bool multiLine);
    kvOptionDescriptor& setApplication(optionsApplication* application);
    kvOptionDescriptor& setUserData(void* userData);

    // Choices. A non-empty context becomes the context of all choice captions.
    kvOptionDescriptor& addChoice(const std::string& value, const std::string& caption,
                                  const std::string& context = {});
    // False when n is out of range; context is written only when the choices
    // have a context of their own (the caller pre-fills the owner class).
    bool getChoice(size_t n, std::string& value, std::string& caption, std::string& context) const;
    size_t choicesCount() const { return choices_.size(); }
    kvOptionDescriptor& copyChoicesFrom(const kvOptionDescriptor& other);
    kvOptionDescriptor& setChoicesBuilder(choicesBuilder_t builder);
    // Runs the builder on the choice list (builders clear and refill it);
    // false when none is installed.
    bool rebuildChoices();

    // Handlers.
    kvOptionDescriptor& setChangeHandler(handler_t handler);
    int runChangeHandler();
    kvOptionDescriptor& setActionHandler(handler_t handler);
    int runActionHandler();
    kvOptionDescriptor& setTableHandler(std::shared_ptr<tableDescriptorHandlerBase> handler);
    const std::shared_ptr<tableDescriptorHandlerBase>& tableHandler() const { return tableHandler_; }
    kvOptionDescriptor& setTableCallback(tableCallback_t callback);
    bool callTableCallback(tableDescriptorHandlerBase* handler, int column, int row, bool newRow);

    // Value callbacks that replace or accompany the stored value.
    kvOptionDescriptor& setTextGetter(textGetter_t getter);
    kvOptionDescriptor& setBoolGetter(boolGetter_t getter);
    kvOptionDescriptor& setTextSetter(textSetter_t setter);
    kvOptionDescriptor& setBoolSetter(boolSetter_t setter);
    const textGetter_t& textGetter() const { return textGetter_; }
    const boolGetter_t& boolGetter() const { return boolGetter_; }
    const textSetter_t& textSetter() const { return textSetter_; }
    const boolSetter_t& boolSetter() const { return boolSetter_; }

    // When bound and alive, the value is read and written there.
    kvOptionDescriptor& setLinkedCollection(std::weak_ptr<kvOptionsLinkedCollection> collection);
    // The interface that holds this descriptor's value: the bound linked
    // collection, else the application's options for (owner kind, owner id).
    std::shared_ptr<optionsInterface> optionsSource() const;

    // Defaults go to the application holder under the full key; they only fill
    // a missing value or replace one of another type.
    kvOptionDescriptor& setDefaultString(const std::string& value);
    kvOptionDescriptor& setDefaultCString(const char* value);
    kvOptionDescriptor& setDefaultLLong(int64_t value);
    kvOptionDescriptor& setDefaultDouble(double value);
    kvOptionDescriptor& setDefaultBool(bool value);

    // Ends a declaration: hands `self` (which must hold this descriptor) to
    // the configuration, which appends it to the set of its owner.
    void commit(configurationTree* configuration, const std::shared_ptr<kvOptionDescriptor>& self);
    void commit(const std::shared_ptr<configurationTree>& configuration,
                const std::shared_ptr<kvOptionDescriptor>& self) {
        commit(configuration.get(), self);
    }

    // Getters.
    const std::string& page() const { return page_; }
    const std::string& keyPrefix() const { return keyPrefix_; }
    const std::string& key() const { return key_; }
    const std::string& caption() const { return caption_; }
    const std::string& groupPath() const { return groupPath_; }
    const std::string& subgroup() const { return subgroup_; }
    const std::string& ownerClass() const { return ownerClass_; }
    const std::string& shortKey() const { return shortKey_; }
    uint64_t flags() const { return flags_; }
    uint64_t accessMask() const { return accessMask_; }
    int32_t valueType() const { return valueType_; }
    optionsApplication* application() const { return application_; }
    kvOptionSource ownerKind() const { return ownerKind_; }
    const std::string& ownerId() const { return ownerId_; }
    const std::string& description() const { return description_; }
    const std::string& units() const { return units_; }
    const std::string& buttonCaption() const { return buttonCaption_; }
    const std::string& actionKind() const { return actionKind_; }
    const std::string& captionContext() const { return captionContext_; }
    const std::string& choicesContext() const { return choicesContext_; }
    const std::string& textEditorKind() const { return textEditorKind_; }
    uint64_t maxLength() const { return maxLength_; }
    // " " while no fill text is set.
    const std::string& fillText() const;
    const choices_t& choices() const { return choices_; }
    void* userData() const { return userData_; }
    bool isVisible() const { return visible_; }
    bool isPassword() const { return password_; }
    bool isMultiLine() const { return multiLine_; }
    int32_t order() const { return order_; }
    uint8_t displayMode() const { return displayMode_; }
    bool hasAction() const { return hasAction_; }

    // Other names the callers use for the same fields and handlers.
    kvOptionDescriptor& setChangedHandler(handler_t h) { return setChangeHandler(std::move(h)); }
    kvOptionDescriptor& setChangedCallback(handler_t h) { return setChangeHandler(std::move(h)); }
    kvOptionDescriptor& setChangeHook(handler_t h) { return setChangeHandler(std::move(h)); }
    kvOptionDescriptor& setEnabledCheck(handler_t h) { return setChangeHandler(std::move(h)); }
    int runChangeHook() { return runChangeHandler(); }
    kvOptionDescriptor& setActionHook(handler_t h) { return setActionHandler(std::move(h)); }
    int runActionHook() { return runActionHandler(); }
    kvOptionDescriptor& setAction(std::function<void(kvOptionDescriptor&)> action);
    kvOptionDescriptor& setButtonAction(std::function<void(kvOptionDescriptor&)> action) {
        return setAction(std::move(action));
    }
    bool hasActionHook() const { return hasAction_; }
    kvOptionDescriptor& setEditorParam(const std::string& caption) { return setButtonCaption(caption); }
    const std::string& actionCaption() const { return buttonCaption_; }
    kvOptionDescriptor& setEditorMask(const std::string& kind) { return setActionKind(kind); }
    const std::string& editorMask() const { return actionKind_; }
    kvOptionDescriptor& setEditorLanguage(const std::string& kind) { return setTextEditorKind(kind); }
    const std::string& editorSyntax() const { return textEditorKind_; }
    kvOptionDescriptor& setMultiline(bool multiLine) { return setMultiLine(multiLine); }
    kvOptionDescriptor& setEditFlag2(bool multiLine) { return setMultiLine(multiLine); }
    kvOptionDescriptor& setPasswordMode() { return setPassword(true); }
    const std::string& groupTitle() const { return subgroup_; }
    bool isReadOnly() const { return displayMode_ != 0; }

private:
    // Stores value under the full key of the application holder unless a
    // value of zmType is already there.
    template <typename T> void storeDefault(int32_t zmType, const T& value);

    std::string page_;
    std::string keyPrefix_;
    std::string key_;
    std::string caption_;
    std::string groupPath_;
    std::string subgroup_;
    std::string ownerClass_ = defaultOwnerClass;
    std::string shortKey_;
    uint64_t flags_ = 0;
    uint64_t accessMask_ = 0;
    int32_t valueType_ = dvtBool;
    optionsApplication* application_ = nullptr;
    kvOptionSource ownerKind_ = ownerApplication;
    std::string ownerId_;
    std::string description_;
    std::string units_;
    std::string buttonCaption_;
    std::string actionKind_;
    std::string captionContext_;
    std::string choicesContext_;
    std::string textEditorKind_;
    uint64_t maxLength_ = 0;
    std::string fillText_;
    choices_t choices_;
    handler_t changeHandler_;
    handler_t actionHandler_;
    tableCallback_t tableCallback_;
    std::shared_ptr<tableDescriptorHandlerBase> tableHandler_;
    void* userData_ = nullptr;
    choicesBuilder_t choicesBuilder_;
    textGetter_t textGetter_;
    boolGetter_t boolGetter_;
    textSetter_t textSetter_;
    boolSetter_t boolSetter_;
    bool visible_ = true;
    bool password_ = false;
    bool multiLine_ = false;
    std::weak_ptr<kvOptionsLinkedCollection> linkedCollection_;
    int32_t order_ = 0;
    uint8_t displayMode_ = 0;
    bool hasAction_ = false;
};

} // namespace kvOptions
