#pragma once
// Option keys whose values must never reach a log: passwords, keys, password
// hashes and salts. Every log line of the options system that shows a value
// passes it through loggableValue.
#include <string>
#include <string_view>

namespace kvOptions {

// Shown in logs instead of a secret value.
inline constexpr std::string_view hiddenValueText = "<hidden>";

// True when the key ends with one of the secret suffixes (and, for rules that
// name one, also begins with the rule's prefix). Thread-safe.
bool isSecretKey(std::string_view key);

// Adds a rule: keys that begin with requiredPrefix (any key when empty) and
// end with suffix are secret. Modules call it when they declare a secret
// option; an empty suffix or a rule already present is ignored. Thread-safe.
void addSecretKeySuffix(std::string_view suffix, std::string_view requiredPrefix = {});

// The value itself, or hiddenValueText when the key is secret.
std::string loggableValue(std::string_view key, std::string_view value);

} // namespace kvOptions
