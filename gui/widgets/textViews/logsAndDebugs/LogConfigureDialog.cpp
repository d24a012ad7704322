#include "gui/widgets/textViews/logsAndDebugs/LogConfigureDialog.h"

#include "appCore/kvApplication.h"
#include "logControl/logGroup.h"
#include "logControl/logGroupTitles.h"
#include "debugging/logGroupLevels.h"
#include "debugging/logGroupSets.h"
#include "gui/guiUtils/translationInstaller.h"
#include "gui/widgets/textViews/logsAndDebugs/logWindowFrame.h"
#include "options/kvOptionsHolder.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// The level box's link to its group: the group code.
constexpr const char* idProperty = "id";

using groupAction_t = std::function<void(logGroup_t&)>;

// Applies the action to every registered member of the set; codes no group bears are passed over.
void forEachMember(const std::vector<std::string>& codes, const groupAction_t& action) {
    for (const auto& code : codes)
        if (logGroup_t* group = logGroups().find(code))
            action(*group);
}

} // namespace

LogConfigureDialog::LogConfigureDialog(kvApp::kvApplication& application, QWidget* parent)
    : QDialog(parent), app_(application) {
    logWindowFrame::apply(*this, tr("Logging configuration"));
    auto* layout = new QVBoxLayout(this);

    table_ = new QTableWidget(this);
    table_->setColumnCount(2);
    table_->setHorizontalHeaderLabels({tr("Log group"), tr("Log level")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table_->verticalHeader()->hide();
    layout->addWidget(table_);

    const auto& groups = logGroups().groups();
    table_->setRowCount(static_cast<int>(groups.size()));
    for (int row = 0; row < static_cast<int>(groups.size()); ++row) {
        const logGroup_t* group = groups[static_cast<size_t>(row)];
        auto* title =
            new QTableWidgetItem(QCoreApplication::translate(kvLog::groupTitleContext, group->title().c_str()));
        title->setFlags(title->flags() & ~Qt::ItemIsEditable);
        table_->setItem(row, 0, title);
        auto* box = new QComboBox(table_);
        box->setProperty(idProperty, QString::fromStdString(group->code()));
        table_->setCellWidget(row, 1, box);
        for (int level = minLevel; level <= maxLevel; ++level)
            box->addItem(levelName(level), level);
        selectLevelInBox(box);
        // Connected only now, so that building the table stores nothing.
        connect(box, qOverload<int>(&QComboBox::currentIndexChanged), this,
                &LogConfigureDialog::cBoxIndexChanged);
    }

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    auto* defaults = new QPushButton(tr("Set to defaults values"), this);
    defaults->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* allMax = new QPushButton(tr("Set all to max"), this);
    auto* allMin = new QPushButton(tr("Set all to min"), this);
    auto* sets = new QPushButton(tr("Group sets"), this);
    for (auto* button : {defaults, allMax, allMin, sets})
        buttons->addWidget(button);

    const auto setAll = [this](const std::function<int(const logGroup_t&)>& level) {
        for (logGroup_t* group : logGroups().groups())
            group->setLevel(level(*group));
        refreshLevels();
    };
    connect(defaults, &QPushButton::clicked, this,
            [setAll] { setAll([](const logGroup_t& g) { return g.defaultLevel(); }); });
    connect(allMax, &QPushButton::clicked, this,
            [setAll] { setAll([](const logGroup_t&) { return maxLevel; }); });
    // Critical errors stay on: the lowest level offered here is 1, not 0.
    connect(allMin, &QPushButton::clicked, this, [setAll] { setAll([](const logGroup_t&) { return 1; }); });
    connect(sets, &QPushButton::clicked, this, [this, sets] { showGroupSetsMenu(sets); });
}

QString LogConfigureDialog::levelName(int level) {
    switch (level) {
    case 0:
        return tr("0. None");
    case 1:
        return tr("1. Critical error");
    case 2:
        return tr("2. Error");
    case 3:
        return tr("3. Warning");
    case 4:
        return tr("4. Information");
    case 5:
        return tr("5. Debug info");
    case 6:
        return tr("6. Tracing");
    default:
        return QString();
    }
}

void LogConfigureDialog::selectLevelInBox(QComboBox* box) {
    if (!box)
        return;
    const logGroup_t* group = logGroups().find(box->property(idProperty).toString().toStdString());
    if (!group)
        return;
    // A stored level beyond the range acts as the nearest end of it, and shows so.
    const int index = box->findData(std::clamp(static_cast<int>(group->level()), minLevel, maxLevel));
    if (index >= 0)
        box->setCurrentIndex(index);
}

void LogConfigureDialog::refreshLevels() {
    for (int row = 0; row < table_->rowCount(); ++row)
        selectLevelInBox(qobject_cast<QComboBox*>(table_->cellWidget(row, 1)));
}

void LogConfigureDialog::cBoxIndexChanged(int) {
    auto* box = qobject_cast<QComboBox*>(sender());
    if (!box)
        return;
    if (logGroup_t* group = logGroups().find(box->property(idProperty).toString().toStdString()))
        group->setLevel(box->currentData().toInt());
    // Without an options holder the live level changes all the same.
    saveLogGroupLevels(app_.getOptions().get());
    selectLevelInBox(box);
}

void LogConfigureDialog::buildGroupSetsMenu(QMenu& menu) {
    for (const logGroupSet_t& set : loggingGroupSets()) {
        QMenu* sub = menu.addMenu(trStringToQString(set.title));
        const auto addAction = [this](QMenu* into, const QString& text, std::vector<std::string> codes,
                                      groupAction_t action) {
            connect(into->addAction(text), &QAction::triggered, this,
                    [this, codes = std::move(codes), action = std::move(action)] {
                        forEachMember(codes, action);
                        refreshLevels();
                    });
        };
        addAction(sub, tr("Set to defaults"), set.codes, [](logGroup_t& g) { g.setLevel(g.defaultLevel()); });
        QMenu* up = sub->addMenu(tr("Up to "));
        for (int level = 2; level <= maxLevel; ++level)
            addAction(up, levelName(level), set.codes, [level](logGroup_t& g) {
                if (g.level() < level)
                    g.setLevel(level);
            });
        QMenu* down = sub->addMenu(tr("Down to"));
        for (int level = 1; level < maxLevel; ++level)
            addAction(down, levelName(level), set.codes, [level](logGroup_t& g) {
                if (g.level() > level)
                    g.setLevel(level);
            });
    }
}

void LogConfigureDialog::showGroupSetsMenu(QPushButton* button) {
    QMenu menu(this);
    buildGroupSetsMenu(menu);
    menu.exec(button->mapToGlobal(QPoint(0, button->height())));
}
