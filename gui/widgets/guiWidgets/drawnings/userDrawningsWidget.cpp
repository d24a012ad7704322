#include "gui/widgets/guiWidgets/drawnings/userDrawningsWidget.h"

#include "appCore/kvApplication.h"
#include "gui/widgets/guiWidgets/drawnings/simpleDrawingWidget.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryDataClass.h"
#include "options/kvOptionsHolder.h"
#include "utilities/numberText.h"
#include "utilities/stringUtils.h"

#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <bit>
#include <cstring>
#include <set>

namespace {

// Draws of a new uid before giving up on finding an unused one (88^8 texts).
constexpr int uidAttempts = 1000;

template <typename T> std::string littleEndianHex(const T& value) {
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    if constexpr (std::endian::native == std::endian::big)
        std::reverse(bytes, bytes + sizeof(T));
    return kvUtils::hexDump(bytes, sizeof(T));
}

template <typename T> bool takeLittleEndian(std::string& text, T& value) {
    uint8_t bytes[sizeof(T)];
    if (!kvUtils::takeHexBytes(text, bytes, sizeof(T)))
        return false;
    if constexpr (std::endian::native == std::endian::big)
        std::reverse(bytes, bytes + sizeof(T));
    std::memcpy(&value, bytes, sizeof(T));
    return true;
}

} // namespace

userDrawningsWidget::userDrawningsWidget(QWidget* parent,
                                         std::shared_ptr<meteoSession::MeteoSessionController> session)
    : QWidget(parent), ownerSession(std::move(session)) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(1);
    toolBar_ = new QToolBar(this);
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(toolBar_->addAction(QIcon("://images/add256.png"), tr("Add drawning")), &QAction::triggered, this,
            &userDrawningsWidget::addDrawning);
    connect(toolBar_->addAction(QIcon("://images/edit256.png"), tr("Edit drawning")), &QAction::triggered, this,
            &userDrawningsWidget::editDrawning);
    connect(toolBar_->addAction(QIcon("://images/remove128.png"), tr("Remove drawning")), &QAction::triggered,
            this, &userDrawningsWidget::removeDrawning);
    layout->addWidget(toolBar_);
    tabs = new QTabWidget(this);
    layout->addWidget(tabs);
    loadCharts();
    tabs->setMovable(true);
}

userDrawningsWidget::~userDrawningsWidget() = default;

std::string userDrawningsWidget::optionPrefix() const {
    return (ownerSession ? ownerSession->getUid() : std::string()) + ".usrdrws.";
}

std::shared_ptr<kvOptions::kvOptionsHolder> userDrawningsWidget::options() const {
    kvApp::kvApplication* app = ownerSession ? ownerSession->getApp() : nullptr;
    return app ? app->getOptions() : nullptr;
}

std::string userDrawningsWidget::lineTypeText(int style, double width) {
    const int32_t s = style;
    return littleEndianHex(s) + littleEndianHex(width);
}

void userDrawningsWidget::parseLineType(std::string text, int& style, double& width) {
    int32_t s = 1;
    double w = 1.0;
    if (takeLittleEndian(text, s) && !takeLittleEndian(text, w))
        w = 1.0;
    style = s;
    width = w;
}

// ------------------------------------------------------------------ load and save

void userDrawningsWidget::loadCharts() {
    auto opts = options();
    if (!opts)
        return;
    std::shared_ptr<meteoSession::telemetryDataClass> table = ownerSession->getTelemetryData();
    const auto isColumn = [&](const std::string& code) {
        if (!table)
            return false;
        const auto lock = table->lockRead();
        return table->telemetry().findDescriptor(code) != nullptr;
    };
    const std::string p = optionPrefix();
    const int64_t n = std::min(opts->getLLong(p + "cnt", int64_t{0}), maxCharts);
    for (int64_t i = 0; i < n; ++i) {
        const std::string c = p + kvUtils::integerText(i) + ".";
        userDrawning_t chart;
        chart.uid = opts->getString(c + "uid", std::string());
        if (chart.uid.empty())
            continue;
        chart.name = opts->getString(c + "name", std::string());
        const int64_t m = std::min(opts->getLLong(c + "cnt", int64_t{0}), maxSeries);
        for (int64_t j = 0; j < m; ++j) {
            const std::string s = c + "src" + kvUtils::integerText(j) + ".";
            userDrawningSeries_t series;
            series.xCode = opts->getString(s + "x", std::string());
            series.yCode = opts->getString(s + "y", std::string());
            series.colorIndex = opts->getLLong(s + "c", int64_t{0});
            parseLineType(opts->getString(s + "s", std::string()), series.lineStyle, series.lineWidth);
            if (isColumn(series.xCode) && isColumn(series.yCode))
                chart.series.push_back(std::move(series));
        }
        chart.widget = new simpleDrawingWidget;
        tabs->addTab(chart.widget, QString::fromStdString(chart.name));
        charts.push_back(std::move(chart));
        buildCurves(charts.back());
    }
}

void userDrawningsWidget::saveCharts() {
    auto opts = options();
    if (!opts)
        return;
    const std::string p = optionPrefix();
    int64_t written = 0;
    for (int t = 0; t < tabs->count(); ++t) {
        // A tab without a chart is passed over; the charts after it still move up.
        const userDrawning_t* chart = chartOfWidget(tabs->widget(t));
        if (!chart)
            continue;
        const std::string c = p + kvUtils::integerText(written) + ".";
        opts->setString(c + "uid", chart->uid, false);
        opts->setString(c + "name", chart->name, false);
        opts->setLLong(c + "cnt", static_cast<int64_t>(chart->series.size()));
        for (size_t j = 0; j < chart->series.size(); ++j) {
            const userDrawningSeries_t& series = chart->series[j];
            const std::string s = c + "src" + kvUtils::integerText(j) + ".";
            opts->setString(s + "x", series.xCode, false);
            opts->setString(s + "y", series.yCode, false);
            opts->setLLong(s + "c", series.colorIndex);
            opts->setString(s + "s", lineTypeText(series.lineStyle, series.lineWidth), false);
        }
        ++written;
    }
    opts->setLLong(p + "cnt", written);
}

// ------------------------------------------------------------------ charts

userDrawning_t* userDrawningsWidget::chartOfWidget(const QWidget* widget) {
    if (!widget)
        return nullptr;
    for (auto& chart : charts)
        if (chart.widget == widget)
            return &chart;
    return nullptr;
}

std::string userDrawningsWidget::currentChart() const {
    const QWidget* current = tabs->currentWidget();
    for (const auto& chart : charts)
        if (current && chart.widget == current)
            return chart.uid;
    return {};
}

std::string userDrawningsWidget::newUid() const {
    // Every uid the session uses, shown or only stored (beyond the load limit too).
    std::set<std::string> used;
    for (const auto& chart : charts)
        used.insert(chart.uid);
    if (auto opts = options()) {
        const std::string p = optionPrefix();
        const int64_t n = opts->getLLong(p + "cnt", int64_t{0});
        for (int64_t i = 0; i < n; ++i)
            used.insert(opts->getString(p + kvUtils::integerText(i) + ".uid", std::string()));
    }
    std::string uid;
    for (int attempt = 0; attempt < uidAttempts; ++attempt) {
        uid = kvUtils::randomString(uidLength);
        if (!used.count(uid))
            break;
    }
    return uid;
}

void userDrawningsWidget::buildCurves(userDrawning_t& chart) {
    if (!chart.widget)
        return;
    chart.widget->clearSources();
    const int tab = tabs->indexOf(chart.widget);
    if (tab >= 0)
        tabs->setTabText(tab, QString::fromStdString(chart.name));
    std::shared_ptr<meteoSession::telemetryDataClass> table = ownerSession ? ownerSession->getTelemetryData() : nullptr;
    if (!table)
        return;
    for (const auto& series : chart.series) {
        drawSource_t source;
        source.session = ownerSession;
        source.setSrcFromTelemetry(table);
        {
            const auto lock = table->lockRead();
            const auto& records = table->telemetry();
            if (const auto* x = records.findDescriptor(series.xCode))
                source.xColumn = *x;
            if (const auto* y = records.findDescriptor(series.yCode))
                source.yColumn = *y;
        }
        source.setColorIndex(static_cast<uint64_t>(series.colorIndex));
        source.setLineWidth(series.lineWidth);
        source.setLineStyle(series.lineStyle);
        chart.widget->addSource(source);
    }
}

void userDrawningsWidget::addOrUpdate(const userDrawning_t& d) {
    if (!d.uid.empty()) {
        for (auto& chart : charts)
            if (chart.uid == d.uid) {
                chart.series = d.series;
                chart.name = d.name;
                buildCurves(chart);
                return;
            }
        return;
    }
    userDrawning_t chart = d;
    chart.uid = newUid();
    chart.widget = new simpleDrawingWidget;
    tabs->addTab(chart.widget, QString::fromStdString(chart.name));
    charts.push_back(std::move(chart));
    buildCurves(charts.back());
}

void userDrawningsWidget::addDrawning() {
    userDrawning_t definition;
    userDrawningsEditor editor(window(), ownerSession);
    if (editor.editDefinition(definition)) {
        addOrUpdate(definition);
        saveCharts();
    }
}

void userDrawningsWidget::editDrawning() {
    const userDrawning_t* current = chartOfWidget(tabs->currentWidget());
    if (!current)
        return;
    userDrawning_t definition;
    definition.series = current->series;
    definition.name = current->name;
    definition.uid = current->uid;
    userDrawningsEditor editor(window(), ownerSession);
    if (editor.editDefinition(definition)) {
        addOrUpdate(definition);
        saveCharts();
    }
}

void userDrawningsWidget::removeDrawning() {
    const QWidget* current = tabs->currentWidget();
    const auto it =
        std::find_if(charts.begin(), charts.end(), [&](const userDrawning_t& c) { return current && c.widget == current; });
    if (it != charts.end()) {
        simpleDrawingWidget* graph = it->widget;
        charts.erase(it);
        delete graph;
    }
    saveCharts();
}
