#include "gui/widgets/textViews/telegrams/telegrammTextViewer.h"

#include "appCore/kvApplication.h"
#include "formats/fmtIOContext.h"
#include "formats/formatBase.h"
#include "formats/formatsHost.h"
#include "gui/guiUtils/translationInstaller.h"
#include "gui/widgets/textViews/telegrams/formattedTextStreamViewer.h"
#include "gui/widgets/guiWidgets/telemetry/qSpecpointsToolBar.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/soundingSource.h"
#include "options/kvOptionsHolder.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <sstream>

namespace {

constexpr int layoutSpacing = 8;

} // namespace

telegrammTextViewer::telegrammTextViewer(const std::string& formatId, const std::string& configId,
                                         std::weak_ptr<meteoSession::MeteoSessionController> session,
                                         std::shared_ptr<formats::formatsHost> formats, QWidget* parent)
    : QWidget(parent), configId_(configId), formatId_(formatId), session_(std::move(session)),
      formats_(std::move(formats)) {
    const auto live = session_.lock();
    plain_ = new QTextEdit;
    plain_->setFont(QFont(QStringLiteral("Courier New")));
    formatted_ = new formattedTextStreamViewer(live);
    formatted_->hide();
    drawing_ = new specPointDrawning;
    drawing_->setMode(specPointDrawning::modeEdit);
    drawing_->hide();
    toolBar_ = new QSpecpointsToolBar(this, live);
    toolBar_->addDrawning(drawing_);
    toolBar_->hide();

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(layoutSpacing);
    layout->addWidget(plain_);
    layout->addWidget(formatted_);
    auto* column = new QVBoxLayout;
    column->addWidget(toolBar_);
    column->addWidget(drawing_);
    layout->addLayout(column);

    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &telegrammTextViewer::updateTimerEvent);
    connect(formatted_, &formattedTextStreamViewer::spVisibilitySet, this,
            &telegrammTextViewer::showSpecialPoint);
    connect(drawing_, &specPointDrawning::spSelectionChanged, this,
            &telegrammTextViewer::specialPointSelected);
}

telegrammTextViewer::~telegrammTextViewer() = default;

std::string telegrammTextViewer::modeKey(const std::string& formatId, const std::string& configId) {
    return modeKeyPrefix + formatId + "." + configId;
}

void telegrammTextViewer::formTelegram() {
    if (isVisible() && !timer_->isActive()) {
        timer_->setInterval(updatePeriod_);
        timer_->start();
    }
    const auto session = session_.lock();
    if (!session)
        return;
    const auto table = session->getTelemetryData();
    lastCounter_ = table ? table->changeCounter() : 0;
    kvApp::kvApplication* application = session->getApp();
    const auto appOptions = application ? application->getOptions() : nullptr;
    descriptions_ = appOptions && appOptions->getBool(modeKey(formatId_, configId_), false);

    formats::formatsHost* host = formats_.get();
    const std::unique_ptr<formats::formatBase> format =
        host ? host->registry().makeFormat(formatId_) : nullptr;
    formats::fmtIOContext_t context(meteoSession::sourceOfSession(session), table, 1, format.get(),
                                    application ? application->formatIO() : kvApp::formatIOServices{},
                                    configId_);
    context.setWithDescriptions(format && format->getBasicInfo().descriptionsSupported && descriptions_);

    std::stringstream out;
    bool written = false;
    if (format)
        written = format->saveToStream(out, context, nullptr);
    else
        context.setError("File format not found!", std::string());
    if (!written)
        lastCounter_ = 0;
    if (context.getResultCode() > 0) {
        lastCounter_ = -1;
        timer_->setInterval(std::min(context.getResultCode(), longestRetryMs));
        if (!timer_->isActive())
            timer_->start();
    }

    const QString message = QCoreApplication::translate(
                                trContext, QT_TRANSLATE_NOOP("telegrammTextViewer", "Data is not formed: %1"))
                                .arg(trStringToQString(context.getError()));
    if (context.withDescriptions()) {
        plain_->hide();
        formatted_->show();
        if (format)
            formatted_->setTranslationContext(format->getBasicInfo().className);
        if (written) {
            formatted_->loadStream(out);
        } else {
            formatted_->clearText();
            formatted_->appendText(message);
        }
        return;
    }
    formatted_->hide();
    drawing_->hide();
    toolBar_->hide();
    plain_->show();
    // Plain text always: a telegram that begins like markup is still a telegram.
    if (!written) {
        plain_->setPlainText(message);
        return;
    }
    // The operator keeps reading where he was.
    const int cursorPosition = plain_->textCursor().position();
    const int scrollValue = plain_->verticalScrollBar()->value();
    plain_->setPlainText(QString::fromStdString(out.str()));
    QTextCursor cursor = plain_->textCursor();
    cursor.setPosition(std::min(cursorPosition, plain_->document()->characterCount() - 1));
    plain_->setTextCursor(cursor);
    plain_->verticalScrollBar()->setValue(scrollValue);
}

void telegrammTextViewer::updateTimerEvent() {
    if (!isVisible())
        return;
    if (timer_->interval() != updatePeriod_)
        timer_->setInterval(updatePeriod_);
    const auto session = session_.lock();
    const auto table = session ? session->getTelemetryData() : nullptr;
    if (session && (table ? table->changeCounter() : 0) != lastCounter_)
        formTelegram();
}

void telegrammTextViewer::setShowDescriptions(bool on) {
    const auto session = session_.lock();
    if (!session)
        return;
    if (kvApp::kvApplication* application = session->getApp())
        if (const auto options = application->getOptions())
            options->setBool(modeKey(formatId_, configId_), on, false);
    formTelegram();
}

void telegrammTextViewer::showSpecialPoint(sptDrawningType dType, int srcIndex) {
    if (dType == sptNone) {
        drawing_->hide();
        toolBar_->hide();
        return;
    }
    if (dType != boundKind_) {
        boundKind_ = dType;
        drawing_->suspendUpdates();
        if (const auto session = session_.lock())
            setSpDrawningSource(*drawing_, session->getTelemetryData(), session, dType);
        drawing_->resumeUpdates();
    }
    toolBar_->show();
    drawing_->show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    drawing_->animatedShowPointByDataIndex(srcIndex);
}

void telegrammTextViewer::specialPointSelected(std::string, int spId, int dataId) {
    formatted_->selectSpecialPoint(boundKind_, spId < 0 ? -1 : dataId);
}
