#pragma once
// The base of every report trigger: its options under the sequence's element
// prefix, the options every trigger shares (name, session, confirmation), the
// session filter and the firing step.
#include "reports/reportContext.h"
#include "utilities/translationMarks.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace events {
class appEvent;
class eventSession;
} // namespace events
namespace kvOptions {
class kvOptDescriptors;
class kvOptionsLinkedCollection;
} // namespace kvOptions
namespace reports {

class reportSequence;
struct reportSession_t;

class triggerBase {
public:
    static constexpr const char* trContext = "reports::triggerBase";
    // What a trigger and its confirmation say until the operator words them.
    static constexpr const char* defaultName = KV_TRANSLATE_NOOP("reports::triggerBase", "<trigger>");
    static constexpr const char* defaultConfirmation =
        KV_TRANSLATE_NOOP("reports::triggerBase", "Execute report ?");
    static constexpr const char* nameKey = "tgigger.name";
    static constexpr const char* sessionKey = "session";
    static constexpr const char* anySession = "<any>";
    static constexpr const char* confirmTypeKey = "opc-type";
    static constexpr const char* confirmTimeoutKey = "opc-timeout";
    static constexpr const char* confirmTextKey = "opc-text";
    static constexpr int32_t orderBase = 44;
    static constexpr uint32_t noPeriodicWork = std::numeric_limits<uint32_t>::max();

    triggerBase(const std::string& uid, reportSequence& sequence);
    virtual ~triggerBase();
    triggerBase(const triggerBase&) = delete;
    triggerBase& operator=(const triggerBase&) = delete;

    virtual bool eventReceive(const events::appEvent& /*event*/) { return true; }
    virtual uint32_t periodicCheck(uint64_t /*now*/) { return noPeriodicWork; }

    const std::string& uid() const { return uid_; }
    reportSequence& sequence() const { return *sequence_; }
    std::shared_ptr<kvOptions::kvOptionsLinkedCollection> options() const { return options_; }
    std::shared_ptr<kvOptions::kvOptDescriptors> configs();
    const confirmation_t& confirmation() const { return confirmation_; }

protected:
    void addCommonOptions(const std::string& page, int32_t base, bool withConfirmation);
    void reloadConfirmation();
    // The choice "<any>" matches every session; any other text only the session with that uid.
    static bool sessionMatches(const std::string& choice, const events::eventSession* session);
    // Asks the controller to run the sequence for the session.
    void fire(const events::eventSession& session);
    // The session an event is about; empty for another event type or none.
    static std::shared_ptr<events::eventSession> sessionOf(const events::appEvent& event);
    // The application's meteo sessions in index order.
    std::vector<reportSession_t> sessions() const;

private:
    std::string uid_;
    reportSequence* sequence_;
    confirmation_t confirmation_;
    std::shared_ptr<kvOptions::kvOptionsLinkedCollection> options_;
    std::shared_ptr<kvOptions::kvOptDescriptors> descriptors_;
};

} // namespace reports
