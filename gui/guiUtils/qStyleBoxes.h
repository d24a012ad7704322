#pragma once
// Combo boxes for a graph's look: QColorBox picks one of the design's graph
// colours (by palette index), QLineTypeBox a line width and style. Each entry
// shows a drawn sample.
#include <QComboBox>

#include <vector>

class QColorBox : public QComboBox {
    Q_OBJECT
public:
    explicit QColorBox(QWidget* parent = nullptr);
    ~QColorBox() override;

    // Selects the first entry of that palette index; unchanged when none has it.
    void setCurrentColorIndex(unsigned index);
    // The current entry's palette index; 0 without one.
    unsigned currentColorIndex() const;

protected:
    // Draws the closed box with the current entry's item colours.
    void paintEvent(QPaintEvent* event) override;
};

struct lineType_t {
    double width = 1;
    int style = 1; // a Qt::PenStyle: 1 solid, 2 dash, 3 dot
};

class QLineTypeBox : public QComboBox {
    Q_OBJECT
public:
    explicit QLineTypeBox(QWidget* parent = nullptr);
    ~QLineTypeBox() override;

    lineType_t currentLineType() const;
    // Among the entries of that style, the one of the nearest width (the
    // earlier on a tie); unchanged when no entry has the style.
    void setCurrentLineType(const lineType_t& type);

private:
    std::vector<lineType_t> lineTypes_;
};
