#pragma once
// Fires when a condition on one column of the latest stable record becomes
// true during a flight; re-arms when it turns false or the flight ends.
#include "options/fastOptionsBase.h"
#include "reports/triggers/triggerBase.h"

namespace reports {

class triggerCustom : public triggerBase, private kvOptions::fastOptionsBase {
public:
    static constexpr const char* ownerClass = "reports::triggerCustom";
    static constexpr const char* fieldKey = "vtype";
    // The field of a trigger not yet given one: it matches no column.
    static constexpr const char* noField = "_";
    static constexpr const char* equationKey = "equation";
    static constexpr const char* valueKey = "value";
    enum equation_t : int32_t { greaterOrEqual = 0, lessOrEqual = 1, equal = 2, notEqual = 3 };

    triggerCustom(const std::string& uid, reportSequence& sequence);

    bool eventReceive(const events::appEvent& event) override;
    bool isActivated() const { return state_; }
    // The condition of the comparison for value v against x.
    static bool condition(int32_t equation, double v, double x);

private:
    void optionsChanged() override;

    std::string sessionChoice_;
    std::string fieldName_;
    int32_t comparison_ = -1;
    double comparingValue_ = 0.0;
    bool state_ = true;
};

} // namespace reports
