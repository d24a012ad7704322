#pragma once
// A recipient as an operator typed or pasted it into a recipient table: the
// blanks around it dropped, "Name <user@host>" taken apart, and for an entry
// that is still no address the words that name it and say why.
#include "mailSender/email.h"
#include "utilities/trString.h"

#include <functional>
#include <string>
#include <vector>

namespace mail {

inline constexpr const char* addressTrContext = "mail::address_t";

// The text without the blanks around it: spaces, tabs, line breaks and the
// blanks a copy from a web page or a document brings along (no-break and
// zero-width spaces, a byte order mark).
std::string trimmedEntry(const std::string& text);

// One mailbox of an entry: "Name <user@host>", "\"Quoted, name\" <user@host>"
// or a bare address.
struct mailbox_t {
    std::string text;    // as it stands in the entry, without the blanks around it
    std::string name;    // the display name, its quotes dropped
    std::string address; // what stands in the angle brackets, or the bare address
    bool isAddress = false;
};

// One mailbox: the address is the "<...>" outside any quoted part, and the
// text before it is the name; anything after it makes the text no mailbox.
mailbox_t readMailbox(const std::string& text);

// The mailboxes an entry names, read as mail programs read an address list:
// a comma or semicolon outside quotes and angle brackets, and the end of a
// "<...>", end one. An entry that names none is one mailbox that is no address.
std::vector<mailbox_t> entryMailboxes(const std::string& entry);

// The recipient of a table row. A valid address (after trimming) is taken
// as it is; "Name <user@host>" gives the address and, when the row has no
// name of its own, that name. Anything else keeps the entry as stored, which
// fails isValid and is named by invalidEntryText. An entry naming more than
// one mailbox is no address either.
address_t entryAddress(const std::string& name, const std::string& entry, bool hidden);

// The recipients of a table row: one per mailbox of an entry that names
// several, each an address (its own name, else the row's); otherwise the one
// entryAddress gives.
std::vector<address_t> entryAddresses(const std::string& name, const std::string& entry, bool hidden);

// Why the entry is no address, in the address unit's context; empty for an address.
dt::trString whyNotAnAddress(const std::string& entry);

// The entry between double quotes, its blanks shown as they are and every
// control character as an escape ("\t", "\x01").
std::string quotedEntry(const std::string& entry);

// "<quoted entry> is not an e-mail address: <why>", each part put into the
// reader's language by translate; for an entry of several mailboxes, the
// first that is no address named with why.
std::string invalidEntryText(const std::string& entry,
                             const std::function<std::string(const dt::trString&)>& translate);

} // namespace mail
