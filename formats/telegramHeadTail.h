#pragma once
// The head and tail texts a telegram configuration carries ("hdr-b",
// "hdr-e"): their declaration on the page "2. Telegram headers" and their
// text for one save, with the %group.key% macros expanded.
#include <cstdint>
#include <string>

namespace kvOptions {
class kvOptDescriptors;
}

namespace formats {

class fmtIOContext_t;

// "hdr-b" at the order given, "hdr-e" two after it: multi-line texts, empty
// by default, in the group given (none by default).
void declareHeadTailOptions(kvOptions::kvOptDescriptors& set, const std::string& ownerClass, int32_t order,
                            const std::string& group = std::string());

// The configuration's text of that key, expanded; empty when unset.
std::string headTailText(const fmtIOContext_t& context, const char* key);

} // namespace formats
