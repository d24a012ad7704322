#pragma once
// Colours Lua source in the code editors: an ordered list of pattern rules
// (numbers, identifiers, function names, keywords, strings, line comments;
// a later rule paints over an earlier one) and block comments "--[[" ...
// "--]]" that may span lines. The colours are the current design's and are
// read again by updateFormats. GUI thread only.
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <vector>

class LuaHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    // Indexes of the formats.
    enum formatIndex_t : int {
        fmtNone = 0,
        fmtKeyword = 1,
        fmtIdentifier = 2,
        fmtLineComment = 3,
        fmtBlockComment = 4,
        fmtString = 5,
        fmtFunction = 6,
        fmtNumber = 7,
        fmtCount = 8,
    };
    // Block state: the block ends inside an open block comment.
    static constexpr int insideBlockComment = -3;

    struct rule_t {
        QRegularExpression pattern;
        int formatIndex = fmtNone;
    };

    explicit LuaHighlighter(QTextDocument* document);

    // Takes the colours of the current design again; a rehighlight shows them.
    void updateFormats();
    const std::vector<QTextCharFormat>& formats() const { return formats_; }

protected:
    void highlightBlock(const QString& text) override;

private:
    std::vector<rule_t> rules_;
    std::vector<QTextCharFormat> formats_;
};
