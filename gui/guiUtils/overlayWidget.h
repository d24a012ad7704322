#pragma once
// Base of the panels that lie over their parent window (the About page and
// later the forecast window): always above the parent's other children, also
// those added later, and as large as the parent unless the panel fixes its
// own size. It watches the parent through an event filter and moves the
// filter along when it gets a new parent.
#include <QWidget>

class OverlayWidget : public QWidget {
public:
    explicit OverlayWidget(QWidget* parent = nullptr);
    ~OverlayWidget() override;

protected:
    bool event(QEvent* event) override;
    // Never consumes an event of the parent.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchParent();
};
