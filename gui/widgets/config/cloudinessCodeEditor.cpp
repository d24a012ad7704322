/*
 * Composes a five-character code from five lists, one per tab, where the row number in a list is
 * the figure at that position. A given code is first spread over the lists, and from then on each
 * change of row composes the whole code again and shows it in the field below. The lists are thus
 * the only source of the result: the field is written but never read. The caller's string is
 * replaced only after OK.
 */
#include "gui/widgets/config/cloudinessCodeEditor.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

constexpr int cloudinessDialogMinimumWidth = 680;
constexpr int cloudinessDialogMinimumHeight = 340;
constexpr int stripHeight = 30;
constexpr int codeFieldWidth = 100;
constexpr int cloudinessButtonWidth = 100;
// The row standing for "/" in the lists that have one.
constexpr int notGivenRow = 10;

// One tab: its title and its rows, kept as untranslated source strings. They are marked for
// translation here and pass through tr() when the dialog is built.
struct tab_t {
    const char* title;
    std::vector<const char*> rows;
};

// The order carries the meaning: the tab's place is the position in the code, and the row's place
// is the figure. In the first tab "7-8" is row 6 and gives the figure 6. Inserting, removing or
// moving a row changes the codes of the rows after it. The first tab has ten rows, 0 to 9; the
// other four have an eleventh, row 10, which gives "/".
const tab_t tabs[cloudinessCodeEditor::figures] = {
    {QT_TRANSLATE_NOOP("cloudinessCodeEditor", "Clouds count"),
     {QT_TRANSLATE_NOOP("cloudinessCodeEditor", "No clouds"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "1 or less, but not 0"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "2-3"), QT_TRANSLATE_NOOP("cloudinessCodeEditor", "4"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "5"), QT_TRANSLATE_NOOP("cloudinessCodeEditor", "6"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "7-8"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "9 or more, but with gaps"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "10 (without gaps)"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "Unable to estimate the number of clouds")}},
    {QT_TRANSLATE_NOOP("cloudinessCodeEditor", "Low tier"),
     {QT_TRANSLATE_NOOP("cloudinessCodeEditor", "No CL clouds"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "(Cu hum) and (Cu fr)"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "(Cu cong) or (Cu med) with Cu hum or Sc"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "(Cb calv)"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor",
                        "(Sc cuf) from (Cu, Cb) at day (Sc diur) or (Sc vesp) at night"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "Sc cast, Sc mam, Sc trans, Sc op, Sc lent"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "(St neb), (St und)"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "Frnb (As, Ns, Cb, Sc op)"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "(Cu) and (Sc), but not Sc diur and Sc vesp "),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "(Cb cap), frequently (Cb inc) or flat (Cb hum)"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "CL not visible because darkness, fog or e.t.c.")}},
    {QT_TRANSLATE_NOOP("cloudinessCodeEditor", "Clouds height"),
     {QT_TRANSLATE_NOOP("cloudinessCodeEditor", "0-50"), QT_TRANSLATE_NOOP("cloudinessCodeEditor", "50-100"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "100-200"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "200-300"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "300-600"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "600-1000"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "1000-1500"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "1500-2000"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "2000-2500"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "2500 or more or no clouds"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "Unknown height or station is in clouds")}},
    {QT_TRANSLATE_NOOP("cloudinessCodeEditor", "Mid tier"),
     {QT_TRANSLATE_NOOP("cloudinessCodeEditor", "No Cm clouds"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "(As trans)"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "(As op) or (As pr) or (Ns)"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "(Ac trans)"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "(Ac lent) or (Ac inh)"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "(Ac und) with (Ac trans)"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "(Ac cug) with (Ac vir)"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "(Ac) with (As) or (Ns)"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "(Ac cuf) or (Ac floc) or (Ac cast)"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "(Ac) on chaotic sky"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor",
                        "Cm clouds are not visible due to a continuous layer of lower "
                        "clouds or due to darkness, fog and other phenomena.")}},
    {QT_TRANSLATE_NOOP("cloudinessCodeEditor", "High tier"),
     {QT_TRANSLATE_NOOP("cloudinessCodeEditor", "No Ch clouds"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "(Ci fib), (Ci unc, Ci vert, Ci int)"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "(Ci sp), (Ci floc)"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "(Sp), (Ci ing)"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "(Ci fib), (Ci unc), (Ci vert), (Ci int)"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "(Cs), (Cs fib), (Cs neb) height < 45 deg"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "(Cs), (Cs fib), (Cs neb) height > 45 deg"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "(Cs) with elements (Cs fib, Cs neb)"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "(Cs) less than 10 points"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor",
                        "(Cs), (Cc und), (Cc cuf), with elements of (Cc lent, Cc floc)"),
      QT_TRANSLATE_NOOP("cloudinessCodeEditor", "Not seen Ch clouds")}},
};

} // namespace

// Works on a copy inside the dialog, so the caller's string stays as it was on Cancel, Escape or
// the title bar's close button. code() returns a reference into the dialog, so it must be copied
// before the delete.
bool cloudinessCodeEditor::runEditor(QWidget* parent, std::string& code) {
    auto* dialog = new cloudinessCodeEditor(parent);
    dialog->setCode(code);
    dialog->exec();
    const bool accepted = dialog->isAccepted();
    if (accepted)
        code = dialog->code();
    delete dialog;
    return accepted;
}

cloudinessCodeEditor::cloudinessCodeEditor(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Cloudiness code editor"));
    setMinimumSize(cloudinessDialogMinimumWidth, cloudinessDialogMinimumHeight);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(this);
    auto* tabWidget = new QTabWidget(this);
    tabWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    for (int position = 0; position < figures; ++position) {
        auto* list = new QListWidget(tabWidget);
        for (const char* row : tabs[position].rows)
            list->addItem(tr(row));
        tabWidget->addTab(list, tr(tabs[position].title));
        lists_[position] = list;
        // Connected while lists_ is still being filled, but after the rows were added. Selecting a
        // row by mouse, by keyboard or from setCode all arrive at the same slot.
        connect(list, &QListWidget::currentRowChanged, this, &cloudinessCodeEditor::currentItemChangedSlot);
    }
    lists_[0]->setSelectionMode(QAbstractItemView::SingleSelection);
    // Every entry whole, the longest too ("not visible due to a continuous
    // layer ..."): each list as wide as its widest entry beside a scroll bar,
    // never scrolled sideways.
    for (QListWidget* list : lists_) {
        // Measured in the font the style sheet gives the list.
        list->ensurePolished();
        // The scroll bar is a widget with a style of its own, so its width too is right only after
        // polishing.
        list->verticalScrollBar()->ensurePolished();
        const QAbstractItemView& view = *list;
        // The widest entry, the frame on both sides and room for the bar: an entry of 500 pixels,
        // a frame of 1 and a bar of 17 need 500 + 2 + 17 = 519. Leaving out the bar would let it
        // cover the end of the longest entry whenever the rows do not fit in height.
        list->setMinimumWidth(view.sizeHintForColumn(0) + 2 * list->frameWidth() +
                              list->verticalScrollBar()->sizeHint().width());
        // With the width above nothing is cut off, and a horizontal bar would only take height
        // from the rows.
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    layout->addWidget(tabWidget);

    auto* strip = new QWidget(this);
    strip->setFixedHeight(stripHeight);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(tr("Code:"), strip));
    codeField_ = new QTextEdit(strip);
    // A one-line field: the strip's height is all it needs.
    codeField_->setFixedSize(codeFieldWidth, stripHeight);
    // By default a text edit takes Tab as a character; here Tab moves on to the buttons.
    codeField_->setTabChangesFocus(true);
    row->addWidget(codeField_);
    row->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    cancel_ = new QPushButton(tr("Cancel"), strip);
    cancel_->setFixedWidth(cloudinessButtonWidth);
    row->addWidget(cancel_, 0, Qt::AlignRight);
    ok_ = new QPushButton(tr("OK"), strip);
    ok_->setFixedWidth(cloudinessButtonWidth);
    row->addWidget(ok_, 0, Qt::AlignRight);
    ok_->setDefault(true);
    layout->addWidget(strip);
    connect(cancel_, &QPushButton::clicked, this, &cloudinessCodeEditor::clickCancel);
    connect(ok_, &QPushButton::clicked, this, &cloudinessCodeEditor::clickOK);
    // The size set above holds unless the lists need more, within the screen.
    const QSize lists = layout->minimumSize();
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // Without a known screen the limit is the size the lists ask for, so the dialog still shows
    // them whole.
    const QSize room = screen ? screen->availableGeometry().size() : lists;
    // A dialog with a minimum size of its own does not get one from its layout, so the needs of
    // the lists are merged in here. If they need 900 pixels, the minimum is 900 on a screen 1920
    // wide and 800 on one 800 wide; if they need 500, it stays 680. The screen has the last word,
    // since a larger minimum could push the buttons out of reach.
    setMinimumSize(std::min(std::max(cloudinessDialogMinimumWidth, lists.width()), room.width()),
                   std::min(std::max(cloudinessDialogMinimumHeight, lists.height()), room.height()));
}

// Accepts text of any length. A character that is missing or not a digit selects row 10, and
// characters after the fifth are ignored. "8/" selects row 8 in the first list and row 10 in the
// rest, and code() then returns "8////". An empty string gives "/////".
void cloudinessCodeEditor::setCode(const std::string& text) {
    code_ = text;
    // Each setCurrentRow can emit a change. Composing on each would mix new rows with old ones,
    // and would alter text during the loop if the caller passed a reference to code_. The flag
    // holds this back until all five rows are set.
    loading_ = true;
    for (int k = 0; k < figures; ++k) {
        const bool digit = text.size() > static_cast<size_t>(k) && text[k] >= '0' && text[k] <= '9';
        // The amount list has no "/" row: row 10 leaves none current there.
        lists_[k]->setCurrentRow(digit ? text[k] - '0' : notGivenRow);
    }
    loading_ = false;
    // Called directly, since no change was handled during the loop. It also replaces the raw text
    // stored above with the normalised code.
    updateCode();
}

// Builds the code from the current rows, in the order of lists_, so it always has five characters
// whatever setCode was given.
void cloudinessCodeEditor::updateCode() {
    std::string code;
    for (QListWidget* list : lists_) {
        const int row = list->currentRow();
        // Rows 0 to 9 become the digits "0" to "9". Both a list with no current row (-1) and row
        // 10 become "/", so the first list, which has no row 10, can still express a figure not
        // given.
        code += row >= 0 && row < notGivenRow ? static_cast<char>('0' + row) : '/';
    }
    code_ = code;
    codeField_->setPlainText(QString::fromStdString(code_));
}

void cloudinessCodeEditor::currentItemChangedSlot() {
    if (!loading_)
        updateCode();
}

// accepted_ stays false, so runEditor leaves the caller's code alone.
void cloudinessCodeEditor::clickCancel() {
    close();
}

// The flag must be set before the dialog closes, since runEditor reads it as soon as exec()
// returns.
void cloudinessCodeEditor::clickOK() {
    accepted_ = true;
    close();
}
