#include "gui/widgets/config/widgetConfiguratorPage.h"

#include "appCore/kvApplication.h"
#include "application/notificationElement.h"
#include "application/notifications.h"
#include "gui/guiUtils/designConfig.h"
#include "gui/guiUtils/entryWidth.h"
#include "gui/guiUtils/fileChooser.h"
#include "gui/guiUtils/qHeaderViewCustom.h"
#include "gui/guiUtils/qAboveTableSplitter.h"
#include "gui/guiUtils/signalWidgets.h"
#include "gui/guiUtils/translationInstaller.h"
#include "gui/widgets/config/formatEditorWindow.h"
#include "gui/widgets/config/guiCallBacks.h"
#include "gui/widgets/config/qOptionsTable.h"
#include "gui/widgets/config/scriptEditorWindow.h"
#include "gui/widgets/luaCodeEdit/QLuaCodeEdit.h"
#include "meteoSessions/MeteoSessionController.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/tableDescriptorHandler.h"
#include "utilities/pathUtils.h"
#include "utilities/sessionStateFlags.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVariant>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Stretch of the tables in their column: they take the height the page has
// to spare, which the closing spacer takes only on a page without one.
constexpr int tableStretch = 32;
// A minimum height of the multi-line editors.
constexpr int multiLineHeight = 200;
// A table column sized to its contents grows no wider than this: room for
// the longest names a station's tables hold (a format's name in Russian).
constexpr int widestTableColumn = 480;
// Width of a choice item's size hint.
constexpr int choiceHintWidth = 50;
// The characters of a usual folder path ("/home/station/reports/outgoing").
constexpr int pathFieldCharacters = 40;
// Set on a choice box whose first entry shows a stored value none of its entries offers.
constexpr const char* unofferedProperty = "kvUnofferedValue";
// The "Need to restart" notification.
constexpr int restartPriority = 44;
constexpr double restartTimeout = 3.0;
const notifications::kind_t restartKind{0, 6};

const char* const highlightEditorSheet = "border-style: solid;            border: 1px solid #FF2020;      ";
const char* const highlightLabelSheet = "color: #FF2020;";

// A value field as wide as its value: a template (a file name made of
// fields) whole, a folder's path whole and at least as wide as a usual one,
// any other value whole up to a usual path's length (a longer one scrolls).
// A longer template or path scrolls too: a template, across the page, within
// the widest a field is made; a path, beside its caption and button, within
// three quarters of that, which leaves the main window's page unscrolled
// sideways. Again whenever the field shows another value: the width fixed
// for the one before would cut it.
void refitShownValue(QLineEdit& edit, const kvOptions::kvOptionDescriptor& d) {
    if (d.isPassword())
        return;
    fitToText(edit);
    const int usual = edit.fontMetrics().averageCharWidth() * pathFieldCharacters;
    if (d.editorMask() == widgetConfiguratorPage::maskPathSelect)
        edit.setMinimumWidth(std::max(std::min(edit.minimumWidth(), widestField(edit) * 3 / 4), usual));
    else if (d.editorMask() != widgetConfiguratorPage::maskSingleline)
        edit.setMinimumWidth(std::min(edit.minimumWidth(), usual));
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

bool widgetConfiguratorPage::sessionLaunched(const kvOptions::kvOptDescriptors& set) const {
    if (set.ownerKind() != kvOptions::ownerMeteoSession || !application_)
        return false;
    const std::string uid = set.ownerId();
    for (size_t i = 0; i < application_->sessionsCount(); ++i) {
        const auto session = application_->getSession(i);
        if (!session || session->getUid() != uid)
            continue;
        const auto states = session->getStateController();
        return states && (states->stateFlags() & meteoSession::sessionStates::stOnGroundChecks) == 0;
    }
    return false;
}

void widgetConfiguratorPage::rebuildPage(std::shared_ptr<kvOptions::kvOptDescriptors> configSet,
                                         const std::string& pathFilter) {
    if (!configSet)
        return;
    restricted_ = sessionLaunched(*configSet);
    weakSet_ = configSet;
    pathFilter_ = pathFilter;
    const auto guard = configSet->lockRead();
    // The widgets go before the rows that hold their table models.
    delete takeWidget();
    rows_.clear();
    contentWidget_ = nullptr;
    if (pathFilter == noPage)
        return;

    contentWidget_ = new QWidget();
    contentWidget_->setFocusPolicy(Qt::NoFocus);
    setFocusPolicy(Qt::NoFocus);
    auto* pageLayout = new QVBoxLayout(contentWidget_);
    pageLayout->setSpacing(8);
    pageLayout->setContentsMargins(10, 10, 10, 10);
    // The page never shrinks below what its captions need: a narrow pane
    // scrolls sideways instead of cutting them.
    pageLayout->setSizeConstraint(QLayout::SetMinimumSize);
    setWidget(contentWidget_);
    // Built hidden and shown whole once built: the rows of a shown page show
    // one by one from the event loop, and the page took its size and its
    // scroll bars only passes after it was first painted without them.
    contentWidget_->hide();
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
                auto* box = new QGroupBox(translatedText(d->ownerClass(), group), contentWidget_);
                pageLayout->addWidget(box);
                container = new QVBoxLayout(box);
            }
            grid = nullptr;
        }
        const bool locked = restricted_ && (d->flags() & kvOptions::dfSoundingParameter) != 0;
        switch (d->valueType()) {
        case kvOptions::dvtInteger:
        case kvOptions::dvtDouble:
        case kvOptions::dvtString:
        case kvOptions::dvtBool:
        case kvOptions::dvtButton:
            if (!grid) {
                grid = new QGridLayout();
                grid->setSpacing(8);
                container->addLayout(grid);
                row = 0;
            }
            addGridRow(d, grid, row, locked);
            break;
        default:
            grid = nullptr;
            if (d->valueType() == kvOptions::dvtTable)
                addTableRow(d, container, locked);
            break;
        }
    }
    pageLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    contentWidget_->show();
    // The scroll bars it needs show with it, not from the event loop: a page
    // wider than the pane (at the window's least width) was painted with its
    // fields and group boxes cut at the pane's edge and no bar to reach them.
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(this, &request);
}

QPushButton* widgetConfiguratorPage::makeActionButton(const std::shared_ptr<kvOptions::kvOptionDescriptor>& d,
                                                      bool locked) {
    if (!d->hasActionHook() && d->actionCaption().empty())
        return nullptr;
    auto* button = new QPushButton(translatedText(d->ownerClass(), d->actionCaption()), contentWidget_);
    if (locked)
        button->setEnabled(false);
    else
        connect(button, &QPushButton::clicked, this, &widgetConfiguratorPage::actionButtonClick);
    return button;
}

QGridLayout* widgetConfiguratorPage::addGridRow(const std::shared_ptr<kvOptions::kvOptionDescriptor>& d,
                                                QGridLayout* grid, int& row, bool locked) {
    widgetControlInfo_t info;
    info.descriptor = d;
    const std::string& context = d->ownerClass();
    QWidget* parent = contentWidget_;
    const int type = d->valueType();

    if (type == kvOptions::dvtBool) {
        auto* box = new QCheckBox(translatedText(context, d->caption()), parent);
        box->setChecked(configSet_->getValueBool(d));
        box->setEnabled(!d->isReadOnly() && !locked);
        // Across both columns, so that its text and the widest caption do not
        // add up to the width the page needs.
        grid->addWidget(box, row++, 0, 1, 2);
        if (!locked)
            connect(box, &QCheckBox::stateChanged, this, &widgetConfiguratorPage::CheckboxEditingFinish);
        info.editor = box;
        info.captionText = box->text();
        info.refresher = [this](const widgetControlInfo_t& r) {
            // Showing the stored state stores nothing again.
            auto* b = static_cast<QCheckBox*>(r.editor);
            const QSignalBlocker quiet(b);
            b->setChecked(configSet_->getValueBool(r.descriptor));
        };
        rows_.push_back(std::move(info));
        return grid;
    }
    if (type == kvOptions::dvtButton) {
        auto* button = new QPushButton(translatedText(context, d->caption()), parent);
        button->setEnabled(!d->isReadOnly() && !locked);
        grid->addWidget(button, row++, 1);
        if (!locked)
            connect(button, &QPushButton::clicked, this, &widgetConfiguratorPage::simpleButtonClick);
        info.editor = button;
        rows_.push_back(std::move(info));
        return grid;
    }

    const bool multiLine = type == kvOptions::dvtString && d->isMultiLine();
    QString caption = translatedText(context, d->caption());
    if (!multiLine && !d->units().empty())
        caption += ", " + translatedText(context, d->units());
    info.label = new QLabel(caption, parent);
    info.captionText = caption;
    grid->addWidget(info.label, row, 0, Qt::AlignRight);

    if (multiLine) {
        const QString value = QString::fromStdString(configSet_->getValueText(d));
        if (d->editorSyntax() == "lua") {
            auto* code = new QLuaCodeEdit();
            code->setPlainText(value);
            code->setMinimumHeight(multiLineHeight);
            info.editor = code;
            if (locked)
                code->setEnabled(false);
            else
                connect(code, &QLuaCodeEdit::onEditFinish, this,
                        &widgetConfiguratorPage::textEditEditingFinish);
        } else {
            auto* text = new QTextEditExtended(nullptr);
            text->setText(value);
            text->setMinimumHeight(multiLineHeight);
            info.editor = text;
            if (locked)
                text->setEnabled(false);
            else
                connect(text, &QTextEditExtended::onEditFinish, this,
                        &widgetConfiguratorPage::textEditEditingFinish);
            info.refresher = [this](const widgetControlInfo_t& r) {
                auto* e = static_cast<QTextEditExtended*>(r.editor);
                const QString stored = QString::fromStdString(configSet_->getValueText(r.descriptor));
                if (e->toPlainText() != stored)
                    e->setText(stored);
            };
        }
        grid->addWidget(info.editor, row++, 1);
        info.actionButton = makeActionButton(d, locked);
        if (info.actionButton)
            grid->addWidget(info.actionButton, row++, 1);
        rows_.push_back(std::move(info));
        return grid;
    }

    if (d->rebuildChoices() || d->choicesCount() > 0) {
        auto* combo = new QComboBox(parent);
        combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        combo->setEnabled(!d->isReadOnly() && !locked);
        kvOptions::optionValueAttributes_t attributes;
        const std::string current = configSet_->getValueText(d, &attributes);
        int currentIndex = -1;
        for (size_t i = 0; i < d->choicesCount(); ++i) {
            std::string value, choiceCaption, choiceContext = context;
            d->getChoice(i, value, choiceCaption, choiceContext);
            combo->addItem(translatedText(choiceContext.empty() ? context : choiceContext, choiceCaption),
                           QString::fromStdString(value));
            if (value == current)
                currentIndex = static_cast<int>(i);
        }
        // A stored value no entry offers ("-" or nothing: none chosen yet, or
        // a choice gone since) is said, not left blank; choosing it stores
        // nothing, and it goes once another is chosen.
        if (currentIndex < 0) {
            const bool none = current.empty() || current == "-";
            combo->insertItem(0, none ? tr("(not chosen)") : QString::fromStdString(current),
                              QString::fromStdString(current));
            combo->setProperty(unofferedProperty, true);
            currentIndex = 0;
        }
        const QSize hint(choiceHintWidth, static_cast<int>(DesignConfig::instance().itemHeight * 1.1 + 2));
        for (int i = 0; i < combo->count(); ++i)
            combo->setItemData(i, hint, Qt::SizeHintRole);
        combo->setCurrentIndex(currentIndex);
        grid->addWidget(combo, row++, 1);
        // Once in its group: moved there, it is polished again by the style
        // sheet, whose least width for a choice box would replace its own.
        fitToEntries(*combo);
        if (!locked)
            connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this,
                    &widgetConfiguratorPage::cBoxIndexChanged);
        info.editor = combo;
        rows_.push_back(std::move(info));
        return grid;
    }

    auto* edit = new QLineEdit(QString::fromStdString(configSet_->getValueText(d)), parent);
    edit->setEnabled(!d->isReadOnly() && !locked);
    if (d->isPassword())
        edit->setEchoMode(QLineEdit::Password);
    info.editor = edit;
    info.actionButton = makeActionButton(d, locked);
    // A template (a file name made of fields) shows whole when the page is
    // built: under its caption, across the page.
    const bool whole = d->editorMask() == maskSingleline;
    // A folder's path shows whole, and a new one has the room of a usual
    // path; any other value whole up to a usual length.
    if (!d->isPassword())
        refitShownValue(*edit, *d);
    if (whole) {
        grid->removeWidget(info.label);
        grid->addWidget(info.label, row++, 0, 1, 2, Qt::AlignLeft);
    }
    if (info.actionButton) {
        auto* pair = new QHBoxLayout();
        pair->addWidget(edit);
        pair->addWidget(info.actionButton);
        grid->addLayout(pair, row++, whole ? 0 : 1, 1, whole ? 2 : 1);
    } else {
        grid->addWidget(edit, row++, whole ? 0 : 1, 1, whole ? 2 : 1);
    }
    if (!locked)
        connect(edit, &QLineEdit::editingFinished, this, &widgetConfiguratorPage::lineEditEditingFinish);
    info.refresher = [this](const widgetControlInfo_t& r) {
        auto* e = static_cast<QLineEdit*>(r.editor);
        const QString stored = QString::fromStdString(configSet_->getValueText(r.descriptor));
        if (e->text() != stored) {
            e->setText(stored);
            refitShownValue(*e, *r.descriptor);
        }
    };
    rows_.push_back(std::move(info));
    return grid;
}

void widgetConfiguratorPage::addTableRow(const std::shared_ptr<kvOptions::kvOptionDescriptor>& d,
                                         QVBoxLayout* container, bool locked) {
    widgetControlInfo_t info;
    info.descriptor = d;
    info.label = new QLabel(translatedText(d->ownerClass(), d->caption()), contentWidget_);
    info.captionText = info.label->text();
    container->addWidget(info.label);
    qOptionsTableToolBar* bar = nullptr;
    if (d->accessMask() & kvOptions::daToolBar) {
        bar = new qOptionsTableToolBar(d);
        container->addWidget(bar);
    }
    auto* view = new qOptionsTableView();
    info.tableModel = std::make_shared<qmodelTableOptionEditor>(d->tableHandler(), view);
    view->setModel(info.tableModel.get());
    container->addWidget(view, tableStretch);
    // A table in a group: the group takes the page's spare height for it.
    if (auto* box = qobject_cast<QGroupBox*>(container->parentWidget()))
        if (auto* page = qobject_cast<QBoxLayout*>(contentWidget_->layout()))
            page->setStretchFactor(box, tableStretch);
    auto* vertical = new QHeaderView(Qt::Vertical, view);
    vertical->hide();
    view->setVerticalHeader(vertical);
    const bool stretchAll = d->accessMask() & kvOptions::daStretchAllColumns;
    // Titles wrap where the columns share a narrow view: a title gives way
    // down to its longest word before a cell's word is broken.
    QHeaderViewCustom* titles = stretchAll ? nullptr : new QHeaderViewCustom(Qt::Horizontal);
    QHeaderView* horizontal = titles ? titles : new QHeaderView(Qt::Horizontal, view);
    view->setHorizontalHeader(horizontal);
    // Measured in the font and padding the style sheet gives the header.
    horizontal->ensurePolished();
    if (stretchAll) {
        horizontal->setSectionResizeMode(QHeaderView::Stretch);
        // The columns share the width alike: the view is never so narrow
        // that the share is less than the widest title needs.
        int widest = 0;
        int shown = 0;
        for (int c = 0; c < horizontal->count(); ++c)
            if (!horizontal->isSectionHidden(c)) {
                widest = std::max(widest, QHeaderViewCustom::wholeTitleWidth(*horizontal, c));
                ++shown;
            }
        view->setMinimumWidth(shown * widest + 2 * view->frameWidth() +
                              view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view));
    } else {
        // Each column as wide as its title and cells, within reason (a cell
        // wider still wraps), never narrower than its title's longest word;
        // the last takes the rest.
        view->resizeColumnsToContents();
        std::vector<int> wanted;
        std::vector<int> least;
        for (int c = 0; c < horizontal->count(); ++c) {
            least.push_back(titles->leastSectionWidth(c));
            wanted.push_back(std::max({std::min(view->columnWidth(c), widestTableColumn), least.back(),
                                       QHeaderViewCustom::wholeTitleWidth(*horizontal, c)}));
        }
        view->setColumnWidths(std::move(wanted), std::move(least));
    }
    if (locked) {
        view->setEnabled(false);
        if (bar)
            bar->setEnabled(false);
    } else {
        connect(view, &qOptionsTableView::afterEditing, this,
                &widgetConfiguratorPage::optionsTableAfterEditing);
    }
    if (bar)
        bar->setView(view);
    auto* handle = new QAboveTableSplitter(
        contentWidget_, view, configSet_->ownerId() + "_" + pathFilter_ + "_" + d->key(), application_);
    container->addWidget(handle, 0);
    handle->restoreHeight();
    info.editor = view;
    rows_.push_back(std::move(info));
}

void widgetConfiguratorPage::refreshValues() {
    for (const widgetControlInfo_t& r : rows_)
        if (r.refresher && r.editor && !r.editor->hasFocus())
            r.refresher(r);
}

void widgetConfiguratorPage::highlightOption(const std::string& shortKey) {
    if (shortKey.empty())
        return;
    for (const widgetControlInfo_t& r : rows_) {
        if (!r.descriptor || r.descriptor->shortKey() != shortKey)
            continue;
        if (r.editor)
            r.editor->setStyleSheet(highlightEditorSheet);
        if (r.label)
            r.label->setStyleSheet(highlightLabelSheet);
    }
}

std::string widgetConfiguratorPage::focusedOptionId() const {
    for (const widgetControlInfo_t& r : rows_)
        if (r.descriptor &&
            ((r.actionButton && r.actionButton->hasFocus()) || (r.editor && r.editor->hasFocus())))
            return r.descriptor->page() + r.descriptor->key();
    return {};
}

void widgetConfiguratorPage::focusOptionById(const std::string& id) {
    for (const widgetControlInfo_t& r : rows_)
        if (r.descriptor && r.editor && r.descriptor->page() + r.descriptor->key() == id) {
            r.editor->setFocus(Qt::OtherFocusReason);
            return;
        }
}

// ---- edits -----------------------------------------------------------------------

widgetControlInfo_t widgetConfiguratorPage::findControl(const QObject* widget) const {
    for (const widgetControlInfo_t& r : rows_)
        if (widget && (r.editor == widget || r.actionButton == widget))
            return r;
    return {};
}

void widgetConfiguratorPage::storeEditedText(QWidget* editor, const std::string& text) {
    const widgetControlInfo_t row = findControl(editor);
    if (!configSet_ || !row.editor || !row.descriptor)
        return;
    // The set may go with a rebuild that a hook posts; this edit keeps it.
    const auto set = configSet_;
    kvOptions::optionValueAttributes_t attributes;
    if (set->getValueText(row.descriptor, &attributes) == text)
        return;
    const int r = set->setValueFromText(row.descriptor, &attributes, text);
    const QString stored = QString::fromStdString(set->getValueText(row.descriptor, &attributes));
    if (auto* line = qobject_cast<QLineEdit*>(row.editor)) {
        line->setText(stored);
        refitShownValue(*line, *row.descriptor);
    } else if (auto* code = qobject_cast<QLuaCodeEdit*>(row.editor))
        code->setPlainText(stored);
    else if (auto* rich = qobject_cast<QTextEditExtended*>(row.editor))
        rich->setText(stored);
    afterValueChanged(row);
    if (r == 1)
        scheduleRebuild(false);
}

void widgetConfiguratorPage::lineEditEditingFinish() {
    if (auto* edit = qobject_cast<QLineEdit*>(sender()))
        storeEditedText(edit, edit->text().toStdString());
}

void widgetConfiguratorPage::textEditEditingFinish() {
    if (auto* text = qobject_cast<QTextEditExtended*>(sender()))
        storeEditedText(text, text->toPlainText().toStdString());
    else if (auto* code = qobject_cast<QLuaCodeEdit*>(sender()))
        storeEditedText(code, code->toPlainText().toStdString());
}

void widgetConfiguratorPage::cBoxIndexChanged(int index) {
    auto* combo = qobject_cast<QComboBox*>(sender());
    if (!combo || !configSet_ || index < 0)
        return;
    const widgetControlInfo_t row = findControl(combo);
    if (!row.editor || !row.descriptor)
        return;
    // The first entry of a box that shows a value no entry offers is that value.
    const bool unoffered = combo->property(unofferedProperty).toBool();
    if (unoffered && index == 0)
        return;
    std::string value, caption, context;
    if (!row.descriptor->getChoice(static_cast<size_t>(index - (unoffered ? 1 : 0)), value, caption, context))
        return;
    const auto set = configSet_;
    kvOptions::optionValueAttributes_t attributes;
    const int r = set->setValueFromText(row.descriptor, &attributes, value);
    if (unoffered) {
        const QSignalBlocker quiet(combo);
        combo->removeItem(0);
        combo->setProperty(unofferedProperty, false);
    }
    afterValueChanged(row);
    if (r == 1)
        scheduleRebuild(true);
}

void widgetConfiguratorPage::CheckboxEditingFinish(int cbState) {
    auto* box = qobject_cast<QCheckBox*>(sender());
    if (!box || !configSet_)
        return;
    const widgetControlInfo_t row = findControl(box);
    if (!row.editor || !row.descriptor)
        return;
    const auto set = configSet_;
    kvOptions::optionValueAttributes_t attributes;
    const int r = set->setValueBool(row.descriptor, &attributes, cbState == Qt::Checked);
    const bool stored = set->getValueBool(row.descriptor, &attributes);
    box->setChecked(stored);
    box->setCheckState(stored ? Qt::Checked : Qt::Unchecked);
    afterValueChanged(row);
    if (r == 1)
        scheduleRebuild(true);
}

void widgetConfiguratorPage::simpleButtonClick() {
    auto* button = qobject_cast<QPushButton*>(sender());
    if (!button)
        return;
    const widgetControlInfo_t row = findControl(button);
    if (!row.descriptor)
        return;
    const int r = row.descriptor->runChangeHook();
    row.descriptor->runActionHook();
    if (r == 1)
        scheduleRebuild(true);
}

void widgetConfiguratorPage::actionButtonClick() {
    auto* button = qobject_cast<QPushButton*>(sender());
    if (!button)
        return;
    const widgetControlInfo_t row = findControl(button);
    if (!row.descriptor)
        return;
    // An editor the program attached to the option comes before the one its
    // mask names (a template whose editor offers its owner's own fields).
    if (row.descriptor->hasActionHook()) {
        if (row.descriptor->runActionHook() == 1)
            scheduleRebuild(true);
        emit afterChangedAnything();
        return;
    }
    const std::string& mask = row.descriptor->editorMask();
    if (mask == maskLuaEditor) {
        if (!configSet_)
            return;
        if (scriptEditorWindow* editor = guiCallBacks::luaEditor())
            editor->openScriptObject(
                configSet_->scriptObjectId() + "\r\nsub-object:" + row.descriptor->shortKey(), true);
        return;
    }
    if (mask == maskPathSelect) {
        const QString folder = fileChooser::folder(
            this, QCoreApplication::translate(trContext,
                                              QT_TRANSLATE_NOOP("widgetConfiguratorPage", "Select Directory")));
        if (folder.isEmpty() || !configSet_)
            return;
        const auto set = configSet_;
        kvOptions::optionValueAttributes_t attributes;
        const int r = set->setValueFromText(
            row.descriptor, &attributes,
            kvUtils::withTrailingBackslash(kvUtils::toBackslashPath(folder.toStdString())));
        // Where no refresh runs the line edit would keep the old folder and
        // store it again when it is left.
        if (auto* line = qobject_cast<QLineEdit*>(row.editor)) {
            line->setText(QString::fromStdString(set->getValueText(row.descriptor, &attributes)));
            refitShownValue(*line, *row.descriptor);
        }
        afterValueChanged(row);
        if (r == 1)
            scheduleRebuild(true);
        return;
    }
    if (mask == maskMultiline || mask == maskSingleline) {
        if (!configSet_)
            return;
        const auto set = configSet_;
        kvApp::formatContext_t context;
        context.setApp(application_);
        context.openChar = '%';
        context.closeChar = '%';
        QString text = QString::fromStdString(set->getValueText(row.descriptor));
        if (formatEditorWindow::editFormatString(text, mask == maskMultiline, context,
                                                 QApplication::activeWindow(), application_)) {
            const int r = set->setValueFromText(row.descriptor, nullptr, text.toStdString());
            // As after a folder choice: a line edit left showing the old text would store it again.
            if (auto* line = qobject_cast<QLineEdit*>(row.editor)) {
                line->setText(QString::fromStdString(set->getValueText(row.descriptor)));
                refitShownValue(*line, *row.descriptor);
            }
            afterValueChanged(row);
            if (r == 1)
                scheduleRebuild(true);
        }
        if (auto* rich = qobject_cast<QTextEditExtended*>(row.editor))
            rich->setText(text);
        return;
    }
    if (row.descriptor->runActionHook() == 1)
        scheduleRebuild(true);
    emit afterChangedAnything();
}

void widgetConfiguratorPage::optionsTableAfterEditing() {
    emit afterChangedAnything();
}

void widgetConfiguratorPage::afterValueChanged(const widgetControlInfo_t& row) {
    if (!row.descriptor)
        return;
    const uint64_t flags = row.descriptor->flags();
    if (flags & kvOptions::dfChangesConfiguration) {
        emit onConfigTableChanged();
        emit afterChangedAnything();
    }
    if ((flags & kvOptions::dfNeedsRestart) && configSet_ && configSet_->application() && application_ &&
        application_->getNotifications()) {
        auto note = std::make_shared<notifications::notificationElement>(*application_->getNotifications());
        note->setContext(trContext)
            .setTitle(QT_TRANSLATE_NOOP("widgetConfiguratorPage", "Need to restart"))
            .setText(QT_TRANSLATE_NOOP("widgetConfiguratorPage",
                                       "you must to restart software to apply changes of parameter %1"))
            .setTextArg(row.captionText.toStdString())
            .setKind(restartKind)
            .setPriority(restartPriority)
            .setSticky(true)
            .setTimeout(restartTimeout)
            .setVisible(true, true);
        application_->getNotifications()->add(note);
    }
}

void widgetConfiguratorPage::scheduleRebuild(bool restoreFocusAfter) {
    QTimer::singleShot(0, this, [this, restoreFocusAfter] {
        rememberFocus();
        const auto set = weakSet_.lock();
        if (!set)
            return;
        rebuildPage(set, pathFilter_);
        if (restoreFocusAfter && !focusKey_.empty())
            restoreFocus();
    });
}

void widgetConfiguratorPage::rememberFocus() {
    focusKey_.clear();
    QWidget* focus = QApplication::focusWidget();
    const widgetControlInfo_t row = findControl(focus);
    if (!row.descriptor)
        return;
    focusKey_ = row.descriptor->key();
    // The flag is set when the editor had the focus: after a rebuild that a
    // choice or a check box caused, the focus goes to the action button,
    // which those rows never have; after an action button's rebuild it goes
    // to the row's editor.
    focusOnActionButton_ = row.editor == focus;
}

void widgetConfiguratorPage::restoreFocus() {
    for (const widgetControlInfo_t& r : rows_) {
        if (!r.descriptor || r.descriptor->key() != focusKey_)
            continue;
        if (!focusOnActionButton_) {
            if (r.editor)
                r.editor->setFocus(Qt::OtherFocusReason);
        } else if (r.actionButton) {
            r.actionButton->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
}
