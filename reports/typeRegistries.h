#pragma once
// The step and trigger type registries: a type id from a table row gives a
// new object and a title.
#include "utilities/trString.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace reports {

class reportsController;
class reportSequence;
class stepBase;
class triggerBase;

template <typename F> struct typeEntry_t {
    dt::trString title;
    std::string typeId;
    F factory;
};

using stepFactory_t =
    std::function<std::shared_ptr<stepBase>(const std::string& uid, reportSequence& sequence)>;
using triggerFactory_t =
    std::function<std::shared_ptr<triggerBase>(const std::string& uid, reportSequence& sequence)>;
using stepTypeEntry_t = typeEntry_t<stepFactory_t>;
using triggerTypeEntry_t = typeEntry_t<triggerFactory_t>;

class stepsFactoryCtl {
public:
    static constexpr const char* trContext = "reports::stepsFactoryCtl";
    explicit stepsFactoryCtl(reportsController& controller);

    const std::vector<const stepTypeEntry_t*>& types() const { return types_; }
    // Empty for an unknown type id (compared byte for byte).
    std::shared_ptr<stepBase> create(const std::string& typeId, const std::string& uid,
                                     reportSequence& sequence) const;
    // Empty text and context for an unknown type id.
    dt::trString typeTitle(const std::string& typeId) const;

private:
    std::vector<const stepTypeEntry_t*> types_;
};

class triggersFactoryCtl {
public:
    static constexpr const char* trContext = "reports::triggersFactoryCtl";
    explicit triggersFactoryCtl(reportsController& controller);

    const std::vector<const triggerTypeEntry_t*>& types() const { return types_; }
    std::shared_ptr<triggerBase> create(const std::string& typeId, const std::string& uid,
                                        reportSequence& sequence) const;

private:
    std::vector<const triggerTypeEntry_t*> types_;
};

} // namespace reports
