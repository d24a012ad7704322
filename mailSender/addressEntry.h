#pragma once
// A recipient as an operator typed or pasted it into a recipient table: the
// blanks around it dropped, "Name <user@host>" taken apart, and for an entry
// that is still no address the words that name it and say why.
#include "mailSender/email.h"
#include "utilities/trString.h"

#include <functional>
#include <string>

namespace mail {

inline constexpr const char* addressTrContext = "mail::address_t";

// The text without the blanks around it: spaces, tabs, line breaks and the
// blanks a copy from a web page or a document brings along (no-break and
// zero-width spaces, a byte order mark).
std::string trimmedEntry(const std::string& text);

// The recipient of a table row. A valid address (after trimming) is taken
// as it is; "Name <user@host>" gives the address and, when the row has no
// name of its own, that name. Anything else keeps the entry as stored, which
// fails isValid and is named by invalidEntryText.
address_t entryAddress(const std::string& name, const std::string& entry, bool hidden);

// Why the entry is no address, in the address unit's context; empty for an address.
dt::trString whyNotAnAddress(const std::string& entry);

// The entry between double quotes, its blanks shown as they are and every
// control character as an escape ("\t", "\x01").
std::string quotedEntry(const std::string& entry);

// "<quoted entry> is not an e-mail address: <why>", each part put into the
// reader's language by translate.
std::string invalidEntryText(const std::string& entry,
                             const std::function<std::string(const dt::trString&)>& translate);

} // namespace mail
