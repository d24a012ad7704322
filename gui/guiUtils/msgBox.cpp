#include "gui/guiUtils/msgBox.h"

#include "gui/guiUtils/designConfig.h"
#include "gui/guiUtils/guiLogGroups.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStyle>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

KV_USE_LOG_GROUP(guiLog::messageBox);

namespace {

struct standardButtonText_t {
    int code;
    const char* text;
};

constexpr standardButtonText_t standardButtons[] = {
    {msgBox::Ok, QT_TRANSLATE_NOOP("msgBox", "Ok")},
    {msgBox::Save, QT_TRANSLATE_NOOP("msgBox", "Save")},
    {msgBox::SaveAll, QT_TRANSLATE_NOOP("msgBox", "Save all")},
    {msgBox::Open, QT_TRANSLATE_NOOP("msgBox", "Open")},
    {msgBox::Yes, QT_TRANSLATE_NOOP("msgBox", "Yes")},
    {msgBox::YesToAll, QT_TRANSLATE_NOOP("msgBox", "Yes to all")},
    {msgBox::No, QT_TRANSLATE_NOOP("msgBox", "No")},
    {msgBox::NoToAll, QT_TRANSLATE_NOOP("msgBox", "No to all")},
    {msgBox::Abort, QT_TRANSLATE_NOOP("msgBox", "Abort")},
    {msgBox::Retry, QT_TRANSLATE_NOOP("msgBox", "Retry")},
    {msgBox::Ignore, QT_TRANSLATE_NOOP("msgBox", "Ignore")},
    {msgBox::Close, QT_TRANSLATE_NOOP("msgBox", "Close")},
    {msgBox::Cancel, QT_TRANSLATE_NOOP("msgBox", "Cancel")},
    {msgBox::Discard, QT_TRANSLATE_NOOP("msgBox", "Discard")},
    {msgBox::Help, QT_TRANSLATE_NOOP("msgBox", "Help")},
    {msgBox::Apply, QT_TRANSLATE_NOOP("msgBox", "Apply")},
    {msgBox::Reset, QT_TRANSLATE_NOOP("msgBox", "Reset")},
};

constexpr int iconSize = 32;
// The box's frame, margins and the spacing beside the icon, generously.
constexpr int textMargins = 100;
constexpr QChar zeroWidthSpace(u'\u200B');

// The text with a break opportunity wherever a run without a blank would
// grow wider than room: a long entry or path quoted in it wraps within the
// screen instead of making the box wider than the screen.
QString breakable(const QString& text, const QFontMetrics& metrics, int room) {
    QString out;
    int run = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isSpace()) {
            run = 0;
        } else if (!c.isLowSurrogate()) {
            const int advance = metrics.horizontalAdvance(text.mid(i, c.isHighSurrogate() ? 2 : 1));
            if (run > 0 && run + advance > room) {
                out += zeroWidthSpace;
                run = 0;
            }
            run += advance;
        }
        out += c;
    }
    return out;
}

constexpr int refreshMs = 100;

QPixmap standardIcon(const QWidget* widget, QStyle::StandardPixmap kind) {
    return widget->style()->standardIcon(kind, nullptr, widget).pixmap(iconSize, iconSize, QIcon::Normal, QIcon::Off);
}

} // namespace

msgBox::msgBox(QWidget* parent) : QDialog(parent) {
    resize(300, 100);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    // The layout sets the least height: the icon, the text and the buttons whole.
    auto* column = new QVBoxLayout(this);
    topRow_ = new QHBoxLayout;
    buttonsRow_ = new QHBoxLayout;
    column->addLayout(topRow_);
    column->addLayout(buttonsRow_);

    iconLabel_ = new QLabel(this);
    iconLabel_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    textLabel_ = new QLabel(this);
    textLabel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    topRow_->addWidget(iconLabel_, 0);
    topRow_->addWidget(textLabel_, 1);

    // The buttons go between the two spacers, so the row is centred.
    buttonsRow_->addItem(new QSpacerItem(40, 0, QSizePolicy::Expanding, QSizePolicy::Preferred));
    buttonsRow_->addItem(new QSpacerItem(40, 0, QSizePolicy::Expanding, QSizePolicy::Preferred));

    timer_ = new QTimer;
    QObject::connect(timer_, &QTimer::timeout, [this] { refresh(); });
}

msgBox::~msgBox() {
    delete timer_;
}

std::unique_ptr<msgBox> msgBox::create(QWidget* parent) {
    auto box = std::make_unique<msgBox>(parent);
    box->setStandardButtons(Ok, 0);
    return box;
}

void msgBox::showCritical(const QString& text, const QString& title) {
    if (const auto& seam = criticalSeam_t::active())
        return seam(text, title);
    auto box = create(nullptr);
    box->setText(text);
    if (!title.isEmpty())
        box->setTitle(title);
    box->setIcon(iconCritical);
    box->exec();
}

void msgBox::setText(const QString& text) {
    text_ = text;
    textLabel_->setText(text);
    textLabel_->setWordWrap(text.length() > wrapLength);
}

void msgBox::setTitle(const QString& title) {
    setWindowTitle(title);
}

void msgBox::setIcon(int kind) {
    iconKind_ = kind;
    switch (kind) {
    case iconInformation:
        iconLabel_->setPixmap(standardIcon(this, QStyle::SP_MessageBoxInformation));
        break;
    case iconWarning:
        iconLabel_->setPixmap(standardIcon(this, QStyle::SP_MessageBoxWarning));
        break;
    case iconCritical:
        iconLabel_->setPixmap(standardIcon(this, QStyle::SP_MessageBoxCritical));
        break;
    case iconQuestion:
        iconLabel_->setPixmap(standardIcon(this, QStyle::SP_MessageBoxQuestion));
        break;
    default:
        break;
    }
}

void msgBox::setStandardButtons(int buttons, int defaultButton) {
    for (auto& desc : buttons_)
        delete desc.button;
    buttons_.clear();
    for (const auto& standard : standardButtons) {
        if (!(buttons & standard.code))
            continue;
        buttonDesc_t desc;
        desc.code = standard.code;
        desc.text = QCoreApplication::translate("msgBox", standard.text);
        desc.isDefault = defaultButton != 0 && defaultButton == standard.code;
        buttons_.push_back(std::move(desc));
    }
}

int msgBox::runWithIcon(QWidget* parent, const QString& title, const QString& text, int buttons,
                        int defaultButton, int icon) {
    setStandardButtons(buttons, defaultButton);
    // Keeping the flags keeps the box a dialog window under its new parent.
    setParent(parent, windowFlags());
    setWindowTitle(title);
    setText(text);
    setIcon(icon);
    return exec();
}

int msgBox::critical(QWidget* parent, const QString& title, const QString& text, int buttons,
                     int defaultButton) {
    return runWithIcon(parent, title, text, buttons, defaultButton, iconCritical);
}

int msgBox::question(QWidget* parent, const QString& title, const QString& text, int buttons,
                     int defaultButton) {
    return runWithIcon(parent, title, text, buttons, defaultButton, iconQuestion);
}

void msgBox::setDesignIcon(uint64_t notificationKind) {
    const std::pair<int32_t, int32_t> kind(static_cast<int32_t>(static_cast<uint32_t>(notificationKind)),
                                           static_cast<int32_t>(notificationKind >> 32));
    const designBase* design = DesignConfig::instance().design();
    const QString path = design ? QString::fromStdString(design->notificationIconPath(kind)) : QString();
    const QImage image = path.isEmpty() ? QImage() : QImage(path);
    if (image.isNull())
        iconLabel_->setPixmap(standardIcon(this, QStyle::SP_MessageBoxInformation));
    else
        iconLabel_->setPixmap(QPixmap::fromImage(
            image.scaled(iconSize, iconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

int msgBox::execButtons(uint64_t notificationKind, const QString& text, std::vector<buttonDesc_t>&& buttons,
                        std::function<QString()> titleFn, std::function<bool()> keepOpenFn) {
    for (auto& desc : buttons_)
        delete desc.button;
    buttons_ = std::move(buttons);
    titleFn_ = std::move(titleFn);
    keepOpenFn_ = std::move(keepOpenFn);
    setDesignIcon(notificationKind);
    setText(text);
    timer_->start(refreshMs);
    const int code = exec();
    timer_->stop();
    return code;
}

void msgBox::buildButtons() {
    int number = 1;
    for (auto& desc : buttons_) {
        delete desc.button;
        auto* button = new QPushButton(desc.text, this);
        buttonsRow_->insertWidget(number++, button);
        desc.button = button;
        // Only the chosen button may answer Enter: the dialog would otherwise
        // make the first one its default.
        button->setAutoDefault(desc.isDefault);
        if (desc.isDefault)
            button->setDefault(true);
        button->setMinimumWidth(minimumButtonWidth);
        if (desc.onClick) {
            // The descriptor may move when the list is replaced; the function is copied.
            QObject::connect(button, &QPushButton::clicked, [this, onClick = desc.onClick] {
                result_ = onClick();
                done(result_);
            });
        } else if (desc.code != 0) {
            QObject::connect(button, &QPushButton::clicked, [this, code = desc.code] {
                result_ = code;
                done(result_);
            });
        }
    }
}

void msgBox::fitSize() {
    // A word wider than the screen leaves room for the icon and the margins;
    // a rich text keeps its markup whole.
    if (const QScreen* shown = screen(); shown && textLabel_->wordWrap() && !Qt::mightBeRichText(text_)) {
        const int room = shown->availableGeometry().width() - iconSize - textMargins;
        textLabel_->setText(breakable(text_, textLabel_->fontMetrics(), std::max(room, minimumButtonWidth)));
    }
    const QRect textRect = textLabel_->fontMetrics().boundingRect(textLabel_->text());
    const int textBound = std::max(100, textRect.width() + 60);
    int sum = 16;
    for (const auto& desc : buttons_) {
        if (!desc.button)
            continue;
        desc.button->adjustSize();
        KVLOGO_V << "Button " << static_cast<const void*>(desc.button) << " width = " << desc.button->width();
        sum += std::max(desc.button->width(), desc.button->minimumWidth());
    }
    // Never below what the layout needs for the icon, the text and the buttons.
    setMinimumWidth(std::max(layout()->minimumSize().width(),
                             std::min(std::max(sum, textBound), maximumMinimumWidth)));
    // A wrapped text takes more lines at the least width than the layout's own least height holds.
    if (layout()->hasHeightForWidth())
        setMinimumHeight(
            std::max(layout()->minimumSize().height(), layout()->totalHeightForWidth(minimumWidth())));
    adjustSize();
}

int msgBox::exec() {
    buildButtons();
    fitSize();
    QDialog::exec();
    return result_;
}

void msgBox::refresh() {
    for (const auto& desc : buttons_)
        if (desc.textFn && desc.button)
            desc.button->setText(desc.textFn());
    if (keepOpenFn_ && !keepOpenFn_()) {
        done(0);
        return;
    }
    if (titleFn_)
        setWindowTitle(titleFn_());
}
