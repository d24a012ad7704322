#include "gui/widgets/luaCodeEdit/QLuaCodeEdit.h"

#include "gui/guiUtils/designConfig.h"
#include "gui/widgets/luaCodeEdit/LuaHighlighter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBlock>

#include <algorithm>

namespace {

// Design palette entries.
constexpr size_t currentLineColour = 101;
constexpr size_t lineNumberColour = 109;
constexpr size_t lineNumberBackground = 110;
const QColor errorLineColour(255, 0, 0, 190);
const QColor pausedLineColour(200, 230, 0, 190);
// Room around the digits of the margin.
constexpr int marginPadding = 10;
constexpr int numberRightGap = 4;

int countMatches(const QString& line, const QRegularExpression& pattern) {
    int n = 0;
    for (auto it = pattern.globalMatch(line); it.hasNext(); it.next())
        ++n;
    return n;
}

QTextEdit::ExtraSelection band(const QColor& colour, const QTextCursor& cursor) {
    QTextEdit::ExtraSelection selection;
    selection.format.setBackground(colour);
    selection.format.setProperty(QTextFormat::FullWidthSelection, true);
    selection.cursor = cursor;
    selection.cursor.clearSelection();
    return selection;
}

} // namespace

LineNumberArea::LineNumberArea(QLuaCodeEdit* editor) : QWidget(editor), editor_(editor) {}

QSize LineNumberArea::sizeHint() const {
    return {editor_->lineNumberAreaWidth(), 0};
}

void LineNumberArea::paintEvent(QPaintEvent* event) {
    editor_->lineNumberAreaPaintEvent(event);
}

QLuaCodeEdit::QLuaCodeEdit() : QPlainTextEdit(nullptr) {
    highlighter_ = new LuaHighlighter(document());
    lineNumberArea_ = new LineNumberArea(this);
    connect(this, &QPlainTextEdit::blockCountChanged, this, &QLuaCodeEdit::updateLineNumberAreaWidth);
    connect(this, &QPlainTextEdit::updateRequest, this, &QLuaCodeEdit::updateLineNumberArea);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &QLuaCodeEdit::recalcAdditionalHighlights);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // Typing removes the error mark; the paused mark stays.
        if (errorLine_ > 0) {
            errorLine_ = -1;
            recalcAdditionalHighlights();
        }
    });
    updateLineNumberAreaWidth(0);
    recalcAdditionalHighlights();
    setLineWrapMode(QPlainTextEdit::NoWrap);
    installEventFilter(this);
    QFont mono = font();
    mono.setFamily(QStringLiteral("Courier"));
    mono.setFixedPitch(true);
    // Where no Courier is installed a fixed-pitch face takes its place.
    mono.setStyleHint(QFont::Monospace);
    setFont(mono);
    setForegroundRole(QPalette::WindowText);
}

QLuaCodeEdit::~QLuaCodeEdit() = default;

int QLuaCodeEdit::lineNumberAreaWidth() const {
    int n = std::max(1, blockCount());
    int digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return marginPadding + digits * fontMetrics().horizontalAdvance(QLatin1Char('9'));
}

void QLuaCodeEdit::updateLineNumberAreaWidth(int) {
    setViewportMargins(lineNumberAreaWidth(), 0, 0, 0);
}

void QLuaCodeEdit::updateLineNumberArea(const QRect& rect, int dy) {
    if (dy != 0)
        lineNumberArea_->scroll(0, dy);
    else
        lineNumberArea_->update(0, rect.y(), lineNumberArea_->width(), rect.height());
    if (rect.contains(viewport()->rect()))
        updateLineNumberAreaWidth(0);
}

void QLuaCodeEdit::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect area = contentsRect();
    lineNumberArea_->setGeometry(QRect(area.left(), area.top(), lineNumberAreaWidth(), area.height()));
}

void QLuaCodeEdit::lineNumberAreaPaintEvent(QPaintEvent* event) {
    const DesignConfig& design = DesignConfig::instance();
    QPainter painter(lineNumberArea_);
    painter.setFont(font());
    painter.fillRect(event->rect(), design.color(lineNumberBackground));
    QTextBlock block = firstVisibleBlock();
    int number = block.blockNumber();
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    int bottom = top + qRound(blockBoundingRect(block).height());
    const int width = lineNumberArea_->width() - numberRightGap;
    const int lineHeight = fontMetrics().height();
    while (block.isValid() && top <= event->rect().bottom()) {
        if (block.isVisible() && bottom >= event->rect().top()) {
            painter.setPen(design.color(lineNumberColour));
            painter.drawText(0, top, width, lineHeight, Qt::AlignRight, QString::number(number + 1));
        }
        block = block.next();
        top = bottom;
        bottom = top + qRound(blockBoundingRect(block).height());
        ++number;
    }
}

void QLuaCodeEdit::recalcAdditionalHighlights() {
    QList<QTextEdit::ExtraSelection> selections;
    if (!isReadOnly() && QApplication::focusWidget() == this)
        selections.append(band(DesignConfig::instance().color(currentLineColour), textCursor()));
    if (errorLine_ > 0) {
        const QTextBlock block = document()->findBlockByLineNumber(errorLine_ - 1);
        if (block.isValid())
            selections.append(band(errorLineColour, QTextCursor(block)));
    }
    if (pausedLine_ > 0) {
        const QTextBlock block = document()->findBlockByLineNumber(pausedLine_ - 1);
        if (block.isValid())
            selections.append(band(pausedLineColour, QTextCursor(block)));
    }
    setExtraSelections(selections);
}

void QLuaCodeEdit::setMarkedLine(int& member, int line) {
    if (line == member)
        return;
    member = line;
    recalcAdditionalHighlights();
    if (line <= 0)
        return;
    const QTextBlock block = document()->findBlockByLineNumber(line - 1);
    if (block.isValid())
        setTextCursor(QTextCursor(block));
}

void QLuaCodeEdit::setErrorLine(int line) {
    setMarkedLine(errorLine_, line);
}

void QLuaCodeEdit::setPausedLine(int line) {
    setMarkedLine(pausedLine_, line);
}

void QLuaCodeEdit::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    recalcAdditionalHighlights();
}

void QLuaCodeEdit::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    emit onEditFinish();
    recalcAdditionalHighlights();
}

void QLuaCodeEdit::changeEvent(QEvent* event) {
    if (event->type() != QEvent::StyleChange) {
        QWidget::changeEvent(event);
        return;
    }
    highlighter_->updateFormats();
    highlighter_->rehighlight();
    setForegroundRole(QPalette::WindowText);
    updateLineNumberAreaWidth(0);
    update();
}

QString QLuaCodeEdit::spaceString(int n) {
    return n > 0 ? QString(n, QLatin1Char(' ')) : QString();
}

int QLuaCodeEdit::indentOfLine(const QString& line, bool countKeywords) const {
    int spaces = 0;
    while (spaces < line.size() && line[spaces] == QLatin1Char(' '))
        ++spaces;
    if (!countKeywords)
        return spaces;
    static const QRegularExpression openers[] = {
        QRegularExpression(R"(\bdo\b)"), QRegularExpression(R"(\bthen\b)"),
        QRegularExpression(R"(\brepeat\b)"), QRegularExpression(R"(\bfunction\b)")};
    static const QRegularExpression closers[] = {QRegularExpression(R"(\bend\b)"),
                                                 QRegularExpression(R"(\buntil\b)")};
    int steps = 0;
    for (const auto& pattern : openers)
        steps += countMatches(line, pattern);
    for (const auto& pattern : closers)
        steps -= countMatches(line, pattern);
    return spaces + steps * indentWidth_;
}

bool QLuaCodeEdit::enterPressed() {
    QTextCursor cursor = textCursor();
    const QTextBlock block = cursor.block();
    const QString line = block.text();
    if (line.isEmpty())
        return false;
    const int indent = indentOfLine(line, true);
    const QString simple = line.simplified();
    if (simple == QLatin1String("end") || simple == QLatin1String("else") ||
        simple.startsWith(QLatin1String("until"))) {
        QString rewritten;
        if (block.previous().isValid()) {
            rewritten = spaceString(indentOfLine(block.previous().text(), false) - indentWidth_) + simple;
        } else {
            const int k = std::min(static_cast<int>(line.size() - simple.size()), indentWidth_);
            rewritten = spaceString(line.size() - simple.size() - k) + simple;
        }
        // The line is replaced as a whole, wherever the cursor stands in it.
        cursor.beginEditBlock();
        cursor.setPosition(block.position());
        cursor.setPosition(block.position() + line.size(), QTextCursor::KeepAnchor);
        cursor.insertText(rewritten);
        cursor.insertText(QStringLiteral("\r") + spaceString(indent));
        cursor.endEditBlock();
        setTextCursor(cursor);
        return true;
    }
    cursor.insertText(QStringLiteral("\r") + spaceString(indent));
    setTextCursor(cursor);
    return true;
}

bool QLuaCodeEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched != this)
        return QPlainTextEdit::eventFilter(watched, event);
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Tab) {
        QTextCursor cursor = textCursor();
        const int column = cursor.positionInBlock();
        cursor.insertText(spaceString(indentWidth_ - column % indentWidth_));
        setTextCursor(cursor);
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return enterPressed();
    return false;
}
