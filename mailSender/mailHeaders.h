#pragma once
// Header texts of an outgoing e-mail: free texts (subject, display names,
// file names) lose their line breaks, so that they cannot add header lines,
// non-ASCII texts become RFC 2047 encoded words (RFC 2231 parameters for
// attachment names), and long header lines are folded.
#include "mailSender/email.h"

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace mail {

// Without CR, LF and NUL.
std::string withoutLineBreaks(std::string_view text);

// The text unchanged when it is printable ASCII, else RFC 2047 "B" words in
// the charset (the texts of the program are UTF-8), at most 75 characters
// each, folded onto continuation lines; a multi-byte UTF-8 character is
// never split between words.
std::string encodedText(std::string_view text, std::string_view charset = "UTF-8");

// A display name for an address header: encoded words when it is not ASCII,
// a quoted string when it holds RFC 5322 specials.
std::string headerPhrase(std::string_view name);

// "Name <address>" with the name made safe, or "<address>" alone.
std::string headerAddress(const address_t& address);

// A list of addresses for To or Cc, separated by ", ".
std::string headerAddressList(const std::vector<address_t>& addresses);

// "Content-Disposition: attachment" with the file name: a printable ASCII
// name as "filename=", any other as RFC 2231's "filename*=UTF-8''...",
// continued in pieces (filename*0*=, filename*1*=, ...) when it is long.
std::string attachmentDisposition(std::string_view fileName);

// The file name as a quoted string of ASCII (other characters as "_"), for
// readers that know no RFC 2231: Content-Type's "name=" of an attachment
// whose name is not printable ASCII.
std::string asciiFileName(std::string_view fileName);

// Every byte a printable ASCII character, space to tilde.
bool isPrintableAscii(std::string_view text);

// The header line "Name: value" folded as RFC 5322 says: a CRLF put before
// blanks so that no line passes 78 characters where a blank allows it (and
// none 998); line breaks already in the text stay.
std::string foldedHeader(std::string_view line);

std::string base64Text(std::string_view bytes);

// The RFC 5322 date-time of an instant in the local time zone, with its UTC
// offset: "Tue, 15 Dec 2026 03:07:41 +0100". English names whatever the locale.
std::string dateHeader(std::time_t instant);

// A Message-ID "<unique@domain>", unique per call and process: the domain of
// the sender's address, else the host name.
std::string messageId(const address_t& sender);

} // namespace mail
