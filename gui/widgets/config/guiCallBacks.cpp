#include "gui/widgets/config/guiCallBacks.h"

#include "application/core/kvAppConfiguration.h"
#include "application/core/kvApplication.h"
#include "formats/fmtIOContext.h"
#include "formats/formatBase.h"
#include "formats/formatsHost.h"
#include "gui/guiUtils/msgBox.h"
#include "gui/guiUtils/translationInstaller.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/tableDescriptorHandler.h"

guiCallBacks::guiCallBacks() : messageBoxCall(&guiCallBacks::showMessageBox) {}

void guiCallBacks::showMessageBox(const dt::trString* text, const dt::trString* title) {
    if (!text)
        return;
    auto box = msgBox::create(nullptr);
    box->setText(trStringToQString(*text));
    if (title)
        box->setTitle(trStringToQString(*title));
    box->setIcon(msgBox::iconCritical);
    box->exec();
}

int guiCallBacks::configureGuiCallsForFormats(formats::formatsHost& formats) {
    kvApp::kvApplication* application = application_;
    if (!application || !application->getConfiguration())
        return 0;
    const auto configuration = application->getConfiguration();
    // The host outlives every table it made; the table's own weak pointers
    // tell whether the option still exists.
    std::weak_ptr<formats::formatsHost> host = formats.shared_from_this();
    size_t index = 0;
    for (; index < formats.registry().count(); ++index) {
        const std::string id = formats.registry().getInfoByIndex(index).id;
        const std::string key = "fmtc." + id + ".table";
        configuration->applyToDescriptors(
            0, key, [id, host, application](const auto& descriptor, const std::string&, int) {
                if (!descriptor || !descriptor->tableHandler())
                    return true;
                descriptor->tableHandler()->setEditCallback(
                    [id, host, application](int, int row, kvOptions::tableDescriptorHandlerBase* handler) {
                        const auto keeper = host.lock();
                        if (!keeper || !handler || !handler->getDescriptor() || !handler->getDescriptors())
                            return false;
                        auto format = keeper->registry().makeFormat(id);
                        if (!format)
                            return false;
                        const std::string configId = keeper->configurations()->getId(id, row);
                        formats::fmtIOContext_t context(nullptr, nullptr, 1, format.get(), application,
                                                        configId);
                        auto set = format->makeConfigDescriptors(context.getConfigOptions());
                        if (!set)
                            return false;
                        const auto& edit = guiCallBacks::instance().optionsSetEditCall;
                        if (!edit)
                            return false;
                        int refresh = 0;
                        const bool accepted = edit(nullptr, set, refresh);
                        if (accepted)
                            context.setConfigured(true);
                        return accepted;
                    });
                return true;
            });
    }
    return static_cast<int>(index);
}
