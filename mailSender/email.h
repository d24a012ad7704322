#pragma once
// An e-mail as its composer hands it to the mail sender: text, subject,
// sender, recipients, the SMTP server to use and the attachments. These types
// neither send nor touch files; texts are byte strings.
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <utility>
#include <vector>

namespace mail {

class address_t {
public:
    address_t() = default;
    // Stored unchecked.
    address_t(std::string name, std::string address, bool hidden);
    // "Display Name <user@host>" or a bare address, read as mail programs read
    // one mailbox; an address that does not pass isValid, or a text naming
    // more than one mailbox, is left empty.
    address_t(const std::string& text, bool hidden);

    const std::string& name() const { return name_; }
    const std::string& address() const { return address_; }
    bool isHidden() const { return hidden_; }
    bool isValid() const;
    // Header form "Name <address>" (addressOnly false) or envelope form "<address>".
    std::string format(bool addressOnly) const;

    // One "@"; a local part of letters, digits and !#$%&'*+/=?^_{|}~- in
    // dot-separated runs; a domain of at least two dot-separated labels of
    // letters, digits and inner hyphens.
    static bool isValidAddress(const std::string& address);

private:
    std::string name_;
    std::string address_;
    bool hidden_ = false;
};

class smtpServer_t {
public:
    smtpServer_t() = default;
    smtpServer_t(std::string host, uint16_t port, std::string login, std::string password, bool secured);

    uint16_t port() const { return port_; }
    const std::string& host() const { return host_; }
    const std::string& login() const { return login_; }
    const std::string& password() const { return password_; }
    bool isSecured() const { return secured_; }
    // Host, login and password given; the port is not checked.
    bool isValid() const;
    // "smtps://" (secured) or "smtp://", the host, and ":port" unless the host has a colon.
    std::string url() const;

private:
    uint16_t port_ = 0;
    std::string host_;
    std::string login_;
    std::string password_;
    bool secured_ = false;
};

class attachment_t {
public:
    // An empty content type is taken from the file name's extension.
    attachment_t(const char* data, size_t size, const std::string& fileName, const std::string& contentType);
    // Reads the whole stream; one that cannot seek is read to its end.
    attachment_t(std::istream& stream, const std::string& fileName, const std::string& contentType);

    const char* data() const { return data_.data(); }
    size_t size() const { return data_.size(); }
    const std::string& fileName() const { return fileName_; }
    const std::string& contentType() const { return contentType_; }

private:
    void fillContentType();

    std::vector<char> data_;
    std::string fileName_;
    std::string contentType_;
};

class email {
public:
    static constexpr const char* defaultCharset = "UTF-8";

    email();
    ~email();
    email(const email&) = delete;
    email& operator=(const email&) = delete;

    const std::string& text() const { return text_; }
    void setText(const std::string& text) { text_ = text; }
    // The character set the text is written in; UTF-8 unless the composer says otherwise.
    const std::string& charset() const { return charset_; }
    void setCharset(const std::string& charset) { charset_ = charset.empty() ? defaultCharset : charset; }
    const std::string& subject() const { return subject_; }
    void setSubject(const std::string& subject) { subject_ = subject; }
    const address_t& sender() const { return sender_; }
    void setSender(const address_t& sender) { sender_ = sender; }
    const std::vector<address_t>& recipients() const { return recipients_; }
    void addRecipient(const address_t& recipient) { recipients_.push_back(recipient); }
    const smtpServer_t& server() const { return server_; }
    void setServer(const smtpServer_t& server) { server_ = server; }
    const std::vector<attachment_t>& attachments() const { return attachments_; }
    void addAttachment(const attachment_t& attachment) { attachments_.push_back(attachment); }
    // Takes the bytes over: a large attachment is not held twice.
    void addAttachment(attachment_t&& attachment) { attachments_.push_back(std::move(attachment)); }
    void clearAttachments() { attachments_.clear(); }
    // Recipients the server already took this e-mail for: a repeated
    // transfer leaves them out of the envelope (the header still names them).
    bool isDelivered(const std::string& address) const;
    void markDelivered(const std::string& address);

private:
    std::string text_;
    std::string charset_ = defaultCharset;
    std::string subject_;
    address_t sender_;
    std::vector<address_t> recipients_;
    smtpServer_t server_;
    std::vector<attachment_t> attachments_;
    std::vector<std::string> delivered_;
};

} // namespace mail
