#pragma once
// A picture scaled to fit the widget less a free border, proportions kept,
// centred; the scaled copy is made again only when the fitted size changes.
#include <QPixmap>
#include <QString>
#include <QWidget>

class imagePainter : public QWidget {
    Q_OBJECT
public:
    static constexpr int defaultMargin = 2;

    explicit imagePainter(QWidget* parent);

    // A path that gives no picture leaves the widget empty.
    void setImage(const QString& path);
    void setMargin(int margin);
    void rescale();

    bool loaded() const { return loaded_; }
    int margin() const { return margin_; }
    const QPixmap& scaled() const { return scaled_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap source_;
    QPixmap scaled_;
    int margin_ = defaultMargin;
    bool loaded_ = false;
};
