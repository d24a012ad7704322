#include "appCore/userControl.h"

#include "options/kvOptionsHolder.h"
#include "utilities/md5.h"
#include "utilities/stringUtils.h"
#include "utilities/translationMarks.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <charconv>
#include <limits>

namespace users {

namespace {

constexpr size_t saltBytes = 16;
constexpr size_t derivedKeyBytes = 32;

std::string toHex(const unsigned char* data, size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        text.push_back(digits[data[i] >> 4]);
        text.push_back(digits[data[i] & 0x0f]);
    }
    return text;
}

std::string pbkdf2Text(const std::string& password, const std::string& salt, uint32_t iterations) {
    std::array<unsigned char, derivedKeyBytes> key{};
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                          static_cast<int>(iterations), EVP_sha256(), static_cast<int>(key.size()),
                          key.data()) != 1)
        return {};
    std::string text = std::string(userControl::hashPrefix) + std::to_string(iterations) + "$" +
                       toHex(key.data(), key.size());
    OPENSSL_cleanse(key.data(), key.size());
    return text;
}

// Equal texts, in time that depends only on their lengths.
bool sameText(const std::string& a, const std::string& b) {
    if (a.empty() || a.size() != b.size())
        return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// The iteration count of a new-form hash; 0 when the text is not one.
uint32_t storedIterations(const std::string& hash) {
    const std::string_view prefix = userControl::hashPrefix;
    if (hash.compare(0, prefix.size(), prefix) != 0)
        return 0;
    const char* begin = hash.data() + prefix.size();
    const char* end = hash.data() + hash.size();
    uint32_t iterations = 0;
    const auto [next, ec] = std::from_chars(begin, end, iterations);
    if (ec != std::errc() || next == begin || next == end || *next != '$')
        return 0;
    if (iterations < userControl::minHashIterations || iterations > userControl::maxHashIterations)
        return 0;
    return iterations;
}

std::string recordPrefix(size_t index) {
    return "uac.ur" + std::to_string(index) + ".";
}

} // namespace

userControl::userControl(kvOptions::optionsInterface& appOptions, uint32_t hashIterations)
    : options_(appOptions), hashIterations_(hashIterations < minHashIterations   ? minHashIterations
                                            : hashIterations > maxHashIterations ? maxHashIterations
                                                                                 : hashIterations) {}

void userControl::loadEnabled() {
    std::lock_guard<std::mutex> lock(mutex_);
    enabled_ = readEnabledOption();
}

bool userControl::isEnabled() {
    std::lock_guard<std::mutex> lock(mutex_);
    return enabled_;
}

bool userControl::readEnabledOption() {
    return options_.getBool("uac.en", false);
}

bool userControl::canAdministrateLocked() {
    if (!readEnabledOption())
        return true;
    return loggedUser_.enabled && (loggedUser_.flags & userRecord_t::flagAdministrator) != 0;
}

bool userControl::isLoggedOn(std::string* userName) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!loggedUser_.enabled)
        return false;
    if (userName)
        *userName = loggedUser_.userName;
    return true;
}

bool userControl::getLoggedUser(userRecord_t& record) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!loggedUser_.enabled)
        return false;
    record = loggedUser_;
    return true;
}

bool userControl::logon(const std::string& userName, const std::string& password) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<userRecord_t> records;
    loadUsersLocked(records);
    for (auto& record : records) {
        if (!record.enabled || record.userName != userName)
            continue;
        if (!verifyPassword(record, password))
            continue;
        if (isLegacyHash(record.passwordHash)) {
            userRecord_t upgraded = record;
            if (setPassword(upgraded, password)) {
                record = upgraded;
                saveUsersLocked(records);
            }
        }
        loggedUser_ = record;
        options_.setString(options_.name() + ".operator.id", record.operatorId, false);
        return true;
    }
    return false;
}

bool userControl::logoff() {
    std::lock_guard<std::mutex> lock(mutex_);
    loggedUser_.enabled = false;
    loggedUser_.flags = 0;
    loggedUser_.userName.clear();
    return true;
}

bool userControl::getLogonList(std::vector<std::string>& names) {
    names.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<userRecord_t> records;
    loadUsersLocked(records);
    for (const auto& record : records)
        if (record.enabled && (record.flags & userRecord_t::flagInLogonList) != 0)
            names.push_back(record.userName);
    return true;
}

bool userControl::getUsers(std::vector<userRecord_t>& records) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!canAdministrateLocked())
        return false;
    loadUsersLocked(records);
    return true;
}

bool userControl::setUsers(const std::vector<userRecord_t>& records, dt::trString* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!canAdministrateLocked()) {
        if (error)
            *error = KV_TR("users::userControl", "Access denied!!!");
        return false;
    }
    if (!hasAdministrator(records)) {
        if (error)
            *error = KV_TR("users::userControl", "No administrators found!!!");
        return false;
    }
    saveUsersLocked(records);
    return true;
}

dt::trString userControl::setEnabled(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (on == enabled_)
        return dt::trString("OK", "");
    if (!canAdministrateLocked())
        return KV_TR("users::userControl", "Can not administrate users");
    if (on) {
        std::vector<userRecord_t> records;
        loadUsersLocked(records);
        if (records.empty())
            return KV_TR("users::userControl", "User list is empty");
        if (!hasAdministrator(records))
            return KV_TR("users::userControl", "No administrators found!!!");
        if (!loggedUser_.enabled) {
            loggedUser_.enabled = true;
            loggedUser_.flags = userRecord_t::flagAdministrator;
            loggedUser_.userName = "configurator";
            loggedUser_.passwordHash = "---";
            loggedUser_.salt = "---";
        }
    }
    enabled_ = on;
    options_.setBool("uac.en", on, false);
    options_.setBool("uac.en.try", on, false);
    return dt::trString("OK", "");
}

bool userControl::setUserCredentials(userRecord_t& record, const std::string& userName,
                                     const std::string& password) {
    record.userName = userName;
    return setPassword(record, password);
}

bool userControl::setPassword(userRecord_t& record, const std::string& password) {
    if (record.userName.empty())
        return false;
    std::array<unsigned char, saltBytes> salt{};
    uint32_t number = 0;
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1 ||
        RAND_bytes(reinterpret_cast<unsigned char*>(&number), sizeof(number)) != 1)
        return false;
    userRecord_t updated = record;
    updated.salt = toHex(salt.data(), salt.size());
    updated.saltNumber = static_cast<int32_t>(number & uint32_t{std::numeric_limits<int32_t>::max()});
    updated.passwordHash = makePasswordHash(updated, password);
    if (updated.passwordHash.empty())
        return false;
    record = std::move(updated);
    return true;
}

std::string userControl::makePasswordHash(const userRecord_t& record, const std::string& password) const {
    return pbkdf2Text(password, record.salt, hashIterations_);
}

std::string userControl::makeLegacyPasswordHash(const userRecord_t& record, const std::string& password) {
    kvUtils::md5Context_t context;
    kvUtils::md5Init(context);
    if (!record.userName.empty())
        kvUtils::md5Update(context, record.userName.data(), static_cast<uint32_t>(record.userName.size()));
    const auto n = static_cast<uint32_t>(record.saltNumber);
    const uint8_t number[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                               static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 24)};
    kvUtils::md5Update(context, number, sizeof(number));
    if (!password.empty())
        kvUtils::md5Update(context, password.data(), static_cast<uint32_t>(password.size()));
    if (!record.salt.empty())
        kvUtils::md5Update(context, record.salt.data(), static_cast<uint32_t>(record.salt.size()));
    uint8_t digest[16];
    kvUtils::md5Final(digest, context);
    return kvUtils::digestText(digest);
}

bool userControl::isLegacyHash(const std::string& passwordHash) {
    // Digest text is base-62 digits and "G" only, so it never starts with "$".
    return !passwordHash.empty() && passwordHash[0] != '$';
}

bool userControl::verifyPassword(const userRecord_t& record, const std::string& password) {
    if (isLegacyHash(record.passwordHash))
        return sameText(makeLegacyPasswordHash(record, password), record.passwordHash);
    const uint32_t iterations = storedIterations(record.passwordHash);
    if (iterations == 0)
        return false;
    return sameText(pbkdf2Text(password, record.salt, iterations), record.passwordHash);
}

bool userControl::hasAdministrator(const std::vector<userRecord_t>& records) {
    for (const auto& record : records)
        if (record.enabled && (record.flags & userRecord_t::flagAdministrator) != 0)
            return true;
    return false;
}

bool userControl::loadUsersLocked(std::vector<userRecord_t>& records) {
    records.clear();
    const auto count = static_cast<int32_t>(options_.getLLong("uac.ulc", int64_t{0}));
    for (int32_t i = 0; i < count; ++i) {
        const std::string prefix = recordPrefix(static_cast<size_t>(i));
        userRecord_t record;
        record.enabled = options_.getBool(prefix + "en", false);
        record.passwordHash = options_.getString(prefix + "ph", std::string());
        record.salt = options_.getString(prefix + "ps", std::string());
        record.saltNumber = static_cast<int32_t>(options_.getLLong(prefix + "pi", int64_t{0}));
        record.userName = options_.getString(prefix + "un", std::string());
        record.flags = static_cast<int32_t>(options_.getLLong(prefix + "uf", int64_t{0}));
        record.lu = options_.getString(prefix + "lu", std::string());
        record.sh = options_.getString(prefix + "sh", std::string());
        record.operatorId = options_.getString(prefix + "oi", std::string());
        if (!record.userName.empty() && !record.salt.empty())
            records.push_back(std::move(record));
    }
    return true;
}

bool userControl::saveUsersLocked(const std::vector<userRecord_t>& records) {
    options_.setLLong("uac.ulc", static_cast<int64_t>(records.size()));
    for (size_t i = 0; i < records.size(); ++i) {
        const auto& record = records[i];
        const std::string prefix = recordPrefix(i);
        options_.setBool(prefix + "en", record.enabled, false);
        options_.setString(prefix + "ph", record.passwordHash, false);
        options_.setString(prefix + "ps", record.salt, false);
        options_.setString(prefix + "oi", record.operatorId, false);
        options_.setLLong(prefix + "pi", record.saltNumber);
        options_.setString(prefix + "un", record.userName, false);
        options_.setLLong(prefix + "uf", record.flags);
        options_.setString(prefix + "lu", record.lu, false);
        options_.setString(prefix + "sh", record.sh, false);
    }
    return true;
}

} // namespace users
