#include "mailSender/email.h"

#include "logControl/processLogger.h"
#include "mailSender/addressEntry.h"
#include "mailSender/mimeTypes.h"
#include "utilities/pathUtils.h"
#include "utilities/stringUtils.h"

#include <algorithm>
#include <iterator>
#include <regex>

KV_LOG_GROUP("email", "Email object", 4);

namespace mail {

namespace {

// Longer texts are no address (RFC 5321 allows 254 characters) and would
// only make the pattern's recursion deep.
constexpr size_t maxAddressLength = 254;

const std::regex& addressPattern() {
    static const std::regex pattern(
        "[A-Za-z0-9!#$%&'*+/=?^_{|}~-]+(\\.[A-Za-z0-9!#$%&'*+/=?^_{|}~-]+)*"
        "@[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)+",
        std::regex::ECMAScript);
    return pattern;
}

} // namespace

// ---- address_t -------------------------------------------------------------------

address_t::address_t(std::string name, std::string address, bool hidden)
    : name_(std::move(name)), address_(std::move(address)), hidden_(hidden) {}

address_t::address_t(const std::string& text, bool hidden) : hidden_(hidden) {
    const std::vector<mailbox_t> boxes = entryMailboxes(text);
    if (boxes.size() != 1)
        return;
    name_ = boxes.front().name;
    if (boxes.front().isAddress)
        address_ = boxes.front().address;
}

bool address_t::isValidAddress(const std::string& address) {
    return !address.empty() && address.size() <= maxAddressLength && std::regex_match(address, addressPattern());
}

bool address_t::isValid() const {
    return isValidAddress(address_);
}

std::string address_t::format(bool addressOnly) const {
    const size_t open = address_.find('<');
    const size_t close = address_.find('>');
    const bool bracketed = open != std::string::npos && (close == std::string::npos || open < close);
    const std::string inBrackets = bracketed ? address_ : "<" + address_ + ">";
    if (!addressOnly && !name_.empty())
        return name_ + " " + inBrackets;
    return inBrackets;
}

// ---- smtpServer_t ----------------------------------------------------------------

smtpServer_t::smtpServer_t(std::string host, uint16_t port, std::string login, std::string password, bool secured)
    : port_(port), host_(std::move(host)), login_(std::move(login)), password_(std::move(password)),
      secured_(secured) {}

bool smtpServer_t::isValid() const {
    return !host_.empty() && !login_.empty() && !password_.empty();
}

std::string smtpServer_t::url() const {
    std::string url = (secured_ ? "smtps://" : "smtp://") + host_;
    if (host_.find(':') == std::string::npos)
        url += ":" + std::to_string(port_);
    return url;
}

// ---- attachment_t ----------------------------------------------------------------

attachment_t::attachment_t(const char* data, size_t size, const std::string& fileName,
                           const std::string& contentType)
    : data_(data, data + size), fileName_(fileName), contentType_(contentType) {
    fillContentType();
}

attachment_t::attachment_t(std::istream& stream, const std::string& fileName, const std::string& contentType)
    : fileName_(fileName), contentType_(contentType) {
    stream.seekg(0, std::ios::end);
    const std::streamoff end = stream ? static_cast<std::streamoff>(stream.tellg()) : -1;
    if (end >= 0 && stream.seekg(0, std::ios::beg)) {
        data_.resize(static_cast<size_t>(end));
        stream.read(data_.data(), end);
    } else {
        // Not seekable: whatever is still to come.
        stream.clear();
        data_.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    }
    fillContentType();
}

void attachment_t::fillContentType() {
    if (contentType_.empty())
        contentType_ = mimeTypeForExtension(kvUtils::toLowerCopy(kvUtils::fileExtension(fileName_)));
}

// ---- email -----------------------------------------------------------------------

email::email() {
    KVLOGO_V << "Email created" << static_cast<const void*>(this);
}

email::~email() {
    KVLOGO_V << "Email destroyed " << static_cast<const void*>(this);
}

bool email::isDelivered(const std::string& address) const {
    return std::find(delivered_.begin(), delivered_.end(), address) != delivered_.end();
}

void email::markDelivered(const std::string& address) {
    if (!isDelivered(address))
        delivered_.push_back(address);
}

} // namespace mail
