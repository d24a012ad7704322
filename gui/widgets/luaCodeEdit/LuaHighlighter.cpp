#include "gui/widgets/luaCodeEdit/LuaHighlighter.h"

#include "gui/guiUtils/designConfig.h"

namespace {

const QString blockOpener = QStringLiteral("--[[");
const QString blockCloser = QStringLiteral("--]]");

// Design palette entries of the formats 1 to 7.
constexpr size_t paletteOf[LuaHighlighter::fmtCount] = {0, 104, 108, 105, 106, 107, 102, 103};

const char* const keywords[] = {"do",     "end",    "for",   "while",    "if",    "then",   "else",
                                "elseif", "repeat", "until", "function", "local", "return", "in",
                                "break",  "not",    "nil",   "and",      "or",    "true",   "false"};

} // namespace

LuaHighlighter::LuaHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
    updateFormats();
    rules_.push_back({QRegularExpression(R"([-+]?(?:(?:\d+\.\d+)|(?:\.\d+)|(?:\d+\.?)))"), fmtNumber});
    rules_.push_back({QRegularExpression(R"(\b[A-Za-z][A-Za-z0-9_]*\b)"), fmtIdentifier});
    rules_.push_back({QRegularExpression(R"(\b[A-Za-z0-9_]+ *(?=\())"), fmtFunction});
    for (const char* word : keywords)
        rules_.push_back(
            {QRegularExpression(QStringLiteral("\\b%1\\b").arg(QLatin1String(word))), fmtKeyword});
    rules_.push_back({QRegularExpression(R"("[^"]*")"), fmtString});
    rules_.push_back({QRegularExpression(R"('[^']*')"), fmtString});
    rules_.push_back({QRegularExpression(R"(--[^\n]*)"), fmtLineComment});
}

void LuaHighlighter::updateFormats() {
    formats_.resize(fmtCount);
    const DesignConfig& design = DesignConfig::instance();
    for (int i = fmtKeyword; i < fmtCount; ++i)
        formats_[i].setForeground(QBrush(design.color(paletteOf[i])));
    formats_[fmtKeyword].setFontWeight(QFont::Bold);
    formats_[fmtLineComment].setFontItalic(true);
    formats_[fmtBlockComment].setFontItalic(true);
}

void LuaHighlighter::highlightBlock(const QString& text) {
    int start = 0;
    if (previousBlockState() == insideBlockComment) {
        const int closer = text.indexOf(blockCloser);
        if (closer < 0) {
            setCurrentBlockState(insideBlockComment);
            setFormat(0, text.length(), formats_[fmtBlockComment]);
            return;
        }
        start = closer + blockCloser.length();
        setFormat(0, start, formats_[fmtBlockComment]);
        setCurrentBlockState(0);
    }
    for (;;) {
        const int opener = text.indexOf(blockOpener, start);
        setCurrentBlockState(0);
        if (opener < 0)
            break;
        const int closer = text.indexOf(blockCloser, opener + blockOpener.length() - 1);
        if (closer < 0) {
            setCurrentBlockState(insideBlockComment);
            setFormat(opener, text.length() - opener, formats_[fmtBlockComment]);
            return;
        }
        const int end = closer + blockCloser.length();
        setFormat(opener, end - opener, formats_[fmtBlockComment]);
        start = end;
    }
    for (const rule_t& rule : rules_) {
        auto matches = rule.pattern.globalMatch(text, start);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            if (match.capturedLength() > 0)
                setFormat(match.capturedStart(), match.capturedLength(), formats_[rule.formatIndex]);
        }
    }
}
