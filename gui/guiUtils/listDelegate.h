#pragma once
// Draws each item of a list view as a two-line entry on alternating shades:
// an optional icon (decoration role), the title (display role) and below it
// a description (user role), either cut with an ellipsis where the row is too
// narrow. Its parent must be the list view it paints.
// The pen, brush and font it sets stay on the painter.
#include <QAbstractItemDelegate>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QStyleOptionViewItem>
#include <QWidget>

class ListDelegate : public QAbstractItemDelegate {
public:
    static constexpr int itemWidth = 200;
    static constexpr int itemHeight = 40;

    // The room left and right of the texts in a row without an icon.
    static constexpr int textMargins = 20;

    explicit ListDelegate(QObject* parent) : QAbstractItemDelegate(parent) {}

    static QFont titleFont() { return QFont("Lucida Grande", 12, QFont::Normal); }
    // The title's font as paint writes it on the view: what the title font
    // leaves open (letter spacing, hinting, stretch) taken from the
    // viewport's own font, at its device's resolution.
    static QFont paintedTitleFont(const QWidget& viewport) {
        return QFont(titleFont().resolve(viewport.font()), &viewport);
    }
    static QFont descriptionFont() { return QFont("Lucida Grande", 10, QFont::Normal); }
    ~ListDelegate() override = default;

    // Even rows: the view's background with its value moved 20 towards the middle.
    static QColor rowShade(QColor background, int row) {
        if (row & 1)
            return background;
        int hue = 0;
        int saturation = 0;
        int value = 0;
        background.getHsv(&hue, &saturation, &value);
        value = value > 128 ? value - 20 : value + 20;
        background.setHsv(hue, saturation, value, 255);
        return background;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const auto* view = qobject_cast<const QWidget*>(parent());
        const QPalette palette = view ? view->palette() : option.palette;
        const QColor foreground =
            view ? palette.brush(view->foregroundRole()).color() : palette.text().color();
        const QColor background =
            view ? palette.brush(view->backgroundRole()).color() : palette.base().color();
        const QPen pen(foreground, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        const QColor shade = rowShade(background, index.row());
        const QRect& r = option.rect;

        if (option.state & QStyle::State_Selected) {
            painter->setBrush(QBrush(shade));
            painter->drawRect(
                QRect(QPoint(r.left() + 1, r.top() + 1), QPoint(r.right() - 1, r.bottom() - 1)));
        } else {
            painter->fillRect(r, shade);
        }
        painter->setPen(pen);

        const QIcon icon(qvariant_cast<QPixmap>(index.data(Qt::DecorationRole)));
        const QString title = index.data(Qt::DisplayRole).toString();
        const QString description = index.data(Qt::UserRole).toString();

        int textLeft = 10;
        if (!icon.isNull()) {
            icon.paint(painter, QRect(QPoint(r.left() + 5, r.top()), QPoint(r.right() - 10, r.bottom())),
                       Qt::AlignVCenter | Qt::AlignLeft, QIcon::Normal, QIcon::Off);
            textLeft = 30;
        }
        const QRect titleRect(QPoint(r.left() + textLeft, r.top()), QPoint(r.right() - 10, r.bottom() - 20));
        painter->setFont(titleFont());
        painter->drawText(titleRect, Qt::AlignBottom | Qt::AlignLeft,
                          painter->fontMetrics().elidedText(title, Qt::ElideRight, titleRect.width()));
        // Down to the row's edge: a smaller font's line is still higher than the row's last 15 pixels.
        const QRect descriptionRect(QPoint(r.left() + textLeft, r.top() + 21), QPoint(r.right() - 10, r.bottom()));
        painter->setFont(descriptionFont());
        painter->drawText(descriptionRect, Qt::AlignLeft,
                          painter->fontMetrics().elidedText(description, Qt::ElideRight, descriptionRect.width()));
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(itemWidth, itemHeight);
    }
};
