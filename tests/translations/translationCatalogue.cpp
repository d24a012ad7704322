/*
 * Reads a translation catalogue into a map from context and source text to the state of the entry,
 * and lists the source texts that have no finished one. readCatalogue loads the file and hands its
 * bytes to parseCatalogue, which walks the contexts and leaves each message to readMessage. The
 * helpers share one stream reader, so each must leave it on the end tag of its element for the
 * caller to go on with the next sibling. untranslatedTexts then works on the finished map alone.
 */
#include "translationCatalogue.h"

#include <QFile>
#include <QXmlStreamReader>

namespace kvTest {

namespace {

// The text of the element the reader stands on; lupdate writes a control
// character as <byte value="xd"/>.
QString elementText(QXmlStreamReader& xml) {
    QString text;
    // The reader is already inside the element, so the depth starts at 1 and reaches 0 at its own
    // end tag. The atEnd test stops the loop on a text that breaks off.
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::Characters:
            text += xml.text();
            break;
        case QXmlStreamReader::StartElement:
            ++depth;
            if (xml.name() == QLatin1String("byte")) {
                const QString value = xml.attributes().value("value").toString();
                // "xd" is read as hexadecimal and gives character 13; a value without the x is
                // decimal.
                text += QChar(value.startsWith('x') ? value.mid(1).toInt(nullptr, 16) : value.toInt());
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return text;
}

// Reads one <message> whose start tag the reader stands on.
void readMessage(QXmlStreamReader& xml, const std::string& context, catalogue_t& out) {
    std::string source;
    bool typed = false, obsolete = false, hasText = false;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("source")) {
            source = elementText(xml).toStdString();
        } else if (xml.name() == QLatin1String("translation")) {
            const QStringRef type = xml.attributes().value("type");
            // The flags are taken before the reader moves on, since type only refers to text held
            // elsewhere. Any type at all marks the entry as not finished.
            typed = !type.isEmpty();
            obsolete = type == QLatin1String("obsolete") || type == QLatin1String("vanished");
            // Plural entries hold their forms as children; each must be there.
            bool forms = false, allForms = true;
            QString text;
            while (xml.readNext() != QXmlStreamReader::EndElement ||
                   xml.name() != QLatin1String("translation")) {
                // A text that breaks off inside the translation records no entry; parseCatalogue
                // then reports the reader's error.
                if (xml.atEnd())
                    return;
                if (xml.isCharacters())
                    text += xml.text();
                if (xml.isStartElement() && xml.name() == QLatin1String("numerusform")) {
                    forms = true;
                    // One empty form is enough to make allForms false, and it stays so: the forms
                    // "%n file" and "" count as empty.
                    allForms = !xml.readElementText().isEmpty() && allForms;
                }
            }
            // With plural forms, text holds merely what stands between them and is ignored.
            // Without them, a translation of nothing but white space counts as empty.
            hasText = forms ? allForms : !text.trimmed().isEmpty();
        } else {
            xml.skipCurrentElement();
        }
    }
    catalogueState state = catalogueState::finished;
    // Obsolete is tested first because such an entry is typed as well and would otherwise pass as
    // unfinished. A message with no translation element ends up as empty.
    if (obsolete)
        state = catalogueState::obsolete;
    else if (typed)
        state = catalogueState::unfinished;
    else if (!hasText)
        state = catalogueState::empty;
    // The key is context and source alone, so a later message with the same pair replaces the
    // earlier one.
    out[{context, source}] = state;
}

} // namespace

bool parseCatalogue(const QByteArray& xmlText, catalogue_t& out, QString& error) {
    QXmlStreamReader xml(xmlText);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("TS")) {
        error = "not a translation catalogue";
        return false;
    }
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("context")) {
            xml.skipCurrentElement();
            continue;
        }
        // Starts empty for each context element. The name has to come before the messages, as they
        // are stored under the context read so far.
        std::string context;
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("name"))
                context = xml.readElementText().toStdString();
            else if (xml.name() == QLatin1String("message"))
                readMessage(xml, context, out);
            else
                xml.skipCurrentElement();
        }
    }
    // The loops above end in the same way on an error as at the end of the text, so the two are
    // told apart here. Entries read before the error stay in out.
    if (xml.hasError()) {
        error = xml.errorString() + " at line " + QString::number(xml.lineNumber());
        return false;
    }
    return true;
}

bool readCatalogue(const QString& file, catalogue_t& out, QString& error) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        error = "cannot read " + file;
        return false;
    }
    return parseCatalogue(in.readAll(), out, error);
}

std::vector<std::string> untranslatedTexts(const std::set<sourceText_t>& sources,
                                           const catalogue_t& catalogue) {
    std::vector<std::string> lines;
    for (const sourceText_t& source : sources) {
        const auto found = catalogue.find(source);
        // Stays null for a finished entry, which gives no line.
        const char* why = nullptr;
        if (found == catalogue.end())
            why = "not in the catalogue";
        else if (found->second == catalogueState::unfinished)
            why = "unfinished";
        else if (found->second == catalogueState::obsolete)
            why = "obsolete entry";
        else if (found->second == catalogueState::empty)
            why = "empty translation";
        if (why)
            lines.push_back(source.context + " | " + source.text + " | " + why);
    }
    return lines;
}

} // namespace kvTest
