#pragma once
// The option page: the descriptors of one page of one option descriptor set
// turned into a scrollable form, one row per option, grouped under their
// group titles: a line edit for a number or a text, a choice list when the
// option has choices, a check box for a flag, a text or Lua code editor for
// a multi-line text, a table with its tool bar, a push button for a button
// option. An edit is stored through the set as soon as it is finished and
// the editor shows the stored value again; a change hook that asks for it
// rebuilds the page from the event loop, never inside the editor's signal.
// The optional refresh reloads every editor that does not have the keyboard
// focus. GUI thread only.
#include <QScrollArea>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class qmodelTableOptionEditor;

namespace kvApp {
class kvApplication;
}
namespace kvOptions {
class kvOptDescriptors;
class kvOptionDescriptor;
} // namespace kvOptions

struct widgetControlInfo_t {
    QWidget* editor = nullptr;
    QLabel* label = nullptr;
    QPushButton* actionButton = nullptr;
    std::shared_ptr<kvOptions::kvOptionDescriptor> descriptor;
    std::shared_ptr<qmodelTableOptionEditor> tableModel;
    // Reloads the editor from the stored value; empty for rows never refreshed.
    std::function<void(const widgetControlInfo_t&)> refresher;
    QString captionText;
};

class widgetConfiguratorPage : public QScrollArea {
    Q_OBJECT
public:
    // A path filter that leaves the page empty.
    static constexpr const char* noPage = "-none-";
    static constexpr const char* trContext = "widgetConfiguratorPage";
    // Editor masks of the action buttons.
    static constexpr const char* maskLuaEditor = "luaEditor";
    static constexpr const char* maskPathSelect = "pathSelect";
    static constexpr const char* maskMultiline = "maskMultiline";
    static constexpr const char* maskSingleline = "maskSingleline";

    explicit widgetConfiguratorPage(QWidget* parent = nullptr);
    ~widgetConfiguratorPage() override;

    // The application whose sessions lock their sounding options after the
    // launch, whose notification centre announces restarts and whose options
    // keep the table heights; without one none of that happens.
    void setApplication(kvApp::kvApplication* application) { application_ = application; }

    // An empty set changes nothing; an empty path filter shows every option.
    void rebuildPage(std::shared_ptr<kvOptions::kvOptDescriptors> configSet, const std::string& pathFilter);
    // Below 1 stops the refresh.
    void setRefreshInterval(int milliseconds);
    void setFocusFirstAfterRebuild(bool on) { focusFirstAfterRebuild_ = on; }
    void refreshValues();

    // Marks the editors (red frame) and captions of the option's rows until the next rebuild.
    void highlightOption(const std::string& shortKey);
    // Page text followed by the full key of the row holding the keyboard focus; empty when none.
    std::string focusedOptionId() const;
    void focusOptionById(const std::string& id);

    const std::vector<widgetControlInfo_t>& rows() const { return rows_; }
    const std::string& pathFilter() const { return pathFilter_; }
    bool isRestricted() const { return restricted_; }

signals:
    void afterRebuildPage();
    void onConfigTableChanged();
    void afterChangedAnything();

public slots:
    void rebuildPageSlot(std::shared_ptr<kvOptions::kvOptDescriptors> configSet, std::string pathFilter);
    void optionsTableAfterEditing();
    void lineEditEditingFinish();
    void textEditEditingFinish();
    void cBoxIndexChanged(int index);
    void CheckboxEditingFinish(int cbState);
    void simpleButtonClick();
    void actionButtonClick();

private:
    class QGridLayout* addGridRow(const std::shared_ptr<kvOptions::kvOptionDescriptor>& d,
                                  class QGridLayout* grid, int& row, bool locked);
    void addTableRow(const std::shared_ptr<kvOptions::kvOptionDescriptor>& d, class QVBoxLayout* container,
                     bool locked);
    QPushButton* makeActionButton(const std::shared_ptr<kvOptions::kvOptionDescriptor>& d, bool locked);
    bool sessionLaunched(const kvOptions::kvOptDescriptors& set) const;

    widgetControlInfo_t findControl(const QObject* widget) const;
    void afterValueChanged(const widgetControlInfo_t& row);
    void scheduleRebuild(bool restoreFocus);
    void rememberFocus();
    void restoreFocus();
    void storeEditedText(QWidget* editor, const std::string& text);

    kvApp::kvApplication* application_ = nullptr;
    std::shared_ptr<kvOptions::kvOptDescriptors> configSet_;
    std::weak_ptr<kvOptions::kvOptDescriptors> weakSet_;
    std::string pathFilter_;
    QWidget* contentWidget_ = nullptr;
    std::vector<widgetControlInfo_t> rows_;
    QTimer refreshTimer_;
    std::string focusKey_;
    bool focusOnActionButton_ = false;
    bool focusFirstAfterRebuild_ = false;
    bool restricted_ = false;
};
