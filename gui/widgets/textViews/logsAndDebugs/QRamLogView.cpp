#include "gui/widgets/textViews/logsAndDebugs/QRamLogView.h"

#include "appCore/kvApplication.h"
#include "logControl/ramLogger.h"
#include "gui/widgets/textViews/logsAndDebugs/logWindowFrame.h"
#include "utilities/pathUtils.h"
#include "utilities/timeUtils.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStringList>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

enum column_t : int { colTime, colSeverity, colFile, colFunction, colMessage, columnCount };

// UTC clock time to the millisecond, "12:34:56.007".
QString timeText(std::chrono::system_clock::time_point time) {
    const auto sinceEpoch = time.time_since_epoch();
    const auto whole = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    const auto millis = std::chrono::floor<std::chrono::milliseconds>(sinceEpoch - whole).count();
    return QString::fromStdString(kvUtils::timeFormat("%H:%M:%S", static_cast<double>(whole.count()))) +
           QString(".%1").arg(static_cast<int>(millis), 3, 10, QChar('0'));
}

QString severityText(int32_t severity) {
    static const char* const names[] = {"FATAL", "ERROR", "WARN", "INFO", "DEBUG", "TRACE"};
    return severity >= 1 && severity <= 6 ? names[severity - 1] : "NONE";
}

// The qualified name out of a full signature: "void ns::cls::f(int) const"
// gives "ns::cls::f"; a text without "(" is taken whole. clang spells an
// unnamed namespace "(anonymous namespace)", whose parenthesis is not the
// parameter list's: it is shown as gcc spells it.
QString functionName(std::string signature) {
    static const std::string clangUnnamed = "(anonymous namespace)";
    for (size_t at = signature.find(clangUnnamed); at != std::string::npos; at = signature.find(clangUnnamed, at))
        signature.replace(at, clangUnnamed.size(), "{anonymous}");
    const size_t paren = signature.find('(');
    if (paren == std::string::npos)
        return QString::fromStdString(signature);
    const size_t blank = signature.rfind(' ', paren);
    const size_t begin = blank == std::string::npos ? 0 : blank + 1;
    return QString::fromStdString(signature.substr(begin, paren - begin));
}

} // namespace

QRamLogView::QRamLogView(kvApp::kvApplication& application, QWidget* parent)
    : QDialog(parent), logger_(application.getRamLogger()) {
    if (logger_)
        logger_->setEnabled(true);
    setAttribute(Qt::WA_DeleteOnClose);
    logWindowFrame::apply(*this, tr("Log view"));
    auto* layout = new QVBoxLayout(this);

    autoScroll_ = new QCheckBox(tr("Auto scroll log"), this);
    autoScroll_->setChecked(true);
    layout->addWidget(autoScroll_);

    table_ = new QTableWidget(this);
    table_->setColumnCount(columnCount);
    const QStringList titles = {tr("Time"), tr("Severity"), tr("File"), tr("Function"), tr("Message")};
    table_->setHorizontalHeaderLabels(titles);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(
        static_cast<int>(0.7 * table_->verticalHeader()->defaultSectionSize()));
    table_->horizontalHeader()->setStretchLastSection(true);
    // Room for a typical cell from the start: fitting the columns to every new row would cost
    // more the longer the table grows.
    const QFontMetrics metrics = table_->fontMetrics();
    const char* const typical[] = {"00:00:00.000 ", "DEBUG ", "stateControllerFlyUp.cpp:9999 ",
                                   "meteoSession::MeteoSessionController::collect "};
    // Nor narrower than its title, in any language.
    const QFontMetrics titleMetrics = table_->horizontalHeader()->fontMetrics();
    const int titleMargins = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, table_->horizontalHeader());
    // The message column takes the rest of the width, but never less than its title.
    table_->horizontalHeader()->setMinimumSectionSize(titleMetrics.horizontalAdvance(titles[colMessage]) +
                                                      titleMargins);
    for (int column = colTime; column < colMessage; ++column)
        table_->setColumnWidth(column, std::max(metrics.horizontalAdvance(typical[column]),
                                                titleMetrics.horizontalAdvance(titles[column]) + titleMargins) +
                                           12);
    layout->addWidget(table_);

    connect(&timer_, &QTimer::timeout, this, &QRamLogView::updTimerEvt);
    timer_.start(tickMs);
}

QRamLogView::~QRamLogView() {
    timer_.stop();
    // Whatever other views are open: they close at their next tick.
    if (logger_)
        logger_->setEnabled(false);
}

void QRamLogView::updTimerEvt() {
    if (!logger_ || !logger_->isEnabled()) {
        timer_.stop();
        close();
        return;
    }
    appendRecords();
}

void QRamLogView::appendRecords() {
    std::vector<kvLog::logRecord_t> records;
    if (!logger_->getNewRecords(records, shown_))
        return;
    for (const auto& record : records) {
        const int row = table_->rowCount();
        table_->insertRow(row);
        const QString cells[columnCount] = {
            timeText(record.time), severityText(record.severity),
            QString::fromStdString(kvUtils::fileNameOfPath(record.file)) + ":" + QString::number(record.line),
            functionName(record.function), QString::fromStdString(record.message)};
        for (int column = 0; column < columnCount; ++column)
            table_->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    if (autoScroll_->isChecked())
        table_->scrollToBottom();
}
