#include "gui/widgets/guiWidgets/telemetry/qSpecpointsToolBar.h"

#include "gui/guiUtils/designConfig.h"
#include "gui/widgets/guiWidgets/drawnings/specPointDrawning.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <QVariant>

namespace {

constexpr const char* propMode = "mode";

} // namespace

QSpecpointsToolBar::QSpecpointsToolBar(QWidget* parent,
                                       const std::shared_ptr<meteoSession::MeteoSessionController>& session)
    : QToolBar(nullptr), ownerSession(session) {
    (void)parent; // the caller's layout takes the bar
    const auto modeButton = [this](const QString& text, const char* icon, int mode) {
        auto* button = new QToolButton(this);
        button->setText(text);
        button->setIcon(QIcon(icon));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setCheckable(true);
        button->setProperty(propMode, mode);
        modeGroup.addButton(button, mode);
        connect(button, &QToolButton::clicked, this, &QSpecpointsToolBar::modeSelect);
        addWidget(button);
        return button;
    };
    modeButton(tr("Information"), ":/images/info256.png", specPointDrawning::modeInformation)->setChecked(true);
    modeButton(tr("Edit points"), ":/images/edit256.png", specPointDrawning::modeEdit);
    modeGroup.setExclusive(true);

    operationsMenu = std::make_unique<QMenu>();
    clearAction = operationsMenu->addAction(QIcon(":/images/clear.png"), tr("Clear spec-point"));
    searchAction = operationsMenu->addAction(QIcon(":/images/search256.png"), tr("Search spec-point"));
    connect(clearAction, &QAction::triggered, this, &QSpecpointsToolBar::actionTrg);
    connect(searchAction, &QAction::triggered, this, &QSpecpointsToolBar::actionTrg);
    connect(operationsMenu.get(), &QMenu::aboutToShow,
            [menu = operationsMenu.get()] { DesignConfig::instance().applyMenuStyle(menu); });
    auto* operations = new QToolButton(this);
    operations->setText(tr("Operations"));
    operations->setIcon(QIcon(":/images/operations.png"));
    operations->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    operations->setMenu(operationsMenu.get());
    operations->setPopupMode(QToolButton::InstantPopup);
    addWidget(operations);
}

QSpecpointsToolBar::~QSpecpointsToolBar() = default;

void QSpecpointsToolBar::addDrawning(specPointDrawning* drawing) {
    if (!drawing)
        return;
    drawings.push_back(drawing);
    for (QAbstractButton* button : modeGroup.buttons())
        button->setChecked(button->property(propMode).toInt() == drawing->mode());
}

void QSpecpointsToolBar::modeSelect() {
    const QObject* button = sender();
    if (!button)
        return;
    const int mode = button->property(propMode).toInt();
    for (const QPointer<specPointDrawning>& drawing : drawings)
        if (drawing)
            drawing->setMode(mode);
}

void QSpecpointsToolBar::actionTrg(bool) {
    const QObject* action = sender();
    for (const QPointer<specPointDrawning>& drawing : drawings) {
        if (!drawing)
            continue;
        if (action == clearAction)
            drawing->clearSpecPoints();
        else if (action == searchAction)
            drawing->searchSpecPoints();
    }
}
