#pragma once
// The program's own tool tip. An application-wide event filter
// (EntireAppFilter) catches every tool-tip request and hands it to one
// design-coloured tool-tip widget (normalToolTip) that lives inside the
// top-level window of the widget under the cursor, follows the cursor while it
// stays on that widget and hides itself once the cursor leaves. The toolkit's
// own tool-tip windows are never shown.
//
// A widget whose tool tip is exactly "!" shows none; an icon-only tool button
// without one shows its text.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

class EntireAppFilter : public QObject {
    Q_OBJECT
public:
    // Installs itself on the parent (the program passes the application).
    explicit EntireAppFilter(QObject* parent);
    ~EntireAppFilter() override;

    bool eventFilter(QObject* watched, QEvent* event) override;
};

class normalToolTip : public QWidget {
    Q_OBJECT
public:
    static constexpr int cursorOffset = 16;
    static constexpr int padding = 3;
    static constexpr int awayTickLimit = 20;
    static constexpr int awayDistance = 8;

    explicit normalToolTip(QWidget* parent);
    ~normalToolTip() override;

    // Shows the widget's tool tip at the global position, or removes the tool
    // tip when the widget has no usable text.
    static void showToolTip(QWidget* widget, const QPoint& position, const QPoint& globalPosition);
    // The one tool tip, or null.
    static normalToolTip* instance();

    void showText(QWidget* targetWidget, const QString& newText, const QPoint& globalPosition);

    const QString& shownText() const { return text; }
    QWidget* targetWidget() const { return target; }
    int ticksAway() const { return awayTicks; }

public slots:
    // One tick of the follow timer (25 ms).
    void followStep();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void moveNear(const QPoint& position);

    QString text;
    QTimer followTimer;
    QPoint lastPos{0, 0};
    QPointer<QWidget> target;
    int awayTicks = 0;
};
