// The HTML pages of the help dialog, built from the registry's lists on every
// call; nothing is cached between pages.
#include "gui/widgets/lua/QTextBrowserEx.h"
#include "gui/widgets/lua/luaHelpDialog.h"

namespace {

using env_t = luascript::luaEnvironment;

const char* const pageHead = "<html><!DOCTYPE html><head><meta charset=\"utf-8\"><style type=\"text/css\">"
                             "a:link {color: green;}</style></head><html><body>";
const char* const pageTail = "</body></html>";
// Both marks carry their own trailing space, because argumentList and methodPage append the
// argument's name right after them.
const char* const outMark = "<span style=\"color:green\">out</span> ";
const char* const optMark = "<span style=\"color:green\">opt</span> ";

// Large pages (the index, big modules) grow without repeated reallocation.
constexpr int pageReserve = 131072;

// fromStdString decodes UTF-8, and the toStdString calls in showClassPage and showObjectPage are
// its reverse, so a valid name that went through a QString still compares equal to the registry's
// bytes.
QString fromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

// Bounds-checked lookup that answers null for an index outside the list, so -1 for "none" needs no
// separate test. The sign is tested before the cast to size_t, which would turn -1 into a huge
// number. The pointer leads into the registry's own list and holds as long as that list does not
// change.
template <typename T>
const T* at(const std::vector<T>& list, int index) {
    return index >= 0 && size_t(index) < list.size() ? &list[size_t(index)] : nullptr;
}

} // namespace

// Starts a new page in page_. The builders append to it until endPage, so a builder that may still
// decide to keep the old page has to do so before this call. The reserve comes after the clear,
// since clearing a QString gives up its buffer.
void luaHelpDialog::beginPage() {
    page_.clear();
    page_.reserve(pageReserve);
    page_ += pageHead;
}

// Closes the page and hands it to the browser, which shows the previous page until then. Each path
// that called beginPage has to end here, early returns included, or page_ and the browser would
// differ.
void luaHelpDialog::endPage() {
    page_ += pageTail;
    browser_->setText(page_);
}

// Empty both for an index outside the list and for a module registered without a name; callers
// test the text rather than the index to decide whether there is a module to show.
QString luaHelpDialog::moduleName(int moduleIndex) const {
    const std::string* name = at(environment_->modules(), moduleIndex);
    return name ? fromUtf8(*name) : QString();
}

// A negative index gives a plain placeholder without a link. Otherwise the link carries the
// position in the registry's list, for example mod:idx=2 for the third module, and not the name.
QString luaHelpDialog::moduleLink(int moduleIndex) const {
    if (moduleIndex < 0)
        return tr("&lt;No module&gt;");
    return "<a href=\"mod:idx=" + QString::number(moduleIndex) + "\">" + moduleName(moduleIndex) + "</a>";
}

// Makes a given text, such as an argument's name, lead to the page of its constant group. Without
// a group the text comes back unchanged; an empty text is replaced by the group's own name.
QString luaHelpDialog::groupLink(const QString& text, int groupIndex) const {
    if (groupIndex < 0)
        return text;
    QString shown = text;
    if (shown.isEmpty()) {
        const std::string* name = at(environment_->constGroups(), groupIndex);
        shown = name ? fromUtf8(*name) : QString();
    }
    return "<a href=\"grp:idx=" + QString::number(groupIndex) + "\">" + shown + "</a>";
}

// The guard matters little for the link but keeps the result empty for "no group", so callers can
// insert it without a test.
QString luaHelpDialog::groupLinkByIndex(int groupIndex) const {
    return groupIndex < 0 ? QString() : groupLink(QString(), groupIndex);
}

// The link carries module and class index besides the name, because the same name may occur in
// several classes or modules. showObjectPage uses all three to find the object again; an index of
// -1 is written as it is and matches anything there.
QString luaHelpDialog::objectLink(const object_t& object) const {
    const QString name = fromUtf8(object.item.name);
    return "<a href=\"obj:name=" + name + ",mod=" + QString::number(object.moduleIndex) +
           ",claidx=" + QString::number(object.classIndex) + "\">" + name + "</a>";
}

// withModule false: the caller has shown the module already (a qualified
// prefix), so the class link's text is the class name alone.
QString luaHelpDialog::typeLink(const std::string& type, int moduleIndex, bool withModule) const {
    // No type (an object without one) shows as nothing.
    if (type.empty() || type == "int" || type == "void" || type == "string" || type == "bool" || type == "float")
        return fromUtf8(type);
    // From here on the type is taken for a class. Whether the registry has such a class is not
    // checked; showClassPage shows a page without content when it finds none. The link holds the
    // bare class name and the module index apart, whatever the visible text is.
    QString text;
    if (withModule && moduleIndex > 0 && !moduleName(moduleIndex).isEmpty())
        text = moduleLink(moduleIndex) + ".";
    text += fromUtf8(type);
    return "<a href=\"class:claname=" + fromUtf8(type) + ",mod=" + QString::number(moduleIndex) + "\">" + text +
           "</a>";
}

// Uses the module stored with the class entry, so the link fits the exact name and module
// comparison in showClassPage.
QString luaHelpDialog::classLink(int classIndex) const {
    const env_t::classEntry_t* entry = at(environment_->classes(), classIndex);
    if (!entry)
        return tr("&lt;no class&gt;");
    return typeLink(entry->name, entry->moduleIndex);
}

// Builds the linked text that stands before a member's name. With module net, class Socket and
// separator ":" it reads net.Socket: and without a class net: alone. If neither has a name the
// result is empty and the separator is dropped too, so a global name does not start with a stray
// dot or colon.
QString luaHelpDialog::qualifiedPrefix(int classIndex, int moduleIndex, const QString& separator) const {
    QString prefix;
    const bool hasModule = !moduleName(moduleIndex).isEmpty();
    if (hasModule)
        prefix = moduleLink(moduleIndex);
    const env_t::classEntry_t* entry = at(environment_->classes(), classIndex);
    if (entry && !entry->name.empty()) {
        if (!prefix.isEmpty())
            prefix += ".";
        // With the module already in the prefix, typeLink is told to leave it out; otherwise it
        // could appear twice.
        prefix += typeLink(entry->name, moduleIndex, !hasModule);
    }
    if (!prefix.isEmpty())
        prefix += separator;
    return prefix;
}

// Follows Lua's notation: a colon before a method, a dot before the other kinds.
QString luaHelpDialog::memberPrefix(const object_t& object) const {
    return qualifiedPrefix(object.classIndex, object.moduleIndex, object.kind == env_t::Method ? ":" : ".");
}

// The module in which the object's type is looked up. A stored value of -1 is a real answer, "no
// module", and is kept; anything lower means that none was recorded and the object's own module
// stands in. For an object of module 3, a stored -2 gives 3, a stored 5 gives 5 and a stored -1
// stays -1.
int luaHelpDialog::typeModule(const object_t& object) {
    return object.item.typeModule >= -1 ? object.item.typeModule : object.moduleIndex;
}

// The same rule for an argument's type, with the module of the object that owns the argument as
// fallback.
int luaHelpDialog::argumentTypeModule(const object_t& object, const env_t::typedName_t& argument) {
    return argument.typeModule >= -1 ? argument.typeModule : object.moduleIndex;
}

QString luaHelpDialog::argumentList(const object_t& object) const {
    QString list;
    for (const env_t::typedName_t& argument : object.args) {
        // The list is no longer empty after the first argument, even if that one has neither type
        // nor name, because the bold tags are added regardless. The comma therefore falls exactly
        // between arguments.
        if (!list.isEmpty())
            list += ", ";
        list += "<b>" + typeLink(argument.type, argumentTypeModule(object, argument)) + "</b> ";
        // The two flags are separate bits, so an argument can carry both marks, out before opt.
        if (argument.flags & env_t::flagOut)
            list += outMark;
        if (argument.flags & env_t::flagOpt)
            list += optMark;
        list += groupLink(fromUtf8(argument.name), argument.constGroup);
    }
    return list;
}

QString luaHelpDialog::kindTitle(const object_t& object) const {
    switch (object.kind) {
    case env_t::Method:
        return tr("Method");
    case env_t::Property:
        return tr("Property");
    case env_t::Indexer:
        return tr("Indexer");
    default:
        return tr("Constant");
    }
}

// An object without a type reads as void here, whereas typeLink alone would show nothing. The
// method rows use this; methodPage tests the empty type itself to leave out its return section.
QString luaHelpDialog::returnType(const object_t& object) const {
    return object.item.type.empty() ? QString("void") : typeLink(object.item.type, typeModule(object));
}

// Not const, like the other description helpers, because helpData keeps note of keys without text.
QString luaHelpDialog::description(const object_t& object) {
    return helpData(objectKey(object));
}

QString luaHelpDialog::moduleDescription(int moduleIndex) {
    // The global context has no name and so no help key.
    return moduleIndex < 0 ? QString() : helpData("module:" + helpKey(moduleIndex, -1, nullptr));
}

// The key is qualified with the class entry's own module, so classes of the same name in different
// modules have separate texts. An index outside the list gives an empty text without asking
// helpData.
QString luaHelpDialog::classDescription(int classIndex) {
    const env_t::classEntry_t* entry = at(environment_->classes(), classIndex);
    return entry ? helpData("class:" + helpKey(entry->moduleIndex, classIndex, nullptr)) : QString();
}

// A group's key is its bare name without a module, so groups of equal name share one text.
QString luaHelpDialog::groupDescription(int groupIndex) {
    const std::string* name = at(environment_->constGroups(), groupIndex);
    return name ? helpData("group:" + *name) : QString();
}

void luaHelpDialog::showIndexPage() {
    beginPage();
    page_ += tr("<h1>Modules</h1>");
    const auto& modules = environment_->modules();
    // Entries without a name are skipped but still counted, since the link needs the position in
    // the full list.
    for (size_t m = 0; m < modules.size(); ++m)
        if (!modules[m].empty())
            page_ += moduleLink(int(m)) + "<br>";
    page_ += tr("<h1>Classes</h1>");
    for (const env_t::classEntry_t& entry : environment_->classes())
        if (!entry.name.empty())
            page_ += typeLink(entry.name, entry.moduleIndex) + "<br>";
    page_ += tr("<h1>Not class-linked objects</h1>");
    // Having no class is the sole condition, so members of named modules are listed here as well
    // as on their module's page.
    for (const object_t& object : environment_->objects())
        if (object.classIndex < 0)
            page_ += objectLink(object) + " [" + typeLink(object.item.type, typeModule(object)) + "]<br>";
    page_ += tr("<h1>Object groups</h1>");
    const auto& groups = environment_->constGroups();
    for (size_t g = 0; g < groups.size(); ++g)
        if (!groups[g].empty())
            page_ += groupLink(QString(), int(g)) + "<br>";
    endPage();
}

void luaHelpDialog::showModulePage(int m) {
    // Below -1 stands for all modules; an index past the list (only a
    // hand-made link in a help text can carry one) shows the index too.
    if (m < -1 || m >= int(environment_->modules().size())) {
        showIndexPage();
        return;
    }
    beginPage();
    // Here m is a valid index or -1. With -1 the page describes the global context: the heading
    // shows the placeholder, the description is empty, and the loops below pick the entries whose
    // module index is -1.
    page_ += tr("<h1>%1 module</h1>").arg(moduleLink(m));
    page_ += tr("<b><u>Module description</u></b><br>");
    page_ += moduleDescription(m) + "<br>";

    // Stays true until a class of this module turns up. The table is opened at the first one and
    // closed only if it was opened, so a module without classes gets no empty table.
    bool first = true;
    const auto& classes = environment_->classes();
    for (size_t c = 0; c < classes.size(); ++c) {
        if (classes[c].moduleIndex != m)
            continue;
        if (first)
            page_ += tr("<table cellspacing=\"4\"><tr><td colspan=\"2\"><b><u>Classes</u></b></td></tr>");
        first = false;
        // Both values go into one arg call, which fills all place markers in a single pass. With
        // chained calls, a "%1" or "%2" inside a help text would be taken for a marker. The rows
        // with several values below depend on this too.
        page_ += tr("<tr><td><b>%1</b>&nbsp;</td><td>%2</td></tr>").arg(classLink(int(c)), classDescription(int(c)));
    }
    if (!first)
        page_ += "</table><br>";

    const auto& objects = environment_->objects();
    // Collects the module's members of one kind that belong to no class, in registry order. The
    // pointers lead into the registry's list, which stays unchanged while the page is built.
    auto moduleMembers = [&](uint32_t kind) {
        std::vector<const object_t*> members;
        for (const object_t& object : objects)
            if (object.moduleIndex == m && object.classIndex < 0 && object.kind == kind)
                members.push_back(&object);
        return members;
    };

    const auto methods = moduleMembers(env_t::Method);
    if (!methods.empty()) {
        page_ += tr("<table cellspacing=\"4\"><tr><td colspan=\"3\"><b><u>Methods</u></b></td></tr>");
        for (const object_t* object : methods)
            page_ += tr("<tr><td><b>%1&nbsp;</td><td><i>%2</i></b>(%3)&nbsp;</td><td>%4</td></tr>")
                         .arg(returnType(*object), objectLink(*object), argumentList(*object), description(*object));
        page_ += "</table><br>";
    }

    const auto variables = moduleMembers(env_t::Property);
    if (!variables.empty()) {
        page_ += tr("<table cellspacing=\"4\"><tr><td colspan=\"3\"><b><u>Variables</u></b></td></tr>");
        for (const object_t* object : variables)
            page_ += tr("<tr><td><b>%1&nbsp;</td><td>%2</b>&nbsp;</td><td>%3</td></tr>")
                         .arg(typeLink(object->item.type, typeModule(*object)), objectLink(*object),
                              description(*object));
        page_ += "</table><br>";
    }

    const auto constants = moduleMembers(env_t::Constant);
    if (!constants.empty()) {
        page_ += tr("<table cellspacing=\"4\"><tr><td colspan=\"3\"><b><u>Constants</u></b></td></tr>");
        // -2 differs from every group index and from the -1 of ungrouped constants, so the first
        // constant always starts a section.
        int group = -2;
        for (const object_t* object : constants) {
            // A heading appears whenever the group changes from one constant to the next; nothing
            // is sorted. Groups 4, 4, -1, 4 give a heading, nothing, a line break and the heading
            // of group 4 again, so a group stays together only if its constants are neighbours in
            // the registry.
            if (object->constGroup != group) {
                page_ += object->constGroup < 0
                             ? QString("<br>")
                             : tr("<tr><td colspan=\"3\"><i>Const group %1</i></td></tr>")
                                   .arg(groupLinkByIndex(object->constGroup));
                group = object->constGroup;
            }
            page_ += tr("<tr><td><b>%1&nbsp;</td><td>%2</b>&nbsp;</td><td>%3</td></tr>")
                         .arg(typeLink(object->item.type, typeModule(*object)), objectLink(*object),
                              description(*object));
        }
        page_ += "</table><br>";
    }
    endPage();
}

// Finds the class by exact name and module, where -1 matches only classes without a module. An
// empty name leaves the current page alone, while an unknown class replaces it with a page that
// has no content.
void luaHelpDialog::showClassPage(const QString& className, int m) {
    if (className.isEmpty())
        return;
    beginPage();
    const std::string name = className.toStdString();
    const auto& classes = environment_->classes();
    int c = -1;
    // The test of c in the loop condition ends the search at the first match, so of duplicate
    // entries the earlier one is shown.
    for (size_t i = 0; i < classes.size() && c < 0; ++i)
        if (classes[i].name == name && classes[i].moduleIndex == m)
            c = int(i);
    if (c < 0) {
        endPage();
        return;
    }
    page_ += tr("<h1>%1 class</h1>").arg(qualifiedPrefix(c, m, QString()));
    page_ += tr("<h2>Class Description</h2>");
    page_ += classDescription(c) + "<br>";
    page_ += tr("<h2>Class members</h2>");

    const auto& objects = environment_->objects();
    // This order is the order of the sections on the page. The object list is walked once for each
    // kind, which groups the members without sorting or copying them.
    const uint32_t kinds[] = {env_t::Method, env_t::Constant, env_t::Property, env_t::Indexer};
    for (const uint32_t kind : kinds) {
        bool first = true;
        // Starting at -1 means that leading constants without a group produce no line break,
        // unlike on the module page.
        int group = -1;
        for (const object_t& object : objects) {
            if (object.classIndex != c || object.moduleIndex != m || object.kind != kind)
                continue;
            // The heading and the table wait for the first member of the kind, so kinds without
            // members leave no trace; the test after the loop closes the table under the same
            // condition.
            if (first) {
                switch (kind) {
                case env_t::Method:
                    page_ += tr("<b><u>Methods</u></b>");
                    break;
                case env_t::Constant:
                    page_ += tr("<b><u>Constants</u></b>");
                    break;
                case env_t::Property:
                    page_ += tr("<b><u>Properties</u></b>");
                    break;
                default:
                    page_ += tr("<b><u>Index-access</u></b>");
                    break;
                }
                page_ += "<table cellspacing=\"4\">";
                first = false;
            }
            switch (kind) {
            case env_t::Method:
                page_ += tr("<tr><td><b>%1&nbsp;</td><td><i>%2</i></b> (%3)</td><td> %4</td></tr>")
                             .arg(returnType(object), objectLink(object), argumentList(object), description(object));
                break;
            case env_t::Constant:
                if (object.constGroup != group) {
                    page_ += object.constGroup < 0
                                 ? QString("<br>")
                                 : tr("<tr><td colspan=\"3\"><i>Const group %1</i></td></tr>")
                                       .arg(groupLinkByIndex(object.constGroup));
                    group = object.constGroup;
                }
                page_ += tr("<tr><td><b>const %1&nbsp;</td><td>%2</b>&nbsp;</td><td>%3</td></tr>")
                             .arg(typeLink(object.item.type, typeModule(object)), objectLink(object),
                                  description(object));
                break;
            case env_t::Property:
                page_ += tr("<tr><td><b>%1&nbsp;</td><td>%2</b>&nbsp;</td><td>%3</td></tr>")
                             .arg(typeLink(object.item.type, typeModule(object)), objectLink(object),
                                  description(object));
                break;
            default:
                // The item's name stands between the brackets after the class name: type int,
                // class List and name index read int List[index].
                page_ += tr("<tr><td colspan=\"3\"><b>%1 %2[%3]</b> %4<br></td></tr>")
                             .arg(typeLink(object.item.type, object.moduleIndex), className,
                                  fromUtf8(object.item.name), description(object));
                break;
            }
        }
        if (!first)
            page_ += "</table><br>";
    }
    endPage();
}

void luaHelpDialog::showGroupPage(int g) {
    // Likewise a group index past the list.
    const std::string* groupName = at(environment_->constGroups(), g);
    if (!groupName) {
        showIndexPage();
        return;
    }
    beginPage();
    page_ += tr("<h1>Const group %1</h1>").arg(fromUtf8(*groupName));
    page_ += tr("<b>Group description</b><br>%1<br>").arg(groupDescription(g));
    page_ += tr("<br><b>Group elements</b><table cellspacing=\"4\">");
    const auto& objects = environment_->objects();
    // Takes constants from all modules and classes, whereas constantPage lists only fellows from
    // the constant's own class and module.
    for (const object_t& object : objects)
        if (object.kind == env_t::Constant && object.constGroup == g)
            page_ += tr("<tr><td><b>%1</b>&nbsp;</td><td>%2</td></tr>").arg(objectLink(object), description(object));
    page_ += tr("</table cellspacing=\"4\"><br><br><b>References to const group</b><br>");
    // Usage is found by scanning every object, as the registry's group list holds names alone. A
    // method with two arguments of this group gets two lines, one for each argument.
    for (const object_t& object : objects) {
        for (const env_t::typedName_t& argument : object.args)
            if (argument.constGroup == g)
                page_ += tr("Method %1, arg %2<br>").arg(objectLink(object), fromUtf8(argument.name));
        if (object.kind == env_t::Property && object.constGroup == g)
            page_ += tr("Property %1%2").arg(qualifiedPrefix(object.classIndex, typeModule(object), "."),
                                             objectLink(object));
    }
    endPage();
}

void luaHelpDialog::showObjectPage(const QString& name, int m, int c) {
    const std::string wanted = name.toStdString();
    const object_t* found = nullptr;
    for (const object_t& object : environment_->objects()) {
        // A negative module or class index matches anything, so a link can name an object without
        // saying where it lives. The first match in registry order wins, which also settles
        // objects that share name, module and class.
        if (object.item.name == wanted && (m < 0 || object.moduleIndex == m) && (c < 0 || object.classIndex == c)) {
            found = &object;
            break;
        }
    }
    // Returning before beginPage keeps the previous page and page_ untouched when the object is
    // unknown.
    if (!found)
        return;
    beginPage();
    // The three builders only append to page_ and rely on the beginPage and endPage calls around
    // this switch.
    switch (found->kind) {
    case env_t::Method:
        methodPage(*found);
        break;
    case env_t::Constant:
        constantPage(*found);
        break;
    case env_t::Property:
        propertyPage(*found);
        break;
    default:
        break;
    }
    endPage();
}

void luaHelpDialog::methodPage(const object_t& object) {
    const QString name = fromUtf8(object.item.name);
    page_ += tr("<h1>%1%2 method</h1>").arg(qualifiedPrefix(object.classIndex, object.moduleIndex, ":"), name);
    page_ += tr("<h2>Method definition</h2>");
    page_ += QString("<p><b>%1 <i>%2</i></b> (%3)</p>").arg(returnType(object), name, argumentList(object));
    // An index of -1 leaves the line out altogether; a module that is listed but has no name shows
    // the placeholder instead of a link with no text.
    if (object.moduleIndex >= 0)
        page_ += tr("Module: %1<br>")
                     .arg(moduleName(object.moduleIndex).isEmpty() ? tr("&lt;No module&gt;")
                                                                   : moduleLink(object.moduleIndex));
    if (object.classIndex >= 0)
        page_ += tr("Class: %1<br>").arg(classLink(object.classIndex));
    page_ += tr("<h2>Description</h2>");
    page_ += description(object);
    page_ += tr("<h2>Arguments</h2>");
    page_ += "<table width=\"100%\" border=\"0\" cellpadding=\"4\">";
    page_ += tr("<tr><td width=\"15%\"><b>Argument type<b></td>");
    page_ += tr("<td width=\"15%\">Argument name</td>");
    page_ += tr("<td width=\"70%\">Argument description</td>");
    page_ += "</tr>";
    // The object's own key is the stem of the detail keys: an argument named size adds ".arg.size"
    // and the return value adds ".ret". Renaming an argument in the registry therefore detaches
    // its help text.
    const std::string key = objectKey(object);
    for (const env_t::typedName_t& argument : object.args) {
        page_ += "<tr>";
        page_ += "<td nowrap><b>" + typeLink(argument.type, argumentTypeModule(object, argument)) + "</b></td>";
        page_ += "<td nowrap>";
        if (argument.flags & env_t::flagOut)
            page_ += outMark;
        if (argument.flags & env_t::flagOpt)
            page_ += optMark;
        page_ += groupLink(fromUtf8(argument.name), argument.constGroup) + "</td>";
        page_ += "<td> " + helpData(key + ".arg." + argument.name) + " </td>";
        page_ += "</tr>";
    }
    page_ += "</table><br>";
    // A type spelled out as "void" is not empty and so still gets this section.
    if (!object.item.type.empty())
        page_ += tr("<h2>Return value</h2> <b>%1</b> %2")
                     .arg(typeLink(object.item.type, typeModule(object)), helpData(key + ".ret"));
}

void luaHelpDialog::constantPage(const object_t& object) {
    page_ += tr("<h1>%1%2 const</h1>")
                 .arg(qualifiedPrefix(object.classIndex, typeModule(object), "."), fromUtf8(object.item.name));
    page_ += tr("<h2>Description</h2>");
    page_ += description(object);
    // A constant without a group has neither fellows nor references.
    page_ += tr("<h2>Other group elements</h2>");
    const auto& objects = environment_->objects();
    // The constant itself meets these conditions too and appears among the elements.
    if (object.constGroup >= 0)
        for (const object_t& other : objects)
            if (other.kind == object.kind && other.classIndex == object.classIndex &&
                other.moduleIndex == object.moduleIndex && other.constGroup == object.constGroup)
                page_ += objectLink(other) + "<br>";
    page_ += tr("<h2>References to const group</h2>");
    // References are searched in all modules and classes, and an object is listed once for each
    // argument that uses the group.
    if (object.constGroup >= 0)
        for (const object_t& other : objects)
            for (const env_t::typedName_t& argument : other.args)
                if (argument.constGroup == object.constGroup)
                    page_ += tr("%1, arg %2<br>").arg(objectLink(other), fromUtf8(argument.name));
}

void luaHelpDialog::propertyPage(const object_t& object) {
    page_ += tr("<h1>%1%2 property</h1>")
                 .arg(qualifiedPrefix(object.classIndex, typeModule(object), "."), fromUtf8(object.item.name));
    page_ += tr("<h2>Description</h2>");
    // The type and the description share one arg call, so percent signs in the description stay as
    // written.
    page_ += tr("Type: %1. %2<br><br>").arg(typeLink(object.item.type, typeModule(object)), description(object));
    if (object.constGroup > 0)
        page_ += tr("Reference to const group %1").arg(groupLinkByIndex(object.constGroup));
}
