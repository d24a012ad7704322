#pragma once
// The modal editor of one whole descriptor set: the set's pages in a tree on
// the left, the option page on the right. Every change is stored at once by
// the page; the result only says whether the operator left with Close. The
// window remembers its size and split per set in the application options.
#include "gui/guiUtils/dialogSeam.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class QPushButton;
class QSplitter;
class widgetConfigTreeWidget;
class widgetConfiguratorPage;

namespace kvApp {
class kvApplication;
}
namespace kvOptions {
class kvOptDescriptors;
class kvOptionsHolder;
} // namespace kvOptions
namespace meteoSession {
class MeteoSessionController;
}

class optionsDescriptorsSetEditDialog : public QDialog {
    Q_OBJECT
public:
    using session_t = std::shared_ptr<meteoSession::MeteoSessionController>;
    using set_t = std::shared_ptr<kvOptions::kvOptDescriptors>;
    // Makes or remakes the set (filled through the reference); false: nothing made.
    using builder_t = std::function<bool(session_t, set_t&)>;

    // Stands in for editSet of a set in tests.
    using seam_t = dialogSeam<optionsDescriptorsSetEditDialog, bool(session_t, set_t, int&)>;

    // The page works for the session's application, else for the one given
    // (null: no session list, no restart notice).
    static bool editSet(session_t session, set_t set, int& refreshMs,
                        kvApp::kvApplication* application = nullptr);
    static bool editSet(session_t session, builder_t builder, int& refreshMs);

    optionsDescriptorsSetEditDialog(session_t session, set_t set, int& refreshMs, QWidget* parent,
                                    kvApp::kvApplication* application = nullptr);
    optionsDescriptorsSetEditDialog(session_t session, builder_t builder, int& refreshMs, QWidget* parent);

    bool isAccepted() const { return accepted_; }
    // The key prefix of the size options ("optsdlg." ...).
    std::string sizeKeyPrefix() const;
    void loadSizes();
    void saveSizes();

    widgetConfigTreeWidget* tree() const { return tree_; }
    widgetConfiguratorPage* page() const { return page_; }
    QPushButton* nextButton() const { return nextButton_; }
    QPushButton* closeButton() const { return closeButton_; }
    QSplitter* splitter() const { return splitter_; }
    int pageCount() const { return pageCount_; }

public slots:
    void okClicked();
    void nextClicked();
    void onTmrShoot();
    void afterRebuildPage();
    void onConfigTableChanged();
    void rebuildPageSlot(std::shared_ptr<kvOptions::kvOptDescriptors> configSet, std::string pathFilter);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A window widened by its page stays on its screen: moved back when it grows past the edge.
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildWindow();
    // The page's least size from its content's, as the content has it now.
    void fitPageToContent();
    std::shared_ptr<kvOptions::kvOptionsHolder> sizeOptions() const;

    session_t session_;
    kvApp::kvApplication* application_ = nullptr;
    set_t set_;
    widgetConfigTreeWidget* tree_ = nullptr;
    widgetConfiguratorPage* page_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QPushButton* nextButton_ = nullptr;
    int pageCount_ = 0;
    QSplitter* splitter_ = nullptr;
    builder_t builder_;
    std::string pathFilter_;
    int refreshMs_ = 0;
    bool tableChanged_ = false;
    bool accepted_ = false;
};
