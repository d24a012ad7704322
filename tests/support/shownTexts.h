#pragma once
// Every text a window shows the operator, gathered from the widgets as they
// stand (window and tab titles, labels, buttons, group titles, tool tips,
// placeholders, combo box entries, actions of tool bars and menus, headers
// of item views, the items of trees and lists), and the checks that they are
// in the language asked for: the Russian window has no Latin word outside an
// allow-list and no text the catalogue has in English only as its source,
// the English one no Cyrillic letter.
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMetaObject>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTabBar>
#include <QTableView>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QTreeView>
#include <QWidget>
#include <QWidgetAction>
#include <QXmlStreamReader>

#include <string>
#include <utility>
#include <vector>

namespace kvTest {

struct shownText_t {
    std::string where; // the window, and the kind of text in it
    QString text;
};

// A text as read: markup and mnemonic marks dropped.
inline QString readableText(QString text) {
    if (Qt::mightBeRichText(text))
        text = QTextDocumentFragment::fromHtml(text).toPlainText();
    text.remove(QRegularExpression("&(?!&)"));
    return text.trimmed();
}

class shownTexts {
public:
    void add(const std::string& where, const QString& text) {
        const QString readable = readableText(text);
        if (!readable.isEmpty())
            texts_.push_back({where, readable});
    }

    // The window's visible widgets under root (root included); menus of
    // tool buttons are opened as the operator opens them. Without items, the
    // entries of trees and lists are left out: in some windows they are data
    // (a script library's names, the scripting interface's identifiers).
    void addWidget(QWidget& root, const std::string& where, bool items = true) {
        items_ = items;
        addOne(root, where);
        for (QWidget* w : root.findChildren<QWidget*>())
            if (w->isVisibleTo(&root) && !qobject_cast<QMenu*>(w))
                addOne(*w, where);
        items_ = true;
    }

    // A menu as the operator opens it (rebuilt by its aboutToShow), its
    // submenus too; where names the path of menus.
    void addMenu(QMenu& menu, const std::string& where) {
        if (menusSeen_.contains(&menu))
            return;
        menusSeen_.insert(&menu);
        QMetaObject::invokeMethod(&menu, "aboutToShow");
        add(where + " (menu title)", menu.title());
        for (QAction* action : menu.actions()) {
            if (!action->isVisible() || action->isSeparator())
                continue;
            const std::string at = where + " > " + readableText(action->text()).toStdString();
            addAction(*action, where);
            if (auto* labelAction = qobject_cast<QWidgetAction*>(action); labelAction && labelAction->defaultWidget())
                addWidget(*labelAction->defaultWidget(), where);
            if (action->menu())
                addMenu(*action->menu(), at);
        }
    }

    const std::vector<shownText_t>& texts() const { return texts_; }

private:
    void addAction(QAction& action, const std::string& where) {
        add(where + " (action)", action.text());
        if (action.toolTip() != action.text() && action.toolTip() != readableText(action.text()))
            add(where + " (action tool tip)", action.toolTip());
    }

    void addItems(const QAbstractItemModel& model, const QModelIndex& parent, const std::string& where,
                  int depth) {
        // Bounded: a list of the operator's data can be long, its texts are data.
        constexpr int rowsLooked = 200;
        for (int r = 0; r < model.rowCount(parent) && r < rowsLooked; ++r) {
            const QModelIndex index = model.index(r, 0, parent);
            add(where, model.data(index, Qt::DisplayRole).toString());
            add(where + " (tool tip)", model.data(index, Qt::ToolTipRole).toString());
            if (depth < 8)
                addItems(model, index, where, depth + 1);
        }
    }

    void addOne(QWidget& w, const std::string& window) {
        const std::string where = window + ": " + w.metaObject()->className();
        if (w.isWindow())
            add(where + " (window title)", w.windowTitle());
        add(where + " (tool tip)", w.toolTip());
        if (auto* label = qobject_cast<QLabel*>(&w))
            add(where, label->text());
        if (auto* link = qobject_cast<QCommandLinkButton*>(&w))
            add(where + " (description)", link->description());
        if (auto* button = qobject_cast<QAbstractButton*>(&w)) {
            add(where, button->text());
            if (auto* tool = qobject_cast<QToolButton*>(&w); tool && tool->menu())
                addMenu(*tool->menu(), where + " menu");
        }
        if (auto* group = qobject_cast<QGroupBox*>(&w))
            add(where, group->title());
        if (auto* edit = qobject_cast<QLineEdit*>(&w))
            add(where + " (placeholder)", edit->placeholderText());
        if (auto* box = qobject_cast<QComboBox*>(&w); box && !box->isEditable())
            for (int i = 0; i < box->count(); ++i)
                add(where + " (entry)", box->itemText(i));
        if (auto* tabs = qobject_cast<QTabBar*>(&w))
            for (int i = 0; i < tabs->count(); ++i) {
                add(where + " (tab)", tabs->tabText(i));
                add(where + " (tab tool tip)", tabs->tabToolTip(i));
            }
        // A tool bar's actions, those folded behind its extension button too.
        if (!qobject_cast<QMenu*>(&w) && !qobject_cast<QAbstractButton*>(&w))
            for (QAction* action : w.actions())
                if (action->isVisible() && !action->isSeparator())
                    addAction(*action, where);
        if (auto* view = qobject_cast<QAbstractItemView*>(&w); view && view->model()) {
            const QAbstractItemModel& model = *view->model();
            auto* table = qobject_cast<QTableView*>(view);
            auto* tree = qobject_cast<QTreeView*>(view);
            const QHeaderView* header = table ? table->horizontalHeader() : tree ? tree->header() : nullptr;
            if (header && !header->isHidden())
                for (int c = 0; c < model.columnCount(); ++c)
                    if (!header->isSectionHidden(c))
                        add(where + " (header)", model.headerData(c, Qt::Horizontal).toString());
            // Trees and lists name what the operator chooses; a table's cells
            // are data, and so are the files a file dialog lists.
            if (items_ && (tree || qobject_cast<QListView*>(view)) && !model.inherits("QFileSystemModel"))
                addItems(model, QModelIndex(), where + " (item)", 0);
        }
    }

    std::vector<shownText_t> texts_;
    QSet<const QMenu*> menusSeen_;
    bool items_ = true;
};

// What the operator's language allows in a text besides its own words.
struct languageAllowances_t {
    // Whole words that are the same in every language: unit symbols,
    // product, standard and encoding names.
    QSet<QString> words;
    // Texts kept as they stand: product names of several words, the names,
    // folders and files the test gave the station.
    QStringList phrases;
};

// Names every language writes alike: the program's, products' and
// standards' names, unit symbols; acronyms, codes ("GP26", "S7") and
// version numbers pass by their form.
inline languageAllowances_t commonAllowances() {
    languageAllowances_t allowed;
    for (const char* word :
         {"Kestrovin", "linux", "x64", "Qt", "GCC", "Clang", "Lua", "Ostra", "Quilm", "Tesseline", "Ethernet", "Meteo", "Kaysam", "Totex",
          "Guangzhou", "Shuangyi", "ChemChina", "Zhuzhou", "InterMet", "Shanghai", "Nanjing", "OpenStreetMap",
          "wikimedia", "stamen", "Windows", "koi8", "r", "info", "tu", "crd", "English", "C"})
        allowed.words.insert(word);
    allowed.phrases = QStringList{"Map tiler", "OSM intel", "Toner (stamen)", "E-Mail"};
    return allowed;
}

// The words of the text foreign to the language: Latin words in a Russian
// text, Cyrillic ones in an English text. File names and paths are kept.
inline QStringList foreignWords(const QString& text, bool russian, const languageAllowances_t& allowed) {
    // A zero-width space only marks where a long word may wrap.
    QString rest = QString(text).remove(QChar(u'\u200B'));
    for (const QString& phrase : allowed.phrases)
        if (!phrase.isEmpty())
            rest.replace(phrase, " ");
    static const QRegularExpression latin("[A-Za-z]");
    static const QRegularExpression cyrillic("[\\x{0400}-\\x{04FF}]");
    static const QRegularExpression fileLike("(^[.:~]?/)|(^\\*?\\.[A-Za-z0-9]+$)|(^[\\w-]+\\.[A-Za-z][A-Za-z0-9]{1,4}$)");
    // Acronyms and codes: capitals and digits; sizes "800x600"; versions "v5.15".
    static const QRegularExpression codeLike("^([A-Z0-9]*[A-Z][A-Z0-9]*|\\d+x\\d+|v\\d[\\d.]*|x\\d+)$");
    QStringList foreign;
    for (QString word : rest.split(QRegularExpression("[\\s,;()\\[\\]«»\"'<>=+]+"), Qt::SkipEmptyParts)) {
        word.remove(QRegularExpression("^[^\\w/.:~*]+|[^\\w]+$"));
        if (word.isEmpty())
            continue;
        if (!russian) {
            if (word.contains(cyrillic))
                foreign << word;
            continue;
        }
        if (!word.contains(latin) || allowed.words.contains(word) || word.contains(fileLike))
            continue;
        // A word of allowed parts joined by hyphens, slashes or dots ("GPS-приёмник", "UTF-8").
        bool allParts = true;
        for (const QString& part : word.split(QRegularExpression("[-_/.:]"), Qt::SkipEmptyParts))
            allParts = allParts && (!part.contains(latin) || allowed.words.contains(part) || part.contains(codeLike));
        if (!allParts)
            foreign << word;
    }
    return foreign;
}

// One line per text with a foreign word: "where: 'text'".
inline std::vector<std::string> foreignTexts(const std::vector<shownText_t>& texts, bool russian,
                                             const languageAllowances_t& allowed) {
    std::vector<std::string> lines;
    QSet<QString> reported;
    for (const shownText_t& shown : texts) {
        const QStringList words = foreignWords(shown.text, russian, allowed);
        const QString key = QString::fromStdString(shown.where) + shown.text;
        if (words.isEmpty() || reported.contains(key))
            continue;
        reported.insert(key);
        lines.push_back(shown.where + ": '" + shown.text.toStdString() + "'");
    }
    return lines;
}

// The English source texts of a translation catalogue (a .ts file) that
// the Russian window must not show as they stand: those whose Russian
// differs from them. A source with placeholders ("Meteo session %1") stands
// for every text made of it. Sources without a Latin letter besides their
// placeholders are left out, and so are texts the catalogue writes the same
// in Russian ("OK", "UTC+3", product names).
class englishSources {
public:
    bool read(const QString& file, QString& error) {
        QFile catalogue(file);
        if (!catalogue.open(QIODevice::ReadOnly)) {
            error = file + ": " + catalogue.errorString();
            return false;
        }
        QXmlStreamReader xml(&catalogue);
        QString source;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("source"))
                source = elementText(xml);
            else if (xml.name() == QLatin1String("translation"))
                add(source, elementText(xml));
        }
        if (xml.hasError())
            error = file + ": " + xml.errorString();
        return !xml.hasError() && entries_ > 0;
    }

    // For the English catalogue: a source left untranslated is the text the
    // window shows, so it passes like one the catalogue writes the same.
    void setUntranslatedShown(bool shown) { untranslatedShown_ = shown; }

    // One entry: the source and its Russian (empty when not translated).
    void add(const QString& source, const QString& russian) {
        const QString text = readableText(source);
        static const QRegularExpression placeholder("%L?\\d+|%n");
        static const QRegularExpression latin("[A-Za-z]");
        if (!QString(text).remove(placeholder).contains(latin))
            return;
        ++entries_;
        const bool same = (untranslatedShown_ && russian.isEmpty()) || readableText(russian) == text;
        if (!text.contains(placeholder)) {
            (same ? sameExact_ : english_).insert(text);
            return;
        }
        QStringList literals = text.split(placeholder);
        for (QString& literal : literals)
            literal = QRegularExpression::escape(literal);
        pattern_t made{text.section(placeholder, 0, 0), text.section(placeholder, -1),
                       QRegularExpression("\\A" + literals.join("(?:.*)") + "\\z",
                                          QRegularExpression::DotMatchesEverythingOption)};
        (same ? samePatterns_ : englishPatterns_).push_back(std::move(made));
    }

    // Whether the Russian window shows the text untranslated.
    bool english(const QString& text) const {
        if (sameExact_.contains(text) || matches(samePatterns_, text))
            return false;
        return english_.contains(text) || matches(englishPatterns_, text);
    }

private:
    struct pattern_t {
        QString prefix; // the literal text before the first placeholder
        QString suffix; // and after the last
        QRegularExpression whole;
    };

    static bool matches(const std::vector<pattern_t>& patterns, const QString& text) {
        for (const pattern_t& p : patterns)
            if (text.startsWith(p.prefix) && text.endsWith(p.suffix) && p.whole.match(text).hasMatch())
                return true;
        return false;
    }

    // lupdate writes a carriage return as <byte value="xd"/>; a plural
    // translation's forms stand in numerusform elements.
    static QString elementText(QXmlStreamReader& xml) {
        QString text;
        int depth = 1;
        while (depth > 0 && !xml.atEnd()) {
            xml.readNext();
            if (xml.isCharacters())
                text += xml.text();
            if (xml.isStartElement() && xml.name() == QLatin1String("byte"))
                text += QChar(xml.attributes().value("value").toString().toUShort(nullptr, 16));
            if (xml.isStartElement())
                ++depth;
            else if (xml.isEndElement())
                --depth;
        }
        return text;
    }

    QSet<QString> english_;
    QSet<QString> sameExact_;
    std::vector<pattern_t> englishPatterns_;
    std::vector<pattern_t> samePatterns_;
    size_t entries_ = 0;
    bool untranslatedShown_ = false;
};

// One line per text of the Russian window that is an English source text as
// it stands: "where: 'text'". Texts the allowances name whole (the test's own
// data, product names) pass.
inline std::vector<std::string> sourceTexts(const std::vector<shownText_t>& texts,
                                            const englishSources& sources,
                                            const languageAllowances_t& allowed) {
    std::vector<std::string> lines;
    QSet<QString> reported;
    for (const shownText_t& shown : texts) {
        const QString key = QString::fromStdString(shown.where) + shown.text;
        if (allowed.words.contains(shown.text) || allowed.phrases.contains(shown.text) ||
            !sources.english(shown.text) || reported.contains(key))
            continue;
        reported.insert(key);
        lines.push_back(shown.where + ": '" + shown.text.toStdString() + "'");
    }
    return lines;
}

inline std::string joinedTextLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines)
        text += "  " + line + "\n";
    return text;
}

} // namespace kvTest
