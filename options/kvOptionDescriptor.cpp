/*
 * Describes one option through chained setters, then puts that description to work: it writes a
 * default value into the application's options, finds the object that serves the option's values,
 * and registers the descriptor in a configuration tree. Order matters where one setter reads what
 * another stored: the prefix goes before the key, and both the application and the key go before a
 * default. Callbacks are held as callables, and the methods that run them return 0 or false when
 * none is set. No lock is taken here on the descriptor's own fields.
 */
#include "options/kvOptionDescriptor.h"

#include "options/kvOption.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"
#include "options/optionsApplication.h"
#include "options/tableDescriptorHandler.h"

namespace kvOptions {

kvOptionDescriptor::kvOptionDescriptor(optionsApplication* application) : application_(application) {}

kvOptionDescriptor& kvOptionDescriptor::setPage(const std::string& page) {
    page_ = page;
    return *this;
}

kvOptionDescriptor& kvOptionDescriptor::setKeyPrefix(const std::string& prefix) {
    keyPrefix_ = prefix;
    return *this;
}

// The full key is built once, from the prefix in force at this moment; a later setKeyPrefix leaves
// key_ as it is. With prefix "net." and short key "port", key_ becomes "net.port".
kvOptionDescriptor& kvOptionDescriptor::setKey(const std::string& shortKey) {
    shortKey_ = shortKey;
    key_ = keyPrefix_ + shortKey;
    return *this;
}

kvOptionDescriptor& kvOptionDescriptor::setCaption(const std::string& caption) {
    caption_ = caption;
    return *this;
}

kvOptionDescriptor& kvOptionDescriptor::setGroup(const std::string& groupPath) {
    groupPath_ = groupPath;
    // Only the first bar splits the path: "A|B|C" gives subgroup "B|C", "A|" gives an empty one,
    // and a path without a bar is its own subgroup.
    const auto bar = groupPath.find('|');
    subgroup_ = bar == std::string::npos ? groupPath : groupPath.substr(bar + 1);
    return *this;
}

kvOptionDescriptor& kvOptionDescriptor::setOwnerClass(const std::string& ownerClass) {
    ownerClass_ = ownerClass;
    return *this;
}

kvOptionDescriptor& kvOptionDescriptor::setDescription(const std::string& description) {
    description_ = description;
    return *this;
}

kvOptionDescriptor& kvOptionDescriptor::setUnits(const std::string& units) {
    units_ = units;
    return *this;
}

kvOptionDescriptor& kvOptionDescriptor::setButtonCaption(const std::string& caption) {
    buttonCaption_ = caption;
    return *this;
}

kvOptionDescriptor& kvOptionDescriptor::setActionKind(const std::string& kind) {
    actionKind_ = kind;
    return *this;
}

kvOptionDescriptor& kvOptionDescriptor::setCaptionContext(const std::string& context) {
    captionContext_ = context;
    return *this;
}

kvOptionDescriptor& kvOptionDescriptor::setTextEditorKind(const std::string& kind) {
    textEditorKind_ = kind;
    return *this;
}

kvOptionDescriptor& kvOptionDescriptor::setFillText(const std::string& fill) {
    fillText_ = fill;
    return *this;
}

// An unset fill text reads as one space, so the result is not empty. The blank is static because
// the function returns a reference; otherwise the reference refers to the member and sees later
// changes to it.
const std::string& kvOptionDescriptor::fillText() const {
    static const std::string blank = " ";
    return fillText_.empty() ? blank : fillText_;
}

kvOptionDescriptor& kvOptionDescriptor::setOwner(kvOptionSource kind, const std::string& id) {
    ownerKind_ = kind;
    ownerId_ = id;
    return *this;
}

// Replaces the whole set of bits; to add a flag, the caller must pass the earlier ones again.
kvOptionDescriptor& kvOptionDescriptor::setFlags(uint64_t flags) {
    flags_ = flags;
    return *this;
}

kvOptionDescriptor& kvOptionDescriptor::setAccessMask(uint64_t mask) {
    accessMask_ = mask;
    return *this;
}

kvOptionDescriptor& kvOptionDescriptor::setValueType(int32_t type) {
    valueType_ = type;
    return *this;
}

kvOptionDescriptor& kvOptionDescriptor::setOrder(int32_t order) {
    order_ = order;
    return *this;
}

kvOptionDescriptor& kvOptionDescriptor::setMaxLength(uint64_t length) {
    maxLength_ = length;
    return *this;
}

kvOptionDescriptor& kvOptionDescriptor::setDisplayMode(uint8_t mode) {
    displayMode_ = mode;
    return *this;
}

kvOptionDescriptor& kvOptionDescriptor::setVisible(bool visible) {
    visible_ = visible;
    return *this;
}

kvOptionDescriptor& kvOptionDescriptor::setPassword(bool password) {
    password_ = password;
    return *this;
}

kvOptionDescriptor& kvOptionDescriptor::setMultiLine(bool multiLine) {
    multiLine_ = multiLine;
    return *this;
}

// The raw pointer is dereferenced by optionsSource and the default setters whenever it is not
// null, so the application must still be alive at those calls.
kvOptionDescriptor& kvOptionDescriptor::setApplication(optionsApplication* application) {
    application_ = application;
    return *this;
}

kvOptionDescriptor& kvOptionDescriptor::setUserData(void* userData) {
    userData_ = userData;
    return *this;
}

kvOptionDescriptor& kvOptionDescriptor::addChoice(const std::string& value, const std::string& caption,
                                                  const std::string& context) {
    // One context serves the whole list, so the last non-empty one wins and an empty argument
    // keeps the earlier one. Choices are appended without a check for duplicates.
    if (!context.empty())
        choicesContext_ = context;
    choices_.emplace_back(value, caption);
    return *this;
}

// The index is zero-based. Past the end it returns false and leaves the three outputs untouched.
bool kvOptionDescriptor::getChoice(size_t n, std::string& value, std::string& caption,
                                   std::string& context) const {
    if (n >= choices_.size())
        return false;
    value = choices_[n].first;
    caption = choices_[n].second;
    // Without a stored context the caller's string keeps what it held, so a caller that reuses the
    // variable should clear it first.
    if (!choicesContext_.empty())
        context = choicesContext_;
    return true;
}

kvOptionDescriptor& kvOptionDescriptor::copyChoicesFrom(const kvOptionDescriptor& other) {
    if (&other == this)
        return *this;
    // The builder is copied along with the current list, so a later rebuildChoices here works on
    // this descriptor's own copy.
    choicesBuilder_ = other.choicesBuilder_;
    choices_ = other.choices_;
    return *this;
}

kvOptionDescriptor& kvOptionDescriptor::setChoicesBuilder(choicesBuilder_t builder) {
    choicesBuilder_ = std::move(builder);
    return *this;
}

bool kvOptionDescriptor::rebuildChoices() {
    if (!choicesBuilder_)
        return false;
    // The builder receives the live list with its present entries, so whether it replaces or
    // extends them is up to the builder.
    choicesBuilder_(choices_);
    return true;
}

kvOptionDescriptor& kvOptionDescriptor::setChangeHandler(handler_t handler) {
    changeHandler_ = std::move(handler);
    return *this;
}

int kvOptionDescriptor::runChangeHandler() {
    return changeHandler_ ? changeHandler_(*this) : 0;
}

kvOptionDescriptor& kvOptionDescriptor::setActionHandler(handler_t handler) {
    actionHandler_ = std::move(handler);
    hasAction_ = true;
    return *this;
}

int kvOptionDescriptor::runActionHandler() {
    return actionHandler_ ? actionHandler_(*this) : 0;
}

kvOptionDescriptor& kvOptionDescriptor::setAction(std::function<void(kvOptionDescriptor&)> action) {
    // An empty function must not reach the lambda below: the wrapper itself would count as set,
    // and running it would throw std::bad_function_call.
    if (!action)
        return setActionHandler({});
    // Adapts an action without a result to the handler signature; 0 is also what runActionHandler
    // returns when no handler is set.
    return setActionHandler([action = std::move(action)](kvOptionDescriptor& d) {
        action(d);
        return 0;
    });
}

kvOptionDescriptor& kvOptionDescriptor::setTableHandler(std::shared_ptr<tableDescriptorHandlerBase> handler) {
    tableHandler_ = std::move(handler);
    return *this;
}

kvOptionDescriptor& kvOptionDescriptor::setTableCallback(tableCallback_t callback) {
    tableCallback_ = std::move(callback);
    return *this;
}

bool kvOptionDescriptor::callTableCallback(tableDescriptorHandlerBase* handler, int column, int row,
                                           bool newRow) {
    return tableCallback_ ? tableCallback_(handler, column, row, newRow) : false;
}

kvOptionDescriptor& kvOptionDescriptor::setTextGetter(textGetter_t getter) {
    textGetter_ = std::move(getter);
    return *this;
}

kvOptionDescriptor& kvOptionDescriptor::setBoolGetter(boolGetter_t getter) {
    boolGetter_ = std::move(getter);
    return *this;
}

kvOptionDescriptor& kvOptionDescriptor::setTextSetter(textSetter_t setter) {
    textSetter_ = std::move(setter);
    return *this;
}

kvOptionDescriptor& kvOptionDescriptor::setBoolSetter(boolSetter_t setter) {
    boolSetter_ = std::move(setter);
    return *this;
}

kvOptionDescriptor&
kvOptionDescriptor::setLinkedCollection(std::weak_ptr<kvOptionsLinkedCollection> collection) {
    linkedCollection_ = std::move(collection);
    return *this;
}

// The collection is held weakly, so once it has been destroyed the lookup falls through to the
// application's holder for the owner set by setOwner. The result is null when there is neither a
// live collection nor an application, so callers must check it.
std::shared_ptr<optionsInterface> kvOptionDescriptor::optionsSource() const {
    // A bound collection needs no application to be reached.
    if (auto collection = linkedCollection_.lock())
        return collection;
    if (!application_)
        return {};
    return application_->getOptionsHolder(ownerKind_, ownerId_);
}

template <typename T> void kvOptionDescriptor::storeDefault(int32_t zmType, const T& value) {
    // A value under the empty key would never be saved; a declaration that
    // sets its default before its key has nothing to fill yet.
    if (!application_ || key_.empty())
        return;
    auto holder = application_->getOptions();
    if (!holder)
        return;
    // A present value of the same type code wins over the default, so declaring an option again
    // does not reset it. Only the type is compared, not the width: a stored 4-byte integer stays
    // when the default is 8 bytes wide. A missing value, or one of another type such as text "5"
    // under an integer option, is replaced.
    auto current = holder->getValue(key_, nullptr);
    if (current && current->type() == zmType)
        return;
    holder->putValue(key_, std::make_shared<zmOptionValue>(zmType, value));
}

kvOptionDescriptor& kvOptionDescriptor::setDefaultString(const std::string& value) {
    storeDefault(ovtText, value);
    return *this;
}

kvOptionDescriptor& kvOptionDescriptor::setDefaultCString(const char* value) {
    // Building a std::string from a null pointer is undefined, so null becomes an empty text
    // default.
    return setDefaultString(value ? std::string(value) : std::string());
}

kvOptionDescriptor& kvOptionDescriptor::setDefaultLLong(int64_t value) {
    storeDefault(ovtInteger, value);
    return *this;
}

kvOptionDescriptor& kvOptionDescriptor::setDefaultDouble(double value) {
    storeDefault(ovtFloating, value);
    return *this;
}

kvOptionDescriptor& kvOptionDescriptor::setDefaultBool(bool value) {
    storeDefault(ovtBoolean, value);
    return *this;
}

void kvOptionDescriptor::commit(configurationTree* configuration,
                                const std::shared_ptr<kvOptionDescriptor>& self) {
    // The shared pointer must refer to this very object; with a mismatched or null one, or without
    // a tree, nothing is registered and no error is reported.
    if (!configuration || self.get() != this)
        return;
    configuration->addDescriptor(self);
}

} // namespace kvOptions
