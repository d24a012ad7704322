// The help pages of a small registry, written out by hand from the page
// rules: the frame, the fragments and the module, class, group and method
// pages; then the cases around them.
#include "gui/widgets/lua/luaHelpDialog.h"
#include "luaHelpTestRegistry.h"
#include "support/guiTestApp.h"

#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QTranslator>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

const QString head = "<html><!DOCTYPE html><head><meta charset=\"utf-8\"><style type=\"text/css\">"
                     "a:link {color: green;}</style></head><html><body>";
const QString tail = "</body></html>";

// Links as the pages write them.
const QString alpha = "<a href=\"mod:idx=0\">alpha</a>";
const QString box = "<a href=\"class:claname=box,mod=0\">box</a>";
const QString level = "<a href=\"class:claname=level,mod=0\">level</a>";
const QString modeGroup = "<a href=\"grp:idx=1\">alpha.mode</a>";
const QString colorGroup = "<a href=\"grp:idx=0\">box.color</a>";
QString obj(const char* name, int module, int classIndex) {
    return QString("<a href=\"obj:name=%1,mod=%2,claidx=%3\">%1</a>").arg(name).arg(module).arg(classIndex);
}
const QString paintArgs = "<b>int</b> width, <b>" + level +
                          "</b> <span style=\"color:green\">opt</span> <a href=\"grp:idx=1\">mode</a>";

class LuaHelpPages : public ::testing::Test {
protected:
    LuaHelpPages() : dialog_(nullptr, luaHelpTest::smallRegistry(), nullptr) {
        dialog_.setHelpTexts(luaHelpTest::smallRegistryTexts());
    }
    luaHelpDialog dialog_;
};

} // namespace

TEST_F(LuaHelpPages, ModulePage) {
    dialog_.showModulePage(0);
    const QString expected =
        head + "<h1>" + alpha + " module</h1>" + "<b><u>Module description</u></b><br>Alpha module<br>" +
        "<table cellspacing=\"4\"><tr><td colspan=\"2\"><b><u>Classes</u></b></td></tr>" +
        "<tr><td><b>" + box + "</b>&nbsp;</td><td>A box</td></tr></table><br>" +
        "<table cellspacing=\"4\"><tr><td colspan=\"3\"><b><u>Methods</u></b></td></tr>" +
        "<tr><td><b>void&nbsp;</td><td><i>" + obj("reset", 0, -1) + "</i></b>()&nbsp;</td><td>Resets</td></tr>" +
        "</table><br>" + "<table cellspacing=\"4\"><tr><td colspan=\"3\"><b><u>Variables</u></b></td></tr>" +
        "<tr><td><b>int&nbsp;</td><td>" + obj("mode", 0, -1) + "</b>&nbsp;</td><td>Mode var</td></tr>" +
        "<tr><td><b>" + box + "&nbsp;</td><td>" + obj("current", 0, -1) + "</b>&nbsp;</td><td>Current box</td></tr>" +
        "</table><br>" + "<table cellspacing=\"4\"><tr><td colspan=\"3\"><b><u>Constants</u></b></td></tr>" +
        "<br><tr><td><b>int&nbsp;</td><td>" + obj("limit", 0, -1) + "</b>&nbsp;</td><td>Limit</td></tr>" +
        "<tr><td colspan=\"3\"><i>Const group " + modeGroup + "</i></td></tr>" + "<tr><td><b>int&nbsp;</td><td>" +
        obj("low", 0, -1) + "</b>&nbsp;</td><td>Low</td></tr>" + "</table><br>" + tail;
    EXPECT_EQ(dialog_.page(), expected);
}

TEST_F(LuaHelpPages, ClassPage) {
    dialog_.showClassPage("box", 0);
    const QString expected =
        head + "<h1>" + alpha + "." + box + " class</h1>" + "<h2>Class Description</h2>A box<br>" +
        "<h2>Class members</h2>" + "<b><u>Methods</u></b><table cellspacing=\"4\">" + "<tr><td><b>bool&nbsp;</td><td><i>" +
        obj("paint", 0, 0) + "</i></b> (" + paintArgs + ")</td><td> Paints</td></tr></table><br>" +
        // The first constant without a group gets no break on a class page.
        "<b><u>Constants</u></b><table cellspacing=\"4\">" + "<tr><td><b>const int&nbsp;</td><td>" +
        obj("plain", 0, 0) + "</b>&nbsp;</td><td>Plain</td></tr>" + "<tr><td colspan=\"3\"><i>Const group " +
        colorGroup + "</i></td></tr>" + "<tr><td><b>const int&nbsp;</td><td>" + obj("red", 0, 0) +
        "</b>&nbsp;</td><td>Red</td></tr>" + "<tr><td><b>const int&nbsp;</td><td>" + obj("blue", 0, 0) +
        "</b>&nbsp;</td><td>Blue</td></tr></table><br>" + "<b><u>Properties</u></b><table cellspacing=\"4\">" +
        "<tr><td><b>int&nbsp;</td><td>" + obj("size", 0, 0) + "</b>&nbsp;</td><td>Size</td></tr></table><br>" +
        "<b><u>Index-access</u></b><table cellspacing=\"4\">" +
        "<tr><td colspan=\"3\"><b>float box[int]</b> Cell by number<br></td></tr></table><br>" + tail;
    EXPECT_EQ(dialog_.page(), expected);
}

TEST_F(LuaHelpPages, GroupPage) {
    dialog_.showGroupPage(1);
    const QString expected = head + "<h1>Const group alpha.mode</h1>" + "<b>Group description</b><br>Modes<br>" +
                             "<br><b>Group elements</b><table cellspacing=\"4\">" + "<tr><td><b>" +
                             obj("low", 0, -1) + "</b>&nbsp;</td><td>Low</td></tr>" +
                             "</table cellspacing=\"4\"><br><br><b>References to const group</b><br>" +
                             "Method " + obj("paint", 0, 0) + ", arg mode<br>" + "Property " + alpha + "." +
                             obj("mode", 0, -1) + tail;
    EXPECT_EQ(dialog_.page(), expected);
}

TEST_F(LuaHelpPages, MethodPage) {
    dialog_.showObjectPage("paint", 0, 0);
    const QString expected =
        head + "<h1>" + alpha + "." + box + ":paint method</h1>" + "<h2>Method definition</h2>" +
        "<p><b>bool <i>paint</i></b> (" + paintArgs + ")</p>" + "Module: " + alpha + "<br>" + "Class: " + box +
        "<br>" + "<h2>Description</h2>Paints" + "<h2>Arguments</h2>" +
        "<table width=\"100%\" border=\"0\" cellpadding=\"4\">" +
        "<tr><td width=\"15%\"><b>Argument type<b></td><td width=\"15%\">Argument name</td>"
        "<td width=\"70%\">Argument description</td></tr>" +
        "<tr><td nowrap><b>int</b></td><td nowrap>width</td><td> Width px </td></tr>" + "<tr><td nowrap><b>" + level +
        "</b></td><td nowrap><span style=\"color:green\">opt</span> <a href=\"grp:idx=1\">mode</a></td>"
        "<td> Mode arg </td></tr>" +
        "</table><br>" + "<h2>Return value</h2> <b>bool</b> Done" + tail;
    EXPECT_EQ(dialog_.page(), expected);
}

TEST_F(LuaHelpPages, IndexPageListsModulesClassesFreeObjectsAndGroups) {
    dialog_.showIndexPage();
    const QString beta = "<a href=\"mod:idx=1\">beta</a>";
    // A class of a later module shows that module (a link of its own) in its text.
    const QString cell = "<a href=\"class:claname=cell,mod=1\">" + beta + ".cell</a>";
    const QString expected = head + "<h1>Modules</h1>" + alpha + "<br>" + beta + "<br>" + "<h1>Classes</h1>" + box +
                             "<br>" + cell + "<br>" + "<h1>Not class-linked objects</h1>" + obj("reset", 0, -1) +
                             " []<br>" + obj("limit", 0, -1) + " [int]<br>" + obj("low", 0, -1) + " [int]<br>" +
                             obj("mode", 0, -1) + " [int]<br>" + obj("current", 0, -1) + " [" + box + "]<br>" +
                             obj("print", -1, -1) + " []<br>" + "<h1>Object groups</h1>" + colorGroup + "<br>" +
                             modeGroup + "<br>" + tail;
    EXPECT_EQ(dialog_.page(), expected);
}

TEST_F(LuaHelpPages, ObjectPagesByKind) {
    // No return type: void and no return section.
    dialog_.showObjectPage("reset", 0, -1);
    EXPECT_TRUE(dialog_.page().contains("<p><b>void <i>reset</i></b> ()</p>"));
    EXPECT_FALSE(dialog_.page().contains("Return value"));
    // A method of a class of a later module returns a class of module 0.
    dialog_.showObjectPage("get", 1, 1);
    EXPECT_TRUE(dialog_.page().contains("<h2>Return value</h2> <b>" + box + "</b> The box"));

    // A property referring to group 0 shows no reference line, one referring to group 1 does.
    dialog_.showObjectPage("size", 0, 0);
    EXPECT_EQ(dialog_.page(), head + "<h1>" + alpha + "." + box + ".size property</h1><h2>Description</h2>" +
                                  "Type: int. Size<br><br>" + tail);
    dialog_.showObjectPage("mode", 0, -1);
    EXPECT_TRUE(dialog_.page().endsWith("Reference to const group " + modeGroup + tail));

    // A grouped constant lists itself among the group's elements.
    dialog_.showObjectPage("red", 0, 0);
    EXPECT_EQ(dialog_.page(), head + "<h1>" + alpha + "." + box + ".red const</h1><h2>Description</h2>Red" +
                                  "<h2>Other group elements</h2>" + obj("red", 0, 0) + "<br>" + obj("blue", 0, 0) +
                                  "<br><h2>References to const group</h2>" + tail);

    // Module -1 and class -1 match any: the first object of that name.
    dialog_.showObjectPage("mode", -1, -1);
    EXPECT_TRUE(dialog_.page().contains(".mode property</h1>"));
    EXPECT_TRUE(dialog_.page().contains("Mode var"));

    // An indexer page is the frame alone.
    dialog_.showObjectPage("int", 0, 0);
    EXPECT_EQ(dialog_.page(), head + tail);

    // An unknown object leaves the page; an unknown class gives an empty page.
    dialog_.showObjectPage("nothing", -1, -1);
    EXPECT_EQ(dialog_.page(), head + tail);
    dialog_.showObjectPage("reset", 0, -1);
    dialog_.showClassPage("level", 0);
    EXPECT_EQ(dialog_.page(), head + tail);
}

// Under the Russian catalogue every translated text of the pages, the search
// and the window is Russian: no source sentence is left untranslated by a
// mismatch between the code's text and the catalogue's.
TEST(LuaHelpPagesRussian, PagesSearchAndWindowAreTranslated) {
    QTranslator russian;
    ASSERT_TRUE(russian.load(":/translates/kvgui_ru.qm"));
    QCoreApplication::installTranslator(&russian);
    struct restore_t {
        QTranslator* translator;
        ~restore_t() { QCoreApplication::removeTranslator(translator); }
    } restore{&russian};

    luaHelpDialog dialog(nullptr, luaHelpTest::smallRegistry(), nullptr);
    dialog.setHelpTexts(luaHelpTest::smallRegistryTexts());
    EXPECT_EQ(dialog.windowTitle(), "Встроенное описание объектов встроенного скрипт-движка");
    QStringList labels;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        labels << label->text();
    for (const QToolButton* button : dialog.findChildren<QToolButton*>())
        if (!button->text().isEmpty()) // the tool bar's own extension button has none
            labels << button->text();
    labels.sort();
    QStringList expected = {"Назад", "Вперед", "Поиск:", "Список модулей", "Список объектов", "Справочная информация"};
    expected.sort();
    EXPECT_EQ(labels, expected);
    EXPECT_EQ(dialog.findChild<QListWidget*>("modList")->item(0)->text(), "<Все расположения>");

    struct page_t {
        std::function<void()> show;
        std::vector<QString> russian;
    };
    const page_t pages[] = {
        {[&] { dialog.showIndexPage(); },
         {"<h1>Модули</h1>", "<h1>Классы</h1>", "<h1>Объекты вне классов</h1>", "<h1>Группы объектов</h1>"}},
        {[&] { dialog.showModulePage(0); },
         {"<h1>Модуль <a", "<b><u>Описание модуля</u></b><br>", "<b><u>Классы</u></b>", "<b><u>Методы</u></b>",
          "<b><u>Переменные</u></b>", "<b><u>Константы</u></b>", "<i>Группа констант <a"}},
        {[&] { dialog.showModulePage(-1); }, {"<h1>Модуль &lt;нет модуля&gt;</h1>"}},
        {[&] { dialog.showClassPage("box", 0); },
         {"<h1>Класс <a", "<h2>Описание класса</h2>", "<h2>Члены класса</h2>", "<b><u>Методы</u></b>",
          "<b><u>Константы</u></b>", "<b><u>Свойства</u></b>", "<b><u>Доступ по индексу</u></b>"}},
        {[&] { dialog.showGroupPage(1); },
         {"<h1>Группа констант alpha.mode</h1>", "<b>Описание группы</b><br>Modes<br>", "<b>Элементы группы</b>",
          "<b>Ссылки на группу констант</b>", "Метод <a href=\"obj:name=paint,mod=0,claidx=0\">paint</a>, аргумент mode<br>",
          "Свойство <a href=\"mod:idx=0\">alpha</a>."}},
        {[&] { dialog.showObjectPage("paint", 0, 0); },
         {"<h1>Метод <a", "<h2>Определение метода</h2>", "Модуль: <a", "Класс: <a", "<h2>Описание</h2>",
          "<h2>Аргументы</h2>", "<b>Тип аргумента<b>", ">Имя аргумента<", ">Описание аргумента<",
          "<h2>Возвращаемое значение</h2> <b>bool</b> Done"}},
        {[&] { dialog.showObjectPage("red", 0, 0); },
         {"<h1>Константа <a", "<h2>Другие элементы группы</h2>", "<h2>Ссылки на группу констант</h2>"}},
        {[&] { dialog.showObjectPage("mode", 0, -1); },
         {"<h1>Свойство <a", "Тип: int. Mode var<br><br>", "Связанная группа констант: <a"}},
        {[&] { dialog.showSearchResults("p"); }, {"Ничего не найдено: p"}},
        {[&] { dialog.showSearchResults("Mode"); },
         {"<td>Тип</td><td>Объект</td><td>Фрагмент найденого текста</td>", "<tr><td>Свойство/переменная</td>"}},
        {[&] { dialog.showSearchResults("Beta"); }, {"<tr><td>Модуль</td>"}},
        {[&] { dialog.showSearchResults("A box"); }, {"<tr><td>Класс</td>"}},
    };
    for (const page_t& page : pages) {
        page.show();
        for (const QString& text : page.russian)
            EXPECT_TRUE(dialog.page().contains(text)) << text.toStdString() << "\n" << dialog.page().toStdString();
    }
}
