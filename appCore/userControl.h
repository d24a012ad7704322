#pragma once
// The station's user list and the logon state of the running program. User
// logon is optional: while it is on, nobody gets a main window without
// logging on; while it is off everybody may do everything. The list, the
// on/off state and the logged-on user's operator id live in the application
// options (keys "uac.*", written without the application prefix).
//
// Passwords are stored as PBKDF2-HMAC-SHA256 hashes, written as
// "$pbkdf2-sha256$<iterations>$<hex>" with a random hex salt. Hashes of the
// older salted-MD5 form (digest text only, never starting with "$") still
// verify and are replaced by the new form at the user's next logon.
#include "utilities/trString.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace kvOptions {
class optionsInterface;
}

namespace users {

struct userRecord_t {
    bool enabled = false;     // "en"; in the logged-on copy: the logged-on flag
    std::string userName;     // "un", compared byte for byte
    std::string operatorId;   // "oi", written to "<holder>.operator.id" at logon
    std::string lu;           // "lu", kept unchanged
    std::string sh;           // "sh", kept unchanged
    std::string salt;         // "ps"
    int32_t saltNumber = 0;   // "pi"; used by the older MD5 form only
    std::string passwordHash; // "ph"
    int32_t flags = 0;        // "uf": bit 0 administrator, bit 1 offered in the login list

    static constexpr int32_t flagAdministrator = 1;
    static constexpr int32_t flagInLogonList = 2;
};

class userControl {
public:
    static constexpr const char* className = "users::userControl";
    // About 50 ms of hashing on a current station computer (measured).
    static constexpr uint32_t defaultHashIterations = 150000;
    // Stored counts outside this range are refused (a damaged or planted
    // option must not stall the logon).
    static constexpr uint32_t minHashIterations = 1;
    static constexpr uint32_t maxHashIterations = 10000000;
    static constexpr const char* hashPrefix = "$pbkdf2-sha256$";

    // appOptions is the application options holder ("app"); it must outlive
    // this object. hashIterations applies to hashes stored from now on.
    explicit userControl(kvOptions::optionsInterface& appOptions,
                         uint32_t hashIterations = defaultHashIterations);
    userControl(const userControl&) = delete;
    userControl& operator=(const userControl&) = delete;

    // Enabled cache = the option "uac.en".
    void loadEnabled();
    bool isEnabled();
    // The option "uac.en" itself (default false).
    bool readEnabledOption();

    // Whether somebody is logged on; the name goes to *userName when given.
    bool isLoggedOn(std::string* userName = nullptr);
    // False when nobody is logged on; otherwise the logged-on copy.
    bool getLoggedUser(userRecord_t& record);
    // The first enabled record of that name whose hash matches wins; its
    // operator id is written to "<holder name>.operator.id". A match against
    // an older MD5 hash stores the record again with a new hash. A failed
    // logon keeps whoever is logged on.
    bool logon(const std::string& userName, const std::string& password);
    bool logoff();

    // Names of the enabled records with bit 1 of flags, in list order.
    bool getLogonList(std::vector<std::string>& names);
    // The list, when the caller may administrate; otherwise false and the
    // vector untouched.
    bool getUsers(std::vector<userRecord_t>& records);
    // Stores the list; refused ("Access denied!!!", "No administrators
    // found!!!") with the text in *error when given.
    bool setUsers(const std::vector<userRecord_t>& records, dt::trString* error = nullptr);
    // Switches logon on or off; returns "OK" (empty context) or the reason.
    // Switching on with nobody logged on logs on the pseudo-user
    // "configurator" with administrator rights.
    dt::trString setEnabled(bool on);

    // Sets the name, then the password. No lock; the caller owns the record.
    bool setUserCredentials(userRecord_t& record, const std::string& userName, const std::string& password);
    // New random salts and the new-form hash; false (record unchanged) for an
    // empty user name or when the system's random source fails.
    bool setPassword(userRecord_t& record, const std::string& password);
    // New-form hash of the password with the record's salt and this
    // control's iteration count; empty when hashing fails.
    std::string makePasswordHash(const userRecord_t& record, const std::string& password) const;
    // The older form: MD5 over name, the 4 little-endian bytes of saltNumber,
    // password and salt, as digest text.
    static std::string makeLegacyPasswordHash(const userRecord_t& record, const std::string& password);
    static bool isLegacyHash(const std::string& passwordHash);
    // Checks the password against the record's stored hash, whichever its
    // form; compares in constant time.
    static bool verifyPassword(const userRecord_t& record, const std::string& password);
    static bool hasAdministrator(const std::vector<userRecord_t>& records);

    uint32_t hashIterations() const { return hashIterations_; }

private:
    bool canAdministrateLocked();
    bool loadUsersLocked(std::vector<userRecord_t>& records);
    bool saveUsersLocked(const std::vector<userRecord_t>& records);

    kvOptions::optionsInterface& options_;
    const uint32_t hashIterations_;
    std::mutex mutex_; // guards the two below; taken before any options lock
    bool enabled_ = false;
    userRecord_t loggedUser_;
};

} // namespace users
