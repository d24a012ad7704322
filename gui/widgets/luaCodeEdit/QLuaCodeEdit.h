#pragma once
// The program's Lua script editor: a plain text editor with a line-number
// margin, Lua colouring, bands behind the cursor's line, the line of the
// last failed run and the line where the debugger stopped, soft tabs and
// indentation on Enter that follows the block words (do, then, repeat,
// function against end, until). Emits onEditFinish on every focus loss.
// GUI thread only.
#include <QPlainTextEdit>

class LuaHighlighter;
class QLuaCodeEdit;

// The margin left of the text; the editor paints it.
class LineNumberArea : public QWidget {
public:
    explicit LineNumberArea(QLuaCodeEdit* editor);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLuaCodeEdit* editor_;
};

class QLuaCodeEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    QLuaCodeEdit();
    ~QLuaCodeEdit() override;

    // 1-based; 0 or less clears the band.
    void setErrorLine(int line);
    void setPausedLine(int line);
    int errorLine() const { return errorLine_; }
    int pausedLine() const { return pausedLine_; }

    int lineNumberAreaWidth() const;
    void lineNumberAreaPaintEvent(QPaintEvent* event);
    // Leading blanks of the line, with the block words counted one step each.
    int indentOfLine(const QString& line, bool countKeywords) const;
    static QString spaceString(int n);
    int indentWidth() const { return indentWidth_; }
    LuaHighlighter* highlighter() const { return highlighter_; }
    LineNumberArea* lineNumberArea() const { return lineNumberArea_; }

signals:
    void onEditFinish();

public slots:
    void updateLineNumberAreaWidth(int newBlockCount);
    void recalcAdditionalHighlights();
    void updateLineNumberArea(const QRect& rect, int dy);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setMarkedLine(int& member, int line);
    bool enterPressed();

    const int indentWidth_ = 4;
    LuaHighlighter* highlighter_ = nullptr;
    LineNumberArea* lineNumberArea_ = nullptr;
    int errorLine_ = -1;
    int pausedLine_ = -1;
};
