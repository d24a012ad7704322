/*
 * Adds a data lock to a session's telemetry table, or edits the one at a given row; a negative row
 * means add. Two scroll bars pick the end points, and their handlers move each other so that the
 * start never passes the end. Everything is read from the table at construction and on each move,
 * and written back only on OK. result_ has two roles in turn: after construction it says whether
 * the dialog can be shown, and after closing whether a lock was stored.
 */
#include "gui/widgets/config/dataLockManualAddDialog.h"

#include "appCore/kvApplication.h"
#include "gui/guiUtils/entryWidth.h"
#include "gui/guiUtils/translationInstaller.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryDataClass.h"
#include "options/kvOptionsHolder.h"
#include "utilities/dataLocks.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr int dataLockLeastWidth = 400;

// Asked for at each use instead of being kept, since the table may be gone by the time OK is
// clicked. The returned pointer keeps it alive during the call.
std::shared_ptr<meteoSession::telemetryDataClass>
tableOf(const std::shared_ptr<meteoSession::MeteoSessionController>& session) {
    return session ? session->getTelemetryData() : nullptr;
}

// One decimal place: 12.345 gives "12.3". The number is ignored when it is not valid.
QString valueText(double value, bool valid) {
    return valid ? QString::number(value, 'f', 1) : QStringLiteral("-.-");
}

} // namespace

dataLockManualAddDialog::dataLockManualAddDialog(
    std::shared_ptr<meteoSession::MeteoSessionController> session, int lockRow, QWidget* parent)
    : QDialog(parent), session_(std::move(session)), lockRow_(lockRow), result_(true) {
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(lockRow_ < 0 ? tr("Add data lock") : tr("Editing data lock"));

    const auto table = tableOf(session_);
    kvBaseTypes::dataLock_t lock;
    // A row whose lock cannot be read is treated like a new lock here: the fields start with their
    // defaults.
    const bool editing =
        lockRow_ >= 0 && table && table->getDataLock(size_t(lockRow_), lock, meteoSession::noLockHeld);

    auto* layout = new QVBoxLayout(this);
    // The layout sets the least size: its rows whole, and never narrower than this.
    layout->addStrut(dataLockLeastWidth);
    auto* grid = new QGridLayout();
    layout->addLayout(grid);

    int first = 0;
    int last = 0;
    if (table) {
        // Both ends are read under one guard so that they belong together. The guard ends with
        // this block, before the calls below that pass noLockHeld.
        const auto guard = table->lockRead();
        first = table->beginIndex();
        last = table->endIndex();
    }
    // At least two steps between the ends are needed: 0 and 1 are refused, 0 and 2 are enough. The
    // bars are then never made, which the handlers detect by a null fromBar_.
    if (!table || first + 1 >= last) {
        result_ = false;
        return;
    }

    auto label = [this](const QString& text) {
        auto* l = new QLabel(text, this);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };

    description_ = new QLineEdit(this);
    if (editing)
        description_->setText(trStringToQString(lock.description()));
    grid->addWidget(label(tr("Lock description:")), 0, 0);
    grid->addWidget(description_, 0, 1, 1, 2);

    type_ = new QComboBox(this);
    // The position in the list is compared with typeToPoint and typeFromPointToPoint, so the
    // entries must keep this order.
    type_->addItem(tr("Lock data to point"));
    type_->addItem(tr("Lock data from point to point"));
    fitToEntries(*type_);
    if (editing)
        type_->setCurrentIndex(lock.lockType() != kvBaseTypes::dataLock_t::lockToPoint ? typeFromPointToPoint
                                                                                       : typeToPoint);
    connect(type_, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &dataLockManualAddDialog::typeIndexChanged);
    grid->addWidget(label(tr("Lock type")), 1, 0);
    grid->addWidget(type_, 1, 1, 1, 2);

    // A bar over the working range at row, and its point label below it.
    auto addPointRows = [&](int row, const QString& caption, const QString& pointText, int value, auto moved,
                            QLabel*& pointLabel) {
        auto* bar = new QScrollBar(Qt::Horizontal, this);
        // The bar clamps its value to this range, so a stored index outside it shows as the
        // nearest end: 700 in a range of 10 to 500 becomes 500. The value is set before
        // connecting, because the other bar and the labels may not exist yet.
        bar->setRange(first, last);
        if (editing)
            bar->setValue(value);
        connect(bar, &QScrollBar::valueChanged, this, moved);
        grid->addWidget(label(caption), row, 0);
        grid->addWidget(bar, row, 1, 1, 2);
        pointLabel = label(pointText);
        grid->addWidget(pointLabel, row + 1, 0, 1, 3);
        return bar;
    };
    fromBar_ = addPointRows(2, tr("From point"), tr("from height"), lock.fromIndex(),
                            &dataLockManualAddDialog::fromMoved, fromLabel_);
    toBar_ = addPointRows(4, tr("To point"), tr("to height"), lock.toIndex(),
                          &dataLockManualAddDialog::toMoved, toLabel_);

    auto* buttons = new QHBoxLayout();
    layout->addLayout(buttons);
    ok_ = new QPushButton(tr("OK"), this);
    cancel_ = new QPushButton(tr("Cancel"), this);
    buttons->addWidget(ok_, 2);
    buttons->addWidget(cancel_, 2);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &dataLockManualAddDialog::okClicked);
    connect(cancel_, &QPushButton::clicked, this, &dataLockManualAddDialog::cancelClicked);

    // The type goes first, as it decides whether the start counts. For a lock to a point stored
    // with start 50 and end 20, the disabled start bar cannot push the end up to 50; toMoved then
    // lowers the start to 20.
    typeIndexChanged(type_->currentIndex());
    fromMoved(fromBar_->value());
    toMoved(toBar_->value());
}

// A dialog that could not be built is not shown, and false is returned at once.
bool dataLockManualAddDialog::runForSession(std::shared_ptr<meteoSession::MeteoSessionController> session,
                                            int lockRow, QWidget* parent) {
    auto* dialog = new dataLockManualAddDialog(std::move(session), lockRow, parent);
    if (dialog->result_)
        dialog->exec();
    const bool result = dialog->result_;
    delete dialog;
    return result;
}

// Gives the height in kilometres, so 12345 shows as 12.3, and the pressure as stored. Each has its
// own validity flag, so one can show as "-.-" beside the other.
QString dataLockManualAddDialog::pointText(int index) const {
    const auto table = tableOf(session_);
    meteoSession::telemetryDataClass::record_t record;
    if (!table || !table->getRecord(record, index, meteoSession::noLockHeld))
        return tr("<No data>");
    return tr("H=%1km, P=%2hPa")
        .arg(
            valueText(record.coordFilt.geopotentialHeight / 1000.0, record.coordFilt.geopotentialHeightValid),
            valueText(record.pressureCalc, record.pressureCalcValid));
}

void dataLockManualAddDialog::typeIndexChanged(int index) {
    if (!fromBar_)
        return;
    if (index != typeToPoint) {
        // Enabled before the call, because fromMoved ignores a disabled bar. The call restores the
        // label and, if needed, moves the end up to the start.
        fromBar_->setEnabled(true);
        fromMoved(fromBar_->value());
    } else {
        fromBar_->setEnabled(false);
        fromLabel_->setText(tr("----"));
    }
}

void dataLockManualAddDialog::fromMoved(int value) {
    if (!fromBar_)
        return;
    if (!fromBar_->isEnabled())
        return;
    // The moved bar wins and pushes the other: with the end at 30, moving the start to 40 sets
    // both to 40. The two handlers do not chase each other, since equal values fail both
    // comparisons.
    if (toBar_->value() < value) {
        toBar_->setValue(value);
        toMoved(value);
    }
    fromLabel_->setText(pointText(value));
}

void dataLockManualAddDialog::toMoved(int value) {
    if (!fromBar_)
        return;
    // This also moves a disabled start bar, so the stored start stays at or below the end.
    // fromMoved then returns early and the label keeps its dashes.
    if (value < fromBar_->value()) {
        fromBar_->setValue(value);
        fromMoved(value);
    }
    toLabel_->setText(pointText(value));
}

void dataLockManualAddDialog::okClicked() {
    // Once the bars exist the constructor has found a table, so session_ is not null below.
    if (!fromBar_)
        return;
    kvBaseTypes::dataLock_t lock;
    lock.setDescription(dt::trString(description_->text().toStdString()));
    if (kvApp::kvApplication* app = session_->getApp())
        if (const auto options = app->getOptions())
            lock.setComment(options->getString(options->getName() + ".operator.id", std::string()));
    lock.setFromIndex(fromBar_->value());
    lock.setToIndex(toBar_->value());
    lock.setLockType(type_->currentIndex() != typeToPoint ? kvBaseTypes::dataLock_t::lockFromPointToPoint
                                                          : kvBaseTypes::dataLock_t::lockToPoint);
    lock.setLockTarget(kvBaseTypes::dataLock_t::targetOperator);
    // The caller redraws and marks the session changed on true: only when a
    // lock was really stored (the table or the edited lock may be gone).
    bool stored = false;
    if (const auto table = tableOf(session_)) {
        if (lockRow_ < 0) {
            table->addDataLock(lock, meteoSession::noLockHeld);
            stored = true;
        } else {
            stored = table->setDataLock(size_t(lockRow_), lock, meteoSession::noLockHeld);
        }
    }
    // Set before accept(), which does not pass through reject() and so leaves it as it is.
    result_ = stored;
    accept();
}

void dataLockManualAddDialog::cancelClicked() {
    reject();
}

// Escape and the title bar's close button end up here as well.
void dataLockManualAddDialog::reject() {
    result_ = false;
    QDialog::reject();
}
