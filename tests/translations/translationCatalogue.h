#pragma once
// A translation catalogue (.ts file) as the check reads it, and the source
// texts that have no finished translation in it.
#include <QByteArray>
#include <QString>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace kvTest {

struct sourceText_t {
    std::string context;
    std::string text;
    bool operator<(const sourceText_t& other) const {
        return context != other.context ? context < other.context : text < other.text;
    }
    bool operator==(const sourceText_t& other) const {
        return context == other.context && text == other.text;
    }
};

// What the catalogue holds for one source text. Only a finished entry reaches
// the compiled translation: lrelease leaves out unfinished and obsolete ones.
enum class catalogueState { finished, unfinished, obsolete, empty };

using catalogue_t = std::map<sourceText_t, catalogueState>;

// The entries of a catalogue's XML text; false (with the reason) when it is not well formed.
bool parseCatalogue(const QByteArray& xml, catalogue_t& out, QString& error);
bool readCatalogue(const QString& file, catalogue_t& out, QString& error);

// One line per source text without a finished translation, in source order:
// "<context> | <text> | <why>".
std::vector<std::string> untranslatedTexts(const std::set<sourceText_t>& sources,
                                           const catalogue_t& catalogue);

} // namespace kvTest
