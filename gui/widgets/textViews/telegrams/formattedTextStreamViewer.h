#pragma once
// A read-only, monospaced page that shows one telegram written with group
// descriptions (formats/telegramTextWriter.h): every group keeps its
// description, value and special-point link, and the heading records build
// the path of part, section and group set above it. The mouse highlights a
// group with everything under the same headings and shows the heading path
// with the group's description in a floating box; a click on a group linked
// to a special point asks the owner to show that point.
//
// Layout runs only when the text or the size changed; scrolling and hovering
// repaint through one 15 ms single-shot timer, so bursts of events cost one
// repaint.
#include "gui/widgets/guiWidgets/drawnings/specPointDrawning.h"

#include <QRect>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class QScrollBar;
class QTimer;

namespace meteoSession {
class MeteoSessionController;
}

class formattedTextStreamViewer : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxDepth = 5;
    using path_t = std::array<int32_t, maxDepth>;

    // Heading kinds beyond the special-point drawings: one heading per record,
    // shared by every heading record of this kind with the same record index.
    static constexpr int32_t kindSharedRecord = 6;

    // One heading of the page.
    struct groupDescription_t {
        std::string text; // UTF-8, untranslated
        int32_t level = 0;
        int32_t sharedId = -1; // the record index for kindSharedRecord
        int32_t kind = 0;
        int32_t dataIndex = 0;
    };

    // One piece of the page: a run of text inside one line, or a line break.
    struct textLine_t {
        enum : int32_t { kindText = 0, kindBreak = 1 };

        QString text;
        std::string description; // UTF-8, untranslated; empty for plain text
        path_t path{};
        int32_t depth = 0;
        bool hasValue = false;
        double value = 0.0;
        int32_t precision = 0;
        int32_t kind = kindText;
        int32_t selectionLevel = -1;
        double x = 0.0;
        double y = 0.0;
        double width = 0.0;
        double height = 0.0;
        bool laidOut = false;
        bool hovered = false;
        int32_t spKind = 0;
        int32_t spDataIndex = 0;
    };

    static constexpr int scrollStepPixels = 20;
    static constexpr int updateDelayMs = 15;
    static constexpr int pageMargin = 5;

    formattedTextStreamViewer(const std::shared_ptr<meteoSession::MeteoSessionController>& session,
                              QWidget* parent = nullptr);
    ~formattedTextStreamViewer() override;

    // Replaces the page by the telegram of an annotated stream, read whole.
    void loadStream(std::istream& in);
    void clearText();
    // A message as plain text, after what the page holds.
    void appendText(const QString& text);
    // The context the heading and description texts are translated in.
    void setTranslationContext(const std::string& context);
    // Marks the groups of a special point (kind 1 to 4); a negative index clears the mark.
    void selectSpecialPoint(int kind, int dataIndex);

    // ---- state, for the owner and tests
    const std::vector<textLine_t>& pieces() const { return pieces_; }
    const std::vector<groupDescription_t>& headings() const { return headings_; }
    int scrollPosition() const { return scrollPos_; }
    int scrollMaximum() const { return scrollMax_; }
    QScrollBar* scrollBar() const { return scrollBar_; }
    bool hoverValid() const { return hover_.valid; }
    int hoverKind() const { return hover_.spKind; }
    int hoverDataIndex() const { return hover_.spDataIndex; }
    int selectedKind() const { return selectedKind_; }
    int selectedDataIndex() const { return selectedDataIndex_; }
    // The floating box of the last paint; empty when none was drawn.
    QRect hoverBoxRect() const { return hoverBox_; }
    // Lays the page out now when it changed.
    void ensureLayout();

signals:
    void spVisibilitySet(sptDrawningType dType, int srcIndex);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private slots:
    void deferredUpdate();
    void scrollValueChanged(int value);

private:
    struct hover_t {
        bool valid = false;
        path_t path{};
        int32_t depth = 0;
        int32_t spKind = 0;
        int32_t spDataIndex = 0;
    };
    class streamParser;

    void addPiece(const textLine_t& piece);
    void flushPlain(std::string& pending, const path_t& path, int32_t depth);
    void updateSelectionLevels();
    void layOut();
    void updateHover();
    void startTimerIfIdle();
    void contentChanged();
    int usableWidth() const { return width() - pageMargin; }
    int visibleHeight() const { return height() - pageMargin; }
    QString translated(const std::string& text) const;

    std::vector<groupDescription_t> headings_;
    std::vector<textLine_t> pieces_;
    int scrollPos_ = 0;
    int scrollMax_ = 0;
    int scrollStep_ = scrollStepPixels;
    int mouseX_ = -100;
    int mouseY_ = -100;
    QScrollBar* scrollBar_ = nullptr;
    hover_t hover_;
    int32_t selectedKind_ = 0;
    int32_t selectedDataIndex_ = -1;
    std::string translationContext_;
    bool repaintNeeded_ = false;
    bool layoutDirty_ = false;
    QTimer* updateTimer_ = nullptr;
    double lineHeight_ = 0.0;
    QRect hoverBox_;
    std::weak_ptr<meteoSession::MeteoSessionController> session_;
};
