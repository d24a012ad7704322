#pragma once
// The help browser of the script interface: HTML pages built from the
// documentation registry that a documenting run filled, with the Russian help
// texts of ":/luaHelp.txt", a module and an object list, a search field and a
// history of followed links. The registry is only read; it does not change
// while the dialog is open.
#include "luascript/luaEnvironment.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QSplitter;
class QToolButton;
class QTextBrowserEx;
class QUrl;

namespace kvApp {
class kvApplication;
}

class luaHelpDialog : public QDialog {
    Q_OBJECT
public:
    using object_t = luascript::luaEnvironment::object_t;
    using helpTexts_t = std::unordered_map<std::string, QString>;

    // app: for the options holder only (may be null). The caller runs exec.
    luaHelpDialog(kvApp::kvApplication* app, std::shared_ptr<luascript::luaEnvironment> environment,
                  QWidget* parent);
    ~luaHelpDialog() override;

    // The entries of a help text file ("key >> text" lines); empty when it cannot be read.
    static helpTexts_t loadHelpTexts(const QString& fileName);

    // Replaces the table loaded from the resource.
    void setHelpTexts(helpTexts_t texts) { helpTexts_ = std::move(texts); }

    // Shows the page of an internal link; false when the text is none.
    bool goToUrl(const QString& url);
    // The help text of a key; a key without text is logged once and then answers " ".
    QString helpData(const std::string& key);
    // The qualified name of a module, a class or (when given) an object, as the help keys use it.
    std::string helpKey(int moduleIndex, int classIndex, const object_t* object) const;
    static std::string kindKeyPrefix(const object_t& object);
    // The help key of an object: its kind prefix and qualified name.
    std::string objectKey(const object_t& object) const { return kindKeyPrefix(object) + helpKey(-1, -1, &object); }

    // Page builders: each replaces the browser's whole text.
    void showIndexPage();
    void showModulePage(int moduleIndex);
    void showClassPage(const QString& className, int moduleIndex);
    void showGroupPage(int groupIndex);
    void showObjectPage(const QString& name, int moduleIndex, int classIndex);
    void showSearchResults(const QString& text);

    // The HTML of the page shown last.
    const QString& page() const { return page_; }
    const std::vector<QString>& history() const { return history_; }
    size_t historyIndex() const { return historyIndex_; }

public slots:
    void browserLinkClicked(const QUrl& link);
    void backFwd(bool back);
    void modListItemChanged(QListWidgetItem* item);
    void objListItemChanged(QListWidgetItem* item);
    void backward();
    void forward();
    void srchTextChanged(const QString& txt);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // One search hit: the text it was found in, the byte position of the
    // match and the module or class index or the object.
    struct found_t {
        std::string text;
        size_t position = 0;
        int index = -1;
        const object_t* object = nullptr;
    };
    struct searchResults_t {
        std::vector<found_t> objects;
        std::vector<found_t> modules;
        std::vector<found_t> classes;
    };

    void buildWindow();
    void fillModuleList();
    void pushHistory(const QString& link);
    void updateHistoryButtons();
    int64_t option(const char* key, int64_t defaultValue) const;

    // Page fragments.
    void beginPage();
    void endPage();
    QString moduleName(int moduleIndex) const;
    QString moduleLink(int moduleIndex) const;
    QString groupLink(const QString& text, int groupIndex) const;
    QString groupLinkByIndex(int groupIndex) const;
    QString objectLink(const object_t& object) const;
    QString typeLink(const std::string& type, int moduleIndex, bool withModule = true) const;
    QString classLink(int classIndex) const;
    QString qualifiedPrefix(int classIndex, int moduleIndex, const QString& separator) const;
    QString memberPrefix(const object_t& object) const;
    QString argumentList(const object_t& object) const;
    QString kindTitle(const object_t& object) const;
    QString returnType(const object_t& object) const;
    static int typeModule(const object_t& object);
    static int argumentTypeModule(const object_t& object, const luascript::luaEnvironment::typedName_t& argument);
    QString description(const object_t& object);
    QString moduleDescription(int moduleIndex);
    QString classDescription(int classIndex);
    QString groupDescription(int groupIndex);
    void methodPage(const object_t& object);
    void constantPage(const object_t& object);
    void propertyPage(const object_t& object);

    // Search.
    searchResults_t searchEntities(const QString& text);
    QString foundTextSnippet(const found_t& result, const QString& text) const;

    std::shared_ptr<luascript::luaEnvironment> environment_;
    QSplitter* vSplit_ = nullptr;
    QSplitter* hSplit_ = nullptr;
    QListWidget* modList_ = nullptr;
    QListWidget* objList_ = nullptr;
    QTextBrowserEx* browser_ = nullptr;
    kvApp::kvApplication* app_ = nullptr;
    QToolButton* backButton_ = nullptr;
    QToolButton* forwardButton_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    helpTexts_t helpTexts_;
    QString page_;
    size_t historyIndex_ = 0;
    std::vector<QString> history_;
};
