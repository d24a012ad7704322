#pragma once
// One row of the hardware status page: a picture of the component's kind at
// the left, as wide as the row is high, and the component's value-history
// graph filling the rest. The derived tiles only choose the picture.
#include <QString>
#include <QWidget>

#include <memory>

class QHBoxLayout;
class graphicLine;
class imagePainter;

namespace hardware {
class hwComponentBase;
}

class compStatSimpleBase : public QWidget {
    Q_OBJECT
public:
    static constexpr int layoutMargin = 2;
    static constexpr int layoutSpacing = 2;
    static constexpr int iconMargin = 3;

    compStatSimpleBase(QWidget* parent, std::weak_ptr<hardware::hwComponentBase> component);

    void setIcon(const QString& path);
    // False once the component is gone.
    bool refresh();

    imagePainter* icon() const { return icon_; }
    graphicLine* graph() const { return graph_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    const std::weak_ptr<hardware::hwComponentBase> component_;
    QHBoxLayout* layout_ = nullptr;
    imagePainter* icon_ = nullptr;
    graphicLine* graph_ = nullptr;
};
