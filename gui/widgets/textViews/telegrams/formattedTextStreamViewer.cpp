#include "gui/widgets/textViews/telegrams/formattedTextStreamViewer.h"

#include "gui/guiUtils/designConfig.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <istream>

namespace {

constexpr size_t chunkSize = 16384;
constexpr int layoutMargin = 6;
// The design's accent colour (frame, box and scroll marks).
constexpr size_t accentColorIndex = 1;
constexpr int backgroundColor = 90;
constexpr int textColor = 91;
constexpr int highlightBase = 70;
// The designs define the highlights up to 75 and the box lines up to 85.
constexpr int highlightTop = 75;
constexpr int boxLineBase = 81;
constexpr int boxLineTop = 85;
constexpr int boxAlpha = 220;
constexpr int boxOffset = 16;
constexpr int boxPadding = 5;
constexpr int boxAboveMouse = 9;
constexpr const char* widthSample = "1234567890ASDFGHJQWERTYZXCVBNM12345678901234567890";
constexpr int fontNormalWeight = 50;

// Record bytes of the annotated stream.
enum : uint8_t {
    recHeading = 0x01,
    recGroup = 0x02,
    recGroupTextEnd = 0x03,
    recGroupEnd = 0x04,
    recValue = 0x11,
    recNoValue = 0x12,
    recHeadingEnd = 0x17,
    recLink = 0x1C,
    recHeadingPlain = 0x1D,
    recHeadingLinked = 0x1E,
};

// On the widget's own font, so that its size (the design's style sheet sets it)
// is the same for the layout and for the painter.
QFont pageFont(const QFont& base) {
    QFont font(base);
    font.setFamily(QStringLiteral("Courier New"));
    font.setFixedPitch(true);
    font.setKerning(false);
    font.setStyleHint(QFont::TypeWriter);
    font.setWeight(fontNormalWeight);
    return font;
}

QColor paletteColor(int index) {
    return DesignConfig::instance().color(static_cast<size_t>(index));
}

QColor accentColor() {
    return DesignConfig::instance().namedColors[accentColorIndex];
}

int32_t int32At(const std::string& bytes, size_t offset) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[offset + i])) << (8 * i);
    return static_cast<int32_t>(v);
}

double doubleAt(const std::string& bytes, size_t offset) {
    uint64_t v = 0;
    for (size_t i = 0; i < 8; ++i)
        v |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[offset + i])) << (8 * i);
    double d = 0.0;
    std::memcpy(&d, &v, sizeof d);
    return d;
}

// Continuation bytes that follow a UTF-8 lead byte; 0 for any other byte.
int utf8Followers(uint8_t lead) {
    if ((lead & 0xE0) == 0xC0)
        return 1;
    if ((lead & 0xF0) == 0xE0)
        return 2;
    if ((lead & 0xF8) == 0xF0)
        return 3;
    return 0;
}

bool isLineEndChar(QChar c) {
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

} // namespace

// The stream in chunks; a fixed field or a UTF-8 sequence may straddle two.
class formattedTextStreamViewer::streamParser {
public:
    explicit streamParser(std::istream& in) : in_(in) {}

    bool next(uint8_t& byte) {
        if (pos_ == size_ && !refill())
            return false;
        byte = static_cast<uint8_t>(buffer_[pos_++]);
        return true;
    }
    // Exactly n bytes; false when the stream ended first.
    bool take(size_t n, std::string& out) {
        out.clear();
        uint8_t byte = 0;
        while (out.size() < n) {
            if (!next(byte))
                return false;
            out.push_back(static_cast<char>(byte));
        }
        return true;
    }

private:
    bool refill() {
        if (!in_)
            return false;
        in_.read(buffer_, chunkSize);
        size_ = static_cast<size_t>(std::max<std::streamsize>(0, in_.gcount()));
        pos_ = 0;
        return size_ > 0;
    }

    std::istream& in_;
    char buffer_[chunkSize];
    size_t size_ = 0;
    size_t pos_ = 0;
};

formattedTextStreamViewer::formattedTextStreamViewer(
    const std::shared_ptr<meteoSession::MeteoSessionController>& session, QWidget* parent)
    : QWidget(parent), session_(session) {
    scrollBar_ = new QScrollBar(Qt::Vertical, this);
    scrollBar_->setSingleStep(scrollStep_);
    scrollBar_->hide();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(layoutMargin, layoutMargin, layoutMargin, layoutMargin);
    layout->addWidget(scrollBar_, 0, Qt::AlignRight);
    updateTimer_ = new QTimer(this);
    updateTimer_->setSingleShot(true);
    updateTimer_->setInterval(updateDelayMs);
    connect(updateTimer_, &QTimer::timeout, this, &formattedTextStreamViewer::deferredUpdate);
    connect(scrollBar_, &QScrollBar::valueChanged, this, &formattedTextStreamViewer::scrollValueChanged);
}

formattedTextStreamViewer::~formattedTextStreamViewer() = default;

// ---- content ----------------------------------------------------------------------

void formattedTextStreamViewer::loadStream(std::istream& in) {
    setMouseTracking(true);
    in.clear();
    in.seekg(0, std::ios::end);
    in.seekg(0, std::ios::beg);
    in.clear();

    pieces_.clear();
    if (headings_.empty())
        headings_.emplace_back();
    headings_.resize(1);
    headings_[0] = groupDescription_t{};
    headings_[0].sharedId = 0;
    headings_.reserve(100);

    path_t path{};
    int32_t depth = 0;
    std::string pending;
    pending.reserve(1024);
    textLine_t group;
    int32_t headingLevel = 0;
    int32_t headingKind = 0;
    int32_t headingIndex = 0;

    enum class state_t { text, groupText, groupFields, groupDescription, heading, headingText };
    state_t state = state_t::text;
    streamParser parser(in);
    std::string field;
    uint8_t byte = 0;
    bool cut = false;
    while (!cut && parser.next(byte)) {
        if (byte >= 0x80) {
            pending.push_back(static_cast<char>(byte));
            for (int i = utf8Followers(byte); i > 0 && parser.next(byte); --i)
                pending.push_back(static_cast<char>(byte));
            continue;
        }
        switch (state) {
        case state_t::text:
            if (byte == recHeading || byte == recGroup) {
                if (!pending.empty())
                    flushPlain(pending, path, depth);
                pending.clear();
                if (byte == recGroup) {
                    group = textLine_t{};
                    group.path = path;
                    group.depth = depth;
                    state = state_t::groupText;
                } else {
                    state = state_t::heading;
                }
            } else {
                pending.push_back(static_cast<char>(byte));
            }
            break;
        case state_t::groupText:
            if (byte == recGroupTextEnd) {
                group.text = QString::fromUtf8(pending.data(), static_cast<int>(pending.size()));
                group.spKind = 0;
                group.spDataIndex = 0;
                pending.clear();
                state = state_t::groupFields;
            } else {
                pending.push_back(static_cast<char>(byte));
            }
            break;
        case state_t::groupFields:
            if (byte == recLink) {
                if (!parser.take(5, field)) {
                    cut = true;
                    break;
                }
                group.spKind = static_cast<uint8_t>(field[0]);
                group.spDataIndex = int32At(field, 1);
            } else if (byte == recValue) {
                if (!parser.take(12, field)) {
                    cut = true;
                    break;
                }
                group.hasValue = true;
                group.value = doubleAt(field, 0);
                group.precision = int32At(field, 8);
                state = state_t::groupDescription;
            } else if (byte == recNoValue) {
                group.hasValue = false;
                state = state_t::groupDescription;
            } else {
                pending.push_back(static_cast<char>(byte));
            }
            break;
        case state_t::groupDescription:
            if (byte == recGroupEnd) {
                group.description = pending;
                group.kind = textLine_t::kindText;
                addPiece(group);
                pending.clear();
                state = state_t::text;
            } else {
                pending.push_back(static_cast<char>(byte));
            }
            break;
        case state_t::heading:
            if (byte == recHeadingPlain || byte == recHeadingLinked) {
                const bool linked = byte == recHeadingLinked;
                if (!parser.take(linked ? 6 : 1, field)) {
                    cut = true;
                    break;
                }
                headingLevel = static_cast<int8_t>(field[0]);
                headingKind = linked ? static_cast<uint8_t>(field[1]) : 0;
                headingIndex = linked ? int32At(field, 2) : 0;
                pending.clear();
                state = state_t::headingText;
            } else {
                pending.push_back(static_cast<char>(byte));
            }
            break;
        case state_t::headingText:
            if (byte != recHeadingEnd) {
                pending.push_back(static_cast<char>(byte));
                break;
            }
            if (headingLevel >= 0 && headingLevel < maxDepth) {
                const auto level = static_cast<size_t>(headingLevel);
                if (pending.empty()) {
                    depth = headingLevel;
                } else {
                    // Entry 0 stands for no heading, so only real kind-6 headings are shared.
                    auto shared = headings_.end();
                    if (headingKind == kindSharedRecord)
                        shared = std::find_if(
                            headings_.begin() + 1, headings_.end(), [&](const groupDescription_t& h) {
                                return h.kind == kindSharedRecord && h.sharedId == headingIndex;
                            });
                    if (shared != headings_.end()) {
                        path[level] = static_cast<int32_t>(shared - headings_.begin());
                    } else {
                        groupDescription_t heading;
                        heading.text = pending;
                        heading.level = headingLevel;
                        heading.sharedId = headingKind == kindSharedRecord ? headingIndex : -1;
                        heading.kind = headingKind;
                        heading.dataIndex = headingIndex;
                        headings_.push_back(std::move(heading));
                        path[level] = static_cast<int32_t>(headings_.size() - 1);
                    }
                    depth = headingLevel + 1;
                }
            }
            pending.clear();
            state = state_t::text;
            break;
        }
    }
    if (!pending.empty())
        flushPlain(pending, path, depth);
    contentChanged();
}

void formattedTextStreamViewer::clearText() {
    pieces_.clear();
    headings_.clear();
    contentChanged();
}

void formattedTextStreamViewer::appendText(const QString& text) {
    textLine_t piece;
    piece.text = text;
    addPiece(piece);
    contentChanged();
}

void formattedTextStreamViewer::setTranslationContext(const std::string& context) {
    translationContext_ = context;
}

void formattedTextStreamViewer::selectSpecialPoint(int kind, int dataIndex) {
    if (kind < sptTemperature || kind > sptWindDirection)
        kind = 0;
    if (dataIndex < 0) {
        kind = 0;
        dataIndex = -1;
    }
    if (kind == selectedKind_ && dataIndex == selectedDataIndex_)
        return;
    selectedKind_ = kind;
    selectedDataIndex_ = dataIndex;
    updateSelectionLevels();
    update();
}

void formattedTextStreamViewer::flushPlain(std::string& pending, const path_t& path, int32_t depth) {
    textLine_t piece;
    if (pending == "\r\n") {
        piece.kind = textLine_t::kindBreak;
        pieces_.push_back(piece);
    } else {
        piece.text = QString::fromUtf8(pending.data(), static_cast<int>(pending.size()));
        piece.path = path;
        piece.depth = depth;
        addPiece(piece);
    }
    pending.clear();
}

// Cuts a text piece at its line ends (a CR or LF with one CR or LF right after it counts once).
void formattedTextStreamViewer::addPiece(const textLine_t& piece) {
    if (piece.kind == textLine_t::kindBreak) {
        pieces_.push_back(piece);
        return;
    }
    const QString& text = piece.text;
    textLine_t lineBreak;
    lineBreak.kind = textLine_t::kindBreak;
    int start = 0;
    bool cutAny = false;
    for (int i = 0; i < text.size();) {
        if (!isLineEndChar(text[i])) {
            ++i;
            continue;
        }
        if (i > start) {
            textLine_t part = piece;
            part.text = text.mid(start, i - start);
            pieces_.push_back(std::move(part));
        }
        pieces_.push_back(lineBreak);
        i += (i + 1 < text.size() && isLineEndChar(text[i + 1])) ? 2 : 1;
        start = i;
        cutAny = true;
    }
    if (!cutAny) {
        pieces_.push_back(piece);
    } else if (start < text.size()) {
        textLine_t part = piece;
        part.text = text.mid(start);
        pieces_.push_back(std::move(part));
    }
}

void formattedTextStreamViewer::contentChanged() {
    layoutDirty_ = true;
    updateSelectionLevels();
    update();
}

void formattedTextStreamViewer::updateSelectionLevels() {
    const bool none = selectedKind_ == 0 || selectedDataIndex_ < 0;
    for (auto& piece : pieces_) {
        if (piece.kind != textLine_t::kindText)
            continue;
        piece.selectionLevel = -1;
        if (none)
            continue;
        if (piece.spKind == selectedKind_ && piece.spDataIndex == selectedDataIndex_) {
            piece.selectionLevel = piece.depth + 1;
            continue;
        }
        for (int i = piece.depth - 1; i >= 0; --i) {
            const auto index = static_cast<size_t>(piece.path[static_cast<size_t>(i)]);
            if (index >= headings_.size())
                continue;
            const auto& heading = headings_[index];
            if (heading.kind == selectedKind_ && heading.dataIndex == selectedDataIndex_) {
                piece.selectionLevel = i + 1;
                break;
            }
        }
    }
}

QString formattedTextStreamViewer::translated(const std::string& text) const {
    return QCoreApplication::translate(translationContext_.c_str(), text.c_str());
}

// ---- layout and hover ------------------------------------------------------------------

void formattedTextStreamViewer::ensureLayout() {
    if (layoutDirty_)
        layOut();
}

void formattedTextStreamViewer::layOut() {
    layoutDirty_ = false;
    // Whole-pixel metrics, so that lines and columns stay on the pixel grid.
    const QFontMetrics metrics(pageFont(font()), this);
    lineHeight_ = metrics.height();
    const double h = lineHeight_;
    const double c = metrics.horizontalAdvance(QString::fromLatin1(widthSample)) / 50.0;
    const double usable = usableWidth();
    double x = pageMargin;
    double y = pageMargin;
    for (auto& piece : pieces_) {
        if (piece.kind == textLine_t::kindBreak) {
            x = pageMargin;
            y += h;
            continue;
        }
        const double w = c * piece.text.size();
        if (x + w >= usable) {
            x = pageMargin;
            y += h;
        }
        piece.x = x;
        piece.y = y;
        piece.width = w;
        piece.height = h;
        piece.laidOut = true;
        x += w;
    }
    const double bottom = y + h;
    scrollMax_ = std::max(0, static_cast<int>(std::ceil(bottom - visibleHeight())));
    if (scrollPos_ > scrollMax_)
        scrollPos_ = scrollMax_;

    updateHover();
    repaintNeeded_ = false;
    if (scrollBar_->isHidden() == (scrollMax_ > 0))
        startTimerIfIdle();
    if (scrollMax_ > 0) {
        scrollBar_->setPageStep(std::max(1, visibleHeight()));
        scrollBar_->setMaximum(scrollMax_);
    }
    if (scrollBar_->value() != scrollPos_)
        scrollBar_->setValue(scrollPos_);
}

void formattedTextStreamViewer::updateHover() {
    bool anyHit = false;
    for (auto& piece : pieces_) {
        if (piece.kind != textLine_t::kindText || !piece.laidOut)
            continue;
        const double top = piece.y - scrollPos_;
        const bool hit = mouseX_ >= piece.x && mouseX_ < piece.x + piece.width && mouseY_ >= top &&
                         mouseY_ < top + piece.height;
        if (!hit) {
            if (piece.hovered) {
                piece.hovered = false;
                repaintNeeded_ = true;
            }
            continue;
        }
        anyHit = true;
        if (piece.hovered)
            continue;
        piece.hovered = true;
        repaintNeeded_ = true;
        hover_.valid = true;
        hover_.path = piece.path;
        hover_.depth = piece.depth;
        hover_.spKind = piece.spKind;
        hover_.spDataIndex = piece.spDataIndex;
        if (piece.spKind == 0) {
            hover_.spDataIndex = 0;
            for (int i = piece.depth - 1; i >= 0; --i) {
                const auto index = static_cast<size_t>(piece.path[static_cast<size_t>(i)]);
                if (index < headings_.size() && headings_[index].kind != 0) {
                    hover_.spKind = headings_[index].kind;
                    hover_.spDataIndex = headings_[index].dataIndex;
                    break;
                }
            }
        }
    }
    if (!anyHit)
        hover_ = hover_t{};
    setCursor(anyHit && hover_.spKind != 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void formattedTextStreamViewer::startTimerIfIdle() {
    if (!updateTimer_->isActive())
        updateTimer_->start();
}

// ---- painting -------------------------------------------------------------------------

void formattedTextStreamViewer::paintEvent(QPaintEvent*) {
    ensureLayout();
    QPainter painter(this);
    const QFont pageFace = pageFont(font());
    painter.setFont(pageFace);
    const double h = lineHeight_;
    const int usable = usableWidth();
    const int visible = visibleHeight();

    painter.setPen(accentColor());
    painter.setBrush(paletteColor(backgroundColor));
    painter.drawRect(0, 0, width() - 6, height() - 2);
    painter.setPen(paletteColor(textColor));
    painter.setBrush(Qt::NoBrush);

    QStringList boxLines;
    std::vector<int> boxColors;
    const auto commonStart = [this](const textLine_t& piece) {
        if (piece.depth <= 0 || hover_.depth <= 0 || piece.path[0] != hover_.path[0])
            return 0;
        int n = 0;
        const int shorter = std::min(piece.depth, hover_.depth);
        while (n < shorter && piece.path[static_cast<size_t>(n)] == hover_.path[static_cast<size_t>(n)])
            ++n;
        return n;
    };

    // Adjacent pieces of a line are drawn as one run.
    QRectF run;
    QString runText;
    const auto drawRun = [&] {
        if (!runText.isEmpty())
            painter.drawText(run, Qt::AlignLeft | Qt::AlignTop, runText);
        runText.clear();
    };
    for (const auto& piece : pieces_) {
        if (piece.kind != textLine_t::kindText || !piece.laidOut)
            continue;
        const QRectF rect(piece.x, piece.y - scrollPos_, piece.width, piece.height);
        const bool shown = rect.right() > pageMargin && rect.bottom() > pageMargin && rect.left() < usable &&
                           rect.top() < visible;
        int fill = -1;
        if (hover_.valid) {
            const int n = commonStart(piece);
            if (piece.hovered) {
                fill = highlightBase + n + 1;
                for (int i = 0; i < n; ++i) {
                    const auto index = static_cast<size_t>(piece.path[static_cast<size_t>(i)]);
                    boxLines << (index < headings_.size() ? translated(headings_[index].text) : QString());
                    boxColors.push_back(std::min(boxLineBase + i, boxLineTop));
                }
                QString description = translated(piece.description);
                if (piece.hasValue)
                    description.replace(QStringLiteral("%1"),
                                        QString::number(piece.value, 'f', std::max(0, piece.precision)));
                boxLines << description;
                boxColors.push_back(std::min(boxLineBase + n, boxLineTop));
            } else if (n > 0) {
                fill = highlightBase + n;
            }
        } else if (piece.selectionLevel >= 1) {
            fill = highlightBase + piece.selectionLevel;
        }
        if (!shown)
            continue;
        if (fill >= 0)
            painter.fillRect(rect, paletteColor(std::min(fill, highlightTop)));
        const bool continues = !runText.isEmpty() && std::fabs(rect.top() - run.top()) < 1e-9 &&
                               std::fabs(rect.left() - run.right()) <= 1.0;
        if (continues) {
            run.setRight(rect.right());
            runText += piece.text;
        } else {
            drawRun();
            run = rect;
            runText = piece.text;
        }
    }
    drawRun();

    hoverBox_ = QRect();
    if (!boxLines.isEmpty() && !(boxLines.size() == 1 && boxLines.front().isEmpty())) {
        const QFontMetricsF metrics(pageFace, this);
        double widest = 0.0;
        for (const QString& line : boxLines)
            widest = std::max(widest, metrics.horizontalAdvance(line));
        const int boxWidth = static_cast<int>(std::ceil(widest)) + 9;
        const int boxHeight = static_cast<int>(boxLines.size() * (h + 2) + 9);
        int left = mouseX_ + boxOffset;
        int top = mouseY_ + boxOffset;
        const int rightLimit = scrollBar_->isVisible() ? scrollBar_->geometry().left() - 5 : usable;
        if (left + boxWidth > rightLimit)
            left = rightLimit - boxWidth;
        if (top + boxHeight > visible)
            top = mouseY_ - boxAboveMouse - boxHeight;
        hoverBox_ = QRect(left, top, boxWidth, boxHeight);
        painter.setPen(accentColor());
        painter.setBrush(DesignConfig::instance().colorAlpha(backgroundColor, boxAlpha));
        painter.drawRect(hoverBox_);
        painter.setBrush(Qt::NoBrush);
        for (int i = 0; i < boxLines.size(); ++i) {
            painter.setPen(paletteColor(boxColors[static_cast<size_t>(i)]));
            painter.drawText(QRectF(left + boxPadding, top + boxPadding + i * (h + 2), widest + 1, h),
                             Qt::AlignLeft | Qt::AlignTop, boxLines[i]);
        }
    }

    painter.setPen(accentColor());
    if (scrollPos_ > 0)
        painter.drawLine(0, 0, usable, 0);
    if (scrollMax_ > 0 && scrollPos_ < scrollMax_)
        painter.drawLine(0, height() - 1, usable, height() - 1);
}

// ---- events -----------------------------------------------------------------------------

void formattedTextStreamViewer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    contentChanged();
}

void formattedTextStreamViewer::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The page's font follows the widget's: its size moves the pieces.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        layoutDirty_ = true;
        update();
    }
}

void formattedTextStreamViewer::mouseMoveEvent(QMouseEvent* event) {
    mouseX_ = event->pos().x();
    mouseY_ = event->pos().y();
    updateHover();
    if (repaintNeeded_ || hover_.valid)
        startTimerIfIdle();
    repaintNeeded_ = false;
}

void formattedTextStreamViewer::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    mouseX_ = -1000;
    mouseY_ = -1000;
    updateHover();
    if (repaintNeeded_ || hover_.valid)
        startTimerIfIdle();
    repaintNeeded_ = false;
}

void formattedTextStreamViewer::wheelEvent(QWheelEvent* event) {
    const int moved = event->angleDelta().y() > 0 ? scrollPos_ - scrollStep_ : scrollPos_ + scrollStep_;
    const int position = std::clamp(moved, 0, scrollMax_);
    if (position == scrollPos_)
        return;
    scrollPos_ = position;
    scrollBar_->setValue(position);
    startTimerIfIdle();
}

void formattedTextStreamViewer::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || hover_.spKind == 0)
        return;
    const int kind = hover_.spKind;
    const auto type =
        kind >= sptTemperature && kind <= sptWindDirection ? static_cast<sptDrawningType>(kind) : sptNone;
    emit spVisibilitySet(type, hover_.spDataIndex);
}

void formattedTextStreamViewer::scrollValueChanged(int value) {
    if (value == scrollPos_)
        return;
    scrollPos_ = value;
    startTimerIfIdle();
}

void formattedTextStreamViewer::deferredUpdate() {
    scrollBar_->setVisible(scrollMax_ > 0);
    update();
}
