#pragma once
// The core's translatable texts as the running program holds them: every
// option declaration of every tree and component (page path, group, caption,
// units, button, prefly description, choices, table columns and actions), the
// component types, the output formats, the flight completion codes and the
// mail sender's outcome texts, each with the context the window translates it in.
#include "translationCatalogue.h"

#include <memory>
#include <set>

namespace kvApp {
class kvApplication;
}
namespace kvOptions {
class kvOptDescriptors;
}

namespace kvTest {

// Adds what the window shows of one descriptor set. A choice whose caption
// is in dataTexts names a live object (a session's title, a component's
// description) and is no catalogue text.
void addDescriptorSetTexts(kvOptions::kvOptDescriptors& set, const std::set<std::string>& dataTexts,
                           std::set<sourceText_t>& out);

// Adds a text with its context; a text without a context is shown as it is.
void addText(const std::string& context, const std::string& text, std::set<sourceText_t>& out);

} // namespace kvTest
