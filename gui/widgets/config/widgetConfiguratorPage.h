#pragma once
// The option page: the descriptors of one page of one option descriptor set
// turned into a scrollable form, one row per option, grouped under their
// group titles: a line edit for a number or a text, a choice list when the
// option has choices, a check box for a flag. An edit is stored through the
// set as soon as it is finished; the optional refresh reloads every editor
// that does not have the keyboard focus. Multi-line texts, tables and button
// options are not shown yet. GUI thread only.
#include <QScrollArea>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;

namespace kvOptions {
class kvOptDescriptors;
class kvOptionDescriptor;
}

struct widgetControlInfo_t {
    QWidget* editor = nullptr;
    QLabel* label = nullptr;
    std::shared_ptr<kvOptions::kvOptionDescriptor> descriptor;
    // Reloads the editor from the stored value; empty for rows never refreshed.
    std::function<void(const widgetControlInfo_t&)> refresher;
    QString captionText;
};

class widgetConfiguratorPage : public QScrollArea {
    Q_OBJECT
public:
    // A path filter that leaves the page empty.
    static constexpr const char* noPage = "-none-";

    explicit widgetConfiguratorPage(QWidget* parent = nullptr);
    ~widgetConfiguratorPage() override;

    // An empty set changes nothing; an empty path filter shows every option.
    void rebuildPage(std::shared_ptr<kvOptions::kvOptDescriptors> configSet, const std::string& pathFilter);
    // Below 1 stops the refresh.
    void setRefreshInterval(int milliseconds);
    void setFocusFirstAfterRebuild(bool on) { focusFirstAfterRebuild_ = on; }
    void refreshValues();

    const std::vector<widgetControlInfo_t>& rows() const { return rows_; }
    const std::string& pathFilter() const { return pathFilter_; }

signals:
    void afterRebuildPage();
    void afterChangedAnything();

public slots:
    void rebuildPageSlot(std::shared_ptr<kvOptions::kvOptDescriptors> configSet, std::string pathFilter);

private:
    void addRow(const std::shared_ptr<kvOptions::kvOptionDescriptor>& d, QWidget* container, class QGridLayout* grid,
                int row);
    const widgetControlInfo_t* rowOf(const QObject* editor) const;
    void commitText(const QObject* editor, const std::string& text);

    std::shared_ptr<kvOptions::kvOptDescriptors> configSet_;
    std::string pathFilter_;
    QWidget* contentWidget_ = nullptr;
    std::vector<widgetControlInfo_t> rows_;
    QTimer refreshTimer_;
    bool focusFirstAfterRebuild_ = false;
};
