#include "gui/widgets/textViews/telegrams/telegrammsGuiTabsWorker.h"

#include "appCore/kvApplication.h"
#include "formats/formatsHost.h"
#include "gui/widgets/textViews/telegrams/telegrammTextViewer.h"
#include "meteoSessions/MeteoSessionController.h"
#include "options/kvOptionsLinkedCollection.h"
#include "utilities/numberText.h"

#include <QTabWidget>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>

namespace {

QByteArray utf8Property(const QWidget* page, const char* name) {
    return page->property(name).toString().toUtf8();
}

} // namespace

telegrammsGuiTabsWorker::telegrammsGuiTabsWorker() : QObject(nullptr) {}

telegrammsGuiTabsWorker::~telegrammsGuiTabsWorker() = default;

void telegrammsGuiTabsWorker::setTabWidget(QTabWidget* tabs) {
    tabs_ = tabs;
}

void telegrammsGuiTabsWorker::setOwner(telegramTabsOwner* owner) {
    owner_ = owner;
}

std::string telegrammsGuiTabsWorker::entryKey(int64_t n, const char* field) {
    return std::string(keyBase) + "." + kvUtils::integerText(n) + "." + field;
}

bool telegrammsGuiTabsWorker::isTelegramPage(const QWidget* page) {
    return page && page->property(pageProperty).toBool();
}

void telegrammsGuiTabsWorker::rebuildTabs() {
    ++updateCounter_;
    const auto session = owner_ ? owner_->getSession() : nullptr;
    if (!session || !tabs_)
        return;
    const auto options = session->getOptions();
    const archive::stationHosts_t hosts = owner_->stationHosts();
    const std::shared_ptr<formats::formatsHost> host = hosts.formats();
    const int64_t count = options ? options->getLLong(countKey, 0) : 0;
    for (int64_t n = 0; n < count; ++n) {
        const std::string formatId = options->getString(entryKey(n, "fmt"), std::string());
        const std::string configId = options->getString(entryKey(n, "cfg"), std::string());
        QWidget* page = findTab(formatId, configId);
        if (!page) {
            page = new QWidget;
            page->setProperty(pageProperty, true);
            page->setProperty(configProperty, QString::fromStdString(configId));
            page->setProperty(formatProperty, QString::fromStdString(formatId));
            tabs_->addTab(page, QString::fromStdString(formatId));
            // An id nothing answers to gets the registry's empty descriptor.
            const formats::fmtBasicInfo_t info =
                host ? host->registry().getInfoById(formatId) : formats::fmtBasicInfo_t{};
            if (!info.id.empty() && info.textFormat == 1) {
                auto* layout = new QVBoxLayout(page);
                layout->addWidget(new telegrammTextViewer(formatId, configId, session, hosts.formats()));
            }
        }
        page->setProperty(updateProperty, updateCounter_);
        const std::string caption = options->getString(entryKey(n, "name"), formatId);
        tabs_->setTabText(tabs_->indexOf(page), QString::fromStdString(caption));
    }

    // Removing shifts the later pages down: walk again until a walk removes nothing.
    bool removed = true;
    while (removed && tabs_->count() > 0) {
        removed = false;
        for (int i = 0; i < tabs_->count(); ++i) {
            QWidget* page = tabs_->widget(i);
            if (!isTelegramPage(page) || page->property(updateProperty).toInt() >= updateCounter_)
                continue;
            tabs_->removeTab(i);
            delete page;
            removed = true;
        }
    }
    tabChanged();
}

QWidget* telegrammsGuiTabsWorker::findTab(const std::string& formatId, const std::string& configId) const {
    if (!tabs_)
        return nullptr;
    for (int i = 0; i < tabs_->count(); ++i) {
        QWidget* page = tabs_->widget(i);
        if (isTelegramPage(page) &&
            utf8Property(page, formatProperty) == QByteArray::fromStdString(formatId) &&
            utf8Property(page, configProperty) == QByteArray::fromStdString(configId))
            return page;
    }
    return nullptr;
}

telegrammTextViewer* telegrammsGuiTabsWorker::currentViewer() const {
    QWidget* page = tabs_ ? tabs_->currentWidget() : nullptr;
    if (!isTelegramPage(page))
        return nullptr;
    for (auto* viewer : page->findChildren<telegrammTextViewer*>(QString(), Qt::FindDirectChildrenOnly))
        if (viewer->isVisible())
            return viewer;
    return nullptr;
}

void telegrammsGuiTabsWorker::tabChanged() {
    QWidget* page = tabs_ ? tabs_->currentWidget() : nullptr;
    if (!isTelegramPage(page))
        return;
    for (auto* viewer : page->findChildren<telegrammTextViewer*>(QString(), Qt::FindDirectChildrenOnly))
        if (viewer->isVisible())
            viewer->formTelegram();
}
