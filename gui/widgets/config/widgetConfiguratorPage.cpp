#include "gui/widgets/config/widgetConfiguratorPage.h"

#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

QString translated(const std::string& context, const std::string& text) {
    return QCoreApplication::translate(context.c_str(), text.c_str());
}

} // namespace

widgetConfiguratorPage::widgetConfiguratorPage(QWidget* parent) : QScrollArea(parent) {
    connect(&refreshTimer_, &QTimer::timeout, this, [this] {
        if (testAttribute(Qt::WA_WState_Visible))
            refreshValues();
    });
}

widgetConfiguratorPage::~widgetConfiguratorPage() {
    // The rows die after this part of the page: an edit that loses the focus
    // on the way must not store into a page that is gone.
    for (QObject* child : findChildren<QObject*>())
        child->disconnect(this);
}

void widgetConfiguratorPage::setRefreshInterval(int milliseconds) {
    refreshTimer_.stop();
    if (milliseconds >= 1)
        refreshTimer_.start(milliseconds);
}

void widgetConfiguratorPage::rebuildPageSlot(std::shared_ptr<kvOptions::kvOptDescriptors> configSet,
                                             std::string pathFilter) {
    rebuildPage(std::move(configSet), pathFilter);
    if (focusFirstAfterRebuild_ && !rows_.empty() && rows_.front().editor)
        rows_.front().editor->setFocus(Qt::OtherFocusReason);
    emit afterRebuildPage();
}

void widgetConfiguratorPage::rebuildPage(std::shared_ptr<kvOptions::kvOptDescriptors> configSet,
                                         const std::string& pathFilter) {
    if (!configSet)
        return;
    pathFilter_ = pathFilter;
    const auto guard = configSet->lockRead();
    rows_.clear();
    delete takeWidget();
    contentWidget_ = nullptr;
    if (pathFilter == noPage)
        return;

    contentWidget_ = new QWidget();
    contentWidget_->setFocusPolicy(Qt::NoFocus);
    setFocusPolicy(Qt::NoFocus);
    auto* pageLayout = new QVBoxLayout(contentWidget_);
    pageLayout->setSpacing(8);
    pageLayout->setContentsMargins(10, 10, 10, 10);
    setWidget(contentWidget_);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    configSet_ = configSet;

    std::string group;
    QVBoxLayout* container = nullptr;
    QGridLayout* grid = nullptr;
    int row = 0;
    for (const auto& d : configSet->descriptors()) {
        if (!d || (!pathFilter.empty() && d->page() != pathFilter))
            continue;
        if (!container || d->groupTitle() != group) {
            group = d->groupTitle();
            if (group.empty()) {
                container = pageLayout;
            } else {
                auto* box = new QGroupBox(translated(d->ownerClass(), group), contentWidget_);
                pageLayout->addWidget(box);
                container = new QVBoxLayout(box);
            }
            grid = nullptr;
        }
        const int type = d->valueType();
        const bool shown = type == kvOptions::dvtInteger || type == kvOptions::dvtDouble || type == kvOptions::dvtBool ||
                           (type == kvOptions::dvtString && !d->isMultiLine());
        if (!shown)
            continue;
        if (!grid) {
            grid = new QGridLayout();
            grid->setSpacing(8);
            container->addLayout(grid);
            row = 0;
        }
        addRow(d, contentWidget_, grid, row++);
    }
    pageLayout->addItem(new QSpacerItem(0, 1000, QSizePolicy::Expanding, QSizePolicy::Expanding));
}

void widgetConfiguratorPage::addRow(const std::shared_ptr<kvOptions::kvOptionDescriptor>& d, QWidget* parent,
                                    QGridLayout* grid, int row) {
    widgetControlInfo_t info;
    info.descriptor = d;
    const std::string& context = d->ownerClass();
    if (d->valueType() == kvOptions::dvtBool) {
        auto* box = new QCheckBox(translated(context, d->caption()), parent);
        box->setChecked(configSet_->getValueBool(d));
        box->setEnabled(!d->isReadOnly());
        grid->addWidget(box, row, 1);
        connect(box, &QCheckBox::stateChanged, this, [this, box](int state) {
            if (const widgetControlInfo_t* r = rowOf(box)) {
                configSet_->setValueBool(r->descriptor, nullptr, state == Qt::Checked);
                emit afterChangedAnything();
            }
        });
        info.editor = box;
        info.captionText = box->text();
        info.refresher = [this](const widgetControlInfo_t& r) {
            auto* b = static_cast<QCheckBox*>(r.editor);
            const QSignalBlocker quiet(b);
            b->setChecked(configSet_->getValueBool(r.descriptor));
        };
        rows_.push_back(std::move(info));
        return;
    }

    QString caption = translated(context, d->caption());
    if (!d->units().empty())
        caption += ", " + translated(context, d->units());
    info.label = new QLabel(caption, parent);
    info.captionText = caption;
    grid->addWidget(info.label, row, 0, Qt::AlignRight);
    if (d->rebuildChoices() || d->choicesCount() > 0) {
        auto* combo = new QComboBox(parent);
        combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        combo->setEnabled(!d->isReadOnly());
        const std::string current = configSet_->getValueText(d);
        int currentIndex = -1;
        for (size_t i = 0; i < d->choicesCount(); ++i) {
            std::string value, choiceCaption, choiceContext = context;
            d->getChoice(i, value, choiceCaption, choiceContext);
            combo->addItem(translated(choiceContext, choiceCaption), QString::fromStdString(value));
            if (value == current)
                currentIndex = static_cast<int>(i);
        }
        combo->setCurrentIndex(currentIndex);
        grid->addWidget(combo, row, 1);
        connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this, combo](int index) {
            if (index >= 0)
                commitText(combo, combo->itemData(index).toString().toStdString());
        });
        info.editor = combo;
    } else {
        auto* edit = new QLineEdit(QString::fromStdString(configSet_->getValueText(d)), parent);
        edit->setEnabled(!d->isReadOnly());
        if (d->isPassword())
            edit->setEchoMode(QLineEdit::Password);
        grid->addWidget(edit, row, 1);
        connect(edit, &QLineEdit::editingFinished, this,
                [this, edit] { commitText(edit, edit->text().toStdString()); });
        info.editor = edit;
        info.refresher = [this](const widgetControlInfo_t& r) {
            auto* e = static_cast<QLineEdit*>(r.editor);
            const QString stored = QString::fromStdString(configSet_->getValueText(r.descriptor));
            if (e->text() != stored)
                e->setText(stored);
        };
    }
    rows_.push_back(std::move(info));
}

const widgetControlInfo_t* widgetConfiguratorPage::rowOf(const QObject* editor) const {
    for (const widgetControlInfo_t& r : rows_)
        if (r.editor == editor)
            return &r;
    return nullptr;
}

void widgetConfiguratorPage::commitText(const QObject* editor, const std::string& text) {
    const widgetControlInfo_t* r = rowOf(editor);
    if (!r || !configSet_)
        return;
    configSet_->setValueFromText(r->descriptor, nullptr, text);
    // Shows what was stored, which a setter may have corrected.
    if (auto* edit = qobject_cast<QLineEdit*>(r->editor))
        edit->setText(QString::fromStdString(configSet_->getValueText(r->descriptor)));
    emit afterChangedAnything();
}

void widgetConfiguratorPage::refreshValues() {
    for (const widgetControlInfo_t& r : rows_)
        if (r.refresher && r.editor && !r.editor->hasFocus())
            r.refresher(r);
}
