#include "mailSender/email.h"
#include "mailSender/addressEntry.h"
#include "mailSender/mailHeaders.h"
#include "mailSender/mimeTypes.h"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>

namespace {

struct addressCase_t {
    const char* text;
    bool valid;
};

TEST(mailAddress, ValidAndInvalidForms) {
    const addressCase_t cases[] = {
        {"user@example.org", true},
        {"first.last@example.org", true},
        {"first_last@example.org", true},
        {"User2_x@Mail3.Example.ORG", true},
        {"a@b.c.d", true},
        {"station@met-office.example.org", true}, // hyphen inside a label
        {"report+temp@example.org", true},
        {"a.b.c@example.org", true}, // two dots in the local part
        {"o'hara!#$%&*/=?^_{|}~-x@example.org", true},
        {"user@example", false},        // no dot in the domain
        {"user@-example.org", false},   // hyphen at a label's edge
        {"user@example-.org", false},
        {"user@example..org", false},
        {".user@example.org", false},   // leading, trailing and double dots
        {"user.@example.org", false},
        {"us..er@example.org", false},
        {"user@@example.org", false},
        {"us@er@example.org", false},
        {" user@example.org", false},   // blanks
        {"user@example.org ", false},
        {"us er@example.org", false},
        {"<user@example.org>", false},  // brackets
        {"user@example.org\r\nBcc: x@y.z", false},
        {"user\n@example.org", false},
        {"user@exam\tple.org", false},
        {"", false},
        {"@example.org", false},
        {"user@", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mail::address_t("", c.text, false).isValid(), c.valid) << c.text;
        EXPECT_EQ(mail::address_t::isValidAddress(c.text), c.valid) << c.text;
    }
    EXPECT_FALSE(mail::address_t::isValidAddress(std::string(300, 'a') + "@example.org"));
}

TEST(mailAddress, HeaderAndEnvelopeForms) {
    const mail::address_t named("Upper Air Station", "ua@example.org", false);
    EXPECT_EQ(named.format(false), "Upper Air Station <ua@example.org>");
    EXPECT_EQ(named.format(true), "<ua@example.org>");
    const mail::address_t bare("", "ua@example.org", true);
    EXPECT_EQ(bare.format(false), "<ua@example.org>");
    EXPECT_EQ(bare.format(true), "<ua@example.org>");
    EXPECT_TRUE(bare.isHidden());
    const mail::address_t bracketed("Name", "<ua@example.org>", false);
    EXPECT_EQ(bracketed.format(false), "Name <ua@example.org>");
    EXPECT_EQ(bracketed.format(true), "<ua@example.org>");
}

struct parseCase_t {
    const char* text;
    const char* name;
    const char* address;
};

TEST(mailAddress, TextConstructor) {
    const parseCase_t cases[] = {
        {"Upper Air  <ua@example.org>", "Upper Air", "ua@example.org"},
        {"  Station Ops <  ops@example.org  >", "Station Ops", "ops@example.org"},
        {"ua@example.org", "", "ua@example.org"},
        {"ops-team+temp@met-office.example.org", "", "ops-team+temp@met-office.example.org"},
        {"Station <not an address>", "Station", ""},
        {"Station <ua@example.org", "", ""},
        {"<ua@example.org>", "", "ua@example.org"},
        {"not an address", "", ""},
        // Text after the brackets is a second mailbox: no one address.
        {"Name <ua@example.org> trailing text", "", ""},
        {"Archive <archive@example.org>, Second <second@example.org>", "", ""},
        // The brackets inside quotes are the name's.
        {"\"A <b@c.org>\" <archive@example.org>", "A <b@c.org>", "archive@example.org"},
        {" ua@example.org\t", "", "ua@example.org"}, // pasted with blanks around it
        {"\xC2\xA0Station\xC2\xA0<ua@example.org>", "Station", "ua@example.org"},
    };
    for (const auto& c : cases) {
        const mail::address_t a(std::string(c.text), true);
        EXPECT_EQ(a.name(), c.name) << c.text;
        EXPECT_EQ(a.address(), c.address) << c.text;
        EXPECT_TRUE(a.isHidden());
    }
}

// A recipient table's row as the sender and the report target read it.
TEST(mailAddress, EntriesAsOperatorsStoreThem) {
    const struct {
        const char* what;
        const char* name;
        const char* entry;
        const char* address; // the address taken; for an entry that is none, the entry as stored
        const char* takenName;
        const char* why; // empty for an address
        const char* quoted;
        // For an entry naming several addresses, the recipient each makes (header form).
        std::vector<std::string> each = {};
    } cases[] = {
        {"an address", "Centre", "centre@example.org", "centre@example.org", "Centre", "",
         "\"centre@example.org\""},
        {"a blank after it", "Centre", "centre@example.org ", "centre@example.org", "Centre", "",
         "\"centre@example.org \""},
        {"blanks and a tab around it", " Centre ", "\t centre@example.org \r\n", "centre@example.org",
         "Centre", "", "\"\\t centre@example.org \\r\\n\""},
        {"pasted no-break and zero-width spaces", "",
         "\xC2\xA0"
         "centre@example.org\xE2\x80\x8B",
         "centre@example.org", "", "",
         "\"\xC2\xA0"
         "centre@example.org\xE2\x80\x8B\""},
        {"a display name and the address in brackets", "", "Archive <archive@example.org>",
         "archive@example.org", "Archive", "", "\"Archive <archive@example.org>\""},
        {"the row's own name wins", "Station archive", " Archive <archive@example.org> ",
         "archive@example.org", "Station archive", "", "\" Archive <archive@example.org> \""},
        {"the bracket never closed", "", "Archive <archive@example.org", "Archive <archive@example.org", "",
         "it holds a blank", "\"Archive <archive@example.org\""},
        {"a blank inside", "Centre", "centre @example.org ", "centre @example.org ", "Centre",
         "it holds a blank", "\"centre @example.org \""},
        {"only blanks", "", "  ", "  ", "", "it is empty", "\"  \""},
        {"empty", "", "", "", "", "it is empty", "\"\""},
        {"no at sign", "", "centre.example.org", "centre.example.org", "", "it has no \"@\"",
         "\"centre.example.org\""},
        {"two at signs", "", "centre@@example.org", "centre@@example.org", "", "it has more than one \"@\"",
         "\"centre@@example.org\""},
        {"a mailbox with two dots", "", "cen..tre@example.org", "cen..tre@example.org", "",
         "the part before \"@\" is not a mailbox name", "\"cen..tre@example.org\""},
        {"a domain without a dot", "", "centre@example", "centre@example", "",
         "the part after \"@\" is not a domain name such as example.org", "\"centre@example\""},
        {"a control character", "", "centre@exa\x01mple.org", "centre@exa\x01mple.org", "",
         "it holds a blank", "\"centre@exa\\x01mple.org\""},
        // A To: line pasted from a mail program: one recipient per address.
        {"two named addresses after a comma", "", "Archive <archive@example.org>, Second <second@example.org>",
         "Archive <archive@example.org>, Second <second@example.org>", "", "it holds more than one address",
         "\"Archive <archive@example.org>, Second <second@example.org>\"",
         {"Archive <archive@example.org>", "Second <second@example.org>"}},
        {"a bare address after the brackets", "Station", "Archive <archive@example.org> second@example.org",
         "Archive <archive@example.org> second@example.org", "Station", "it holds more than one address",
         "\"Archive <archive@example.org> second@example.org\"",
         {"Archive <archive@example.org>", "Station <second@example.org>"}},
        {"two bracketed addresses", "", "<archive@example.org>, <second@example.org>",
         "<archive@example.org>, <second@example.org>", "", "it holds more than one address",
         "\"<archive@example.org>, <second@example.org>\"", {"<archive@example.org>", "<second@example.org>"}},
        {"brackets inside a quoted name", "", "\"A <b@c.org>\" <archive@example.org>", "archive@example.org",
         "A <b@c.org>", "", "\"\"A <b@c.org>\" <archive@example.org>\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const mail::address_t a = mail::entryAddress(c.name, c.entry, true);
        EXPECT_EQ(a.address(), c.address);
        EXPECT_EQ(a.name(), c.takenName);
        EXPECT_TRUE(a.isHidden());
        EXPECT_EQ(a.isValid(), std::string(c.why).empty());
        EXPECT_EQ(mail::whyNotAnAddress(c.entry).text, c.why);
        if (*c.why)
            EXPECT_EQ(mail::whyNotAnAddress(c.entry).context, "mail::address_t");
        EXPECT_EQ(mail::quotedEntry(c.entry), c.quoted);
        std::vector<std::string> each;
        for (const auto& recipient : mail::entryAddresses(c.name, c.entry, true)) {
            EXPECT_TRUE(recipient.isHidden());
            each.push_back(recipient.format(false));
        }
        EXPECT_EQ(each, c.each.empty() ? std::vector<std::string>{a.format(false)} : c.each);
    }
    EXPECT_EQ(mail::whyNotAnAddress(std::string(250, 'a') + "@example.org").text,
              "it is longer than 254 characters");
    // Each part in the reader's language; an entry holding "%2" stays as it is.
    const auto marked = [](const dt::trString& t) { return "[" + t.text + "]"; };
    EXPECT_EQ(mail::invalidEntryText("a %2 b", marked),
              "[\"a %2 b\" is not an e-mail address: [it holds a blank]]");
    EXPECT_EQ(mail::invalidEntryText("x", [](const dt::trString& t) { return t.text; }),
              "\"x\" is not an e-mail address: it has no \"@\"");
    // Several mailboxes, one of them no address: the entry is no recipient, and the text names that one.
    EXPECT_EQ(mail::entryAddresses("", "Archive <archive@example.org> second", false).size(), 1u);
    EXPECT_EQ(mail::invalidEntryText("Archive <archive@example.org> second", marked),
              "[\"Archive <archive@example.org> second\" holds more than one address, and \"second\" is not an "
              "e-mail address: [it has no \"@\"]]");
}

TEST(mailServer, UrlAndValidity) {
    EXPECT_EQ(mail::smtpServer_t("mail.example.org", 465, "l", "p", true).url(), "smtps://mail.example.org:465");
    EXPECT_EQ(mail::smtpServer_t("mail.example.org", 587, "l", "p", false).url(), "smtp://mail.example.org:587");
    EXPECT_EQ(mail::smtpServer_t("h:2525", 465, "l", "p", false).url(), "smtp://h:2525");
    EXPECT_TRUE(mail::smtpServer_t("h", 0, "l", "p", true).isValid());
    EXPECT_FALSE(mail::smtpServer_t("", 25, "l", "p", true).isValid());
    EXPECT_FALSE(mail::smtpServer_t("h", 25, "", "p", true).isValid());
    EXPECT_FALSE(mail::smtpServer_t("h", 25, "l", "", true).isValid());
    const mail::smtpServer_t unset;
    EXPECT_EQ(unset.port(), 0);
    EXPECT_FALSE(unset.isSecured());
    EXPECT_FALSE(unset.isValid());
}

struct typeCase_t {
    const char* fileName;
    const char* given;
    const char* expected;
};

TEST(mailAttachment, ContentTypeFromTheExtension) {
    const typeCase_t cases[] = {
        {"report.TXT", "", "text/plain"},
        {"flight.Tae3", "", "text/plain"},
        {"flight.zoro", "", "application/octet-stream"},
        {"noextension", "", "application/octet-stream"},
        {"music.AAC", "", "application/octet-stream"}, // only the capital key lists it
        {"table.xlsx", "", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"report.txt", "application/x-custom", "application/x-custom"},
    };
    const char bytes[] = "abc";
    for (const auto& c : cases)
        EXPECT_EQ(mail::attachment_t(bytes, 3, c.fileName, c.given).contentType(), c.expected) << c.fileName;
}

// A stream that cannot seek, as a pipe would be.
class forwardOnlyBuffer : public std::streambuf {
public:
    explicit forwardOnlyBuffer(std::string text) : text_(std::move(text)) {
        setg(text_.data(), text_.data(), text_.data() + text_.size());
    }

private:
    std::string text_;
};

TEST(mailAttachment, StreamsAreReadWhole) {
    std::string bytes("\0\r\n\xff" "data", 8);
    std::istringstream stream(bytes);
    char skipped[3];
    stream.read(skipped, 3); // read position not at the start
    const mail::attachment_t fromStream(stream, "flight.bin", "");
    EXPECT_EQ(std::string(fromStream.data(), fromStream.size()), bytes);
    EXPECT_EQ(fromStream.contentType(), "application/octet-stream");

    forwardOnlyBuffer buffer("piped bytes");
    std::istream piped(&buffer);
    const mail::attachment_t fromPipe(piped, "log.txt", "");
    EXPECT_EQ(std::string(fromPipe.data(), fromPipe.size()), "piped bytes");
    EXPECT_EQ(fromPipe.contentType(), "text/plain");
}

TEST(mailMessage, CharsetDefaultsToUtf8) {
    mail::email message;
    EXPECT_EQ(message.charset(), "UTF-8");
    message.setCharset("koi8-r");
    EXPECT_EQ(message.charset(), "koi8-r");
    message.setCharset("");
    EXPECT_EQ(message.charset(), "UTF-8");
}

TEST(mimeTypes, TableRows) {
    const std::pair<const char*, const char*> rows[] = {
        {".tae3", "text/plain"}, {".fm35", "text/plain"}, {".ground", "text/plain"}, {".layers", "text/plain"},
        {".m44", "text/plain"}, {".mact", "text/plain"}, {".m11", "text/plain"}, {".msnd", "text/plain"},
        {".tae16", "text/plain"}, {".storm", "text/plain"}, {".bin", "application/octet-stream"},
        {".dat", "application/octet-stream"}, {".txt", "text/plain"}, {".csv", "text/csv"}, {".xml", "text/xml"},
        {".json", "application/json"}, {".zip", "application/zip"}, {".7z", "application/x-7z-compressed"},
        {".gz", "application/x-gzip"}, {".pdf", "application/pdf"}, {".htm", "text/html"},
        {".html", "text/html"}, {".xls", "application/vnd.ms-excel"},
        {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {".doc", "application/msword"},
        {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {".png", "image/png"}, {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".gif", "image/gif"},
        {".svg", "image/svg+xml"}, {".mp3", "audio/mpeg"}, {".wav", "audio/wav"}, {".rtf", "application/rtf"},
        {".ini", "text/plain"}, {".cfg", "text/plain"},
        {".exe", "application/vnd.microsoft.portable-executable"}, {".msi", "application/octet-stream"},
        {".AAC", "audio/aac"}, {".AddIn", "text/xml"}, {".ADT", "audio/vnd.dlna.adts"}, {".ADTS", "audio/aac"},
        {".dtsConfig", "text/xml"}, {".IVF", "video/x-ivf"},
        {".searchConnector-ms", "application/windows-search-connector+xml"},
        {".SSISDeploymentManifest", "text/xml"}, {".WLMP", "application/wlmoviemaker"}, {".XOML", "text/plain"},
        {".ra", "audio/x-pn-realaudio"}, {".rm", "application/vnd.rn-realmedia"},
        // Open rows follow Debian's /etc/mime.types.
        {".mp4", "video/mp4"}, {".ogg", "audio/ogg"}, {".tar", "application/x-tar"}, {".webp", "image/webp"},
        {".odt", "application/vnd.oasis.opendocument.text"},
    };
    for (const auto& [key, type] : rows)
        EXPECT_EQ(mail::mimeTypeForExtension(key), type) << key;
    EXPECT_EQ(mail::mimeTableSize(), 642u);
}

TEST(mimeTypes, LookupIsExact) {
    for (const char* key : {".aac", ".TXT", "txt", "", ".zoro", " .txt", ".txt "})
        EXPECT_EQ(mail::mimeTypeForExtension(key), "application/octet-stream") << '"' << key << '"';
}

} // namespace

// RFC 5322 2.2.3: a long header line is folded before blanks, and unfolding
// (taking out each CRLF before a blank) gives the line back.
TEST(mailHeaders, LongLinesAreFoldedAtBlanks) {
    std::string subject = "Subject:";
    for (int i = 0; i < 60; ++i)
        subject += " sounding" + std::to_string(i);
    const std::string words(120, 'x');
    for (const std::string& line : {subject, std::string("Subject: short"), "Subject: " + words + " tail"}) {
        const std::string folded = mail::foldedHeader(line);
        std::string unfolded;
        size_t start = 0;
        for (size_t end; (end = folded.find("\r\n", start)) != std::string::npos; start = end + 2) {
            const std::string piece = folded.substr(start, end - start);
            // Within 78 where a blank allows it; each continuation starts with one.
            if (piece.find(words) == std::string::npos) {
                EXPECT_LE(piece.size(), 78u) << piece;
            }
            ASSERT_LT(end + 2, folded.size());
            EXPECT_EQ(folded[end + 2], ' ');
            unfolded += piece;
        }
        unfolded += folded.substr(start);
        EXPECT_EQ(unfolded, line);
    }
    // A word longer than a line stays whole: the limit of 998 is far.
    EXPECT_NE(mail::foldedHeader("Subject: " + words + " tail").find(words), std::string::npos);
}
