#pragma once
// The About page: a 600 x 400 panel over the middle of the main window with
// the logo, the product name, the version, build and toolkit lines and a page
// listing the modules of this build. The first mouse press on it hides it;
// when its owner set the removal callback, the page also tells the owner
// (which forgets its pointer and builds a fresh page next time) and deletes
// itself.
#include "gui/guiUtils/overlayWidget.h"

#include <QPixmap>
#include <QString>

#include <functional>
#include <vector>

class QTextBrowser;

// "Qt v" and the toolkit version the program was built against.
QString guiVersionText();
// The program's version text as the windows show it: the build date in
// numbers ("2026-12-16"), not in the compiler's English month name.
QString shownVersionText();

class aboutWidget : public OverlayWidget {
public:
    static constexpr int pageWidth = 600;
    static constexpr int pageHeight = 400;
    static constexpr int logoSize = 128;
    static constexpr const char* trContext = "aboutWidget";
    // Replaced in the page by the module list.
    static constexpr const char* listPlaceholder = "%COMP_LIST_HTML%";

    // What a module of the build is; the list shows the kinds in the order
    // features, components, file formats, sonde decoders, hardware.
    enum moduleKind_t : int {
        kindComponent = 0,
        kindFeature = 1,
        kindFileFormat = 2,
        kindDecoder = 3,
        kindHardware = 4,
    };
    struct module_t {
        int kind;
        const char* name;
    };

    // Placed in the middle of the parent (the main window).
    explicit aboutWidget(QWidget* parent);
    ~aboutWidget() override;

    // Runs when a click removes the page, before the page is deleted.
    void setRemovedCallback(std::function<void()> callback) { removed_ = std::move(callback); }

    // The modules of this build.
    static const std::vector<module_t>& buildModules();
    // The HTML list of the modules: per kind, its heading and the names
    // separated by ", "; a kind without module adds nothing.
    static QString moduleListHtml(const std::vector<module_t>& modules);
    // The translated page with the list in place of the placeholder; empty
    // when the page file does not open.
    static QString pageHtml(const std::vector<module_t>& modules);

    QTextBrowser* browser() const { return browser_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap logo_;
    QPixmap logoSmall_;
    QTextBrowser* browser_ = nullptr;
    std::function<void()> removed_;
};
