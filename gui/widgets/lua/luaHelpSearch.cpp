// The help search: exact, case-sensitive byte matches on UTF-8 names,
// argument names and types and help texts, run on every change of the text.
#include "gui/widgets/lua/luaHelpDialog.h"

namespace {

using env_t = luascript::luaEnvironment;

// Shorter texts are not searched at all.
constexpr int minSearchLength = 2;
// A snippet's text before the match is cut when longer, at a space at least
// beforeKept characters before the match.
constexpr int beforeLimit = 30;
// Both kept lengths lie below their limits, so a cut is tried only when the text is clearly longer
// than what remains.
constexpr int beforeKept = 28;
// The text after the match is cut when longer, at the first space from afterKept on.
constexpr int afterLimit = 50;
constexpr int afterKept = 47;

// The position is a byte offset into the UTF-8 text, not a character index, and is npos after a
// failed search, so it may be used only when the result is true.
bool findIn(const std::string& text, const std::string& wanted, size_t& position) {
    position = text.find(wanted);
    return position != std::string::npos;
}

} // namespace

// Gives each object, module and class at most one hit, from the first source that matches. Names
// come before help texts, so the snippet shows the most direct reason for the hit.
luaHelpDialog::searchResults_t luaHelpDialog::searchEntities(const QString& text) {
    searchResults_t results;
    const std::string wanted = text.toStdString();
    size_t position = 0;

    for (const object_t& object : environment_->objects()) {
        // Stores a copy of the text, because help texts arrive here as temporaries, while the
        // object is kept as a pointer into the registry.
        auto hit = [&](const std::string& found) {
            if (!findIn(found, wanted, position))
                return false;
            results.objects.push_back({found, position, -1, &object});
            return true;
        };
        if (hit(object.item.name))
            continue;
        bool found = false;
        // All argument names are tried before any argument type, so a name match in the last
        // argument beats a type match in the first.
        for (size_t i = 0; i < object.args.size() && !found; ++i)
            found = hit(object.args[i].name);
        for (size_t i = 0; i < object.args.size() && !found; ++i)
            found = hit(object.args[i].type);
        if (found)
            continue;
        // The key is built only after names and types have failed, which saves the lookups for
        // most direct hits.
        const std::string key = objectKey(object);
        // The " " that helpData answers for a missing text cannot match, since showSearchResults
        // passes on texts of two characters or more.
        if (hit(helpData(key).toStdString()))
            continue;
        for (size_t i = 0; i < object.args.size() && !found; ++i)
            found = hit(helpData(key + ".arg." + object.args[i].name).toStdString());
    }

    const auto& modules = environment_->modules();
    for (size_t m = 0; m < modules.size(); ++m) {
        if (findIn(modules[m], wanted, position)) {
            results.modules.push_back({modules[m], position, int(m), nullptr});
            continue;
        }
        const std::string text = helpData("module:" + modules[m]).toStdString();
        if (findIn(text, wanted, position))
            results.modules.push_back({text, position, int(m), nullptr});
    }

    const auto& classes = environment_->classes();
    for (size_t c = 0; c < classes.size(); ++c) {
        if (findIn(classes[c].name, wanted, position)) {
            results.classes.push_back({classes[c].name, position, int(c), nullptr});
            continue;
        }
        // The same key as in classDescription, so the search covers the text that the class page
        // shows.
        const std::string text = helpData("class:" + helpKey(classes[c].moduleIndex, int(c), nullptr)).toStdString();
        if (findIn(text, wanted, position))
            results.classes.push_back({text, position, int(c), nullptr});
    }
    return results;
}

QString luaHelpDialog::foundTextSnippet(const found_t& result, const QString& text) const {
    // The text is split at the byte position first and converted afterwards. Eight bytes of
    // Cyrillic before the match become four characters, so using the position on a converted
    // string would miss the match.
    QString before = QString::fromUtf8(result.text.data(), int(result.position));
    QString rest = QString::fromUtf8(result.text.data() + result.position, int(result.text.size() - result.position));
    QString after;
    // The rest begins with the match, so its first text.length() characters are highlighted and
    // what follows becomes the tail.
    if (text.length() < rest.length()) {
        after = rest.mid(text.length());
        rest = rest.left(text.length());
    }
    if (before.length() > beforeLimit) {
        // Walks back to a space so that no word is cut. With 40 characters before the match the
        // search starts at index 12; a space at 10 keeps the last 30. Without a space the text
        // stays whole.
        for (int i = before.length() - beforeKept; i >= 0; --i) {
            if (before[i] == ' ') {
                before = "..." + before.mid(i);
                break;
            }
        }
    }
    if (after.length() > afterLimit) {
        // Likewise forwards: in a tail of 80 characters with a space at index 49, the first 49 are
        // kept. Without a space from index 47 on, nothing is cut.
        for (int i = afterKept; i < after.length(); ++i) {
            if (after[i] == ' ') {
                after = after.left(i) + "...";
                break;
            }
        }
    }
    // The found text goes in unescaped: markup of a description stays markup.
    return before + "<span style=\"background-color: #FFFF00\">" + rest + "</span>" + after;
}

void luaHelpDialog::showSearchResults(const QString& text) {
    searchResults_t results;
    // A shorter text leaves the results empty and so ends in the "No entities found" page.
    if (text.length() >= minSearchLength)
        results = searchEntities(text);
    beginPage();
    if (results.objects.empty() && results.modules.empty() && results.classes.empty()) {
        page_ += tr("No entities found: %1").arg(text);
        endPage();
        return;
    }
    page_ += tr("<table cellspacing=\"4\"><tr><td>Type</td><td>Object</td><td>Found ref text</td></tr>");
    for (const found_t& found : results.modules)
        page_ += tr("<tr><td>Module</td><td>%1</td><td>%2</td></tr>")
                     .arg(moduleLink(found.index), foundTextSnippet(found, text));
    const auto& classes = environment_->classes();
    // The indices come from this same list in searchEntities, so they are used without a bounds
    // check.
    for (const found_t& found : results.classes)
        page_ += tr("<tr><td>Class</td><td>%1</td><td>%2</td></tr>")
                     .arg(qualifiedPrefix(found.index, classes[size_t(found.index)].moduleIndex, QString()),
                          foundTextSnippet(found, text));
    for (const found_t& found : results.objects)
        page_ += QString("<tr><td>%1</td><td>%2</td><td>%3</td></tr>")
                     .arg(kindTitle(*found.object), memberPrefix(*found.object) + objectLink(*found.object),
                          foundTextSnippet(found, text));
    page_ += "</table>";
    endPage();
}
