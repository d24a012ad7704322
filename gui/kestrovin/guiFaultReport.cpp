#include "gui/kestrovin/guiFaultReport.h"

#include "utilities/stringUtils.h"

#include <QApplication>
#include <QLabel>
#include <QMetaProperty>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVariant>
#include <QWidget>

#include <iostream>
#include <string>

namespace {

const char* checkedText(bool checked) {
    return checked ? "yes" : "no";
}

void printWidgetLine(std::ostream& out, const QWidget* widget, const std::string& indent) {
    const auto* push = qobject_cast<const QPushButton*>(widget);
    const auto* tool = qobject_cast<const QToolButton*>(widget);
    const auto* label = qobject_cast<const QLabel*>(widget);
    const char* classWord = push ? "QPushButton" : label ? "QLabel" : widget->metaObject()->className();
    const void* address = widget;
    out << indent << classWord << " 0x" << kvUtils::hexDump(&address, sizeof address);
    if (widget->isVisible())
        out << " [VISIBLE]";
    if (widget->isEnabled())
        out << " [ENABLED]";
    if (widget->hasFocus())
        out << " [FOCUSED]";
    if (push) {
        if (push->isDown())
            out << " [DOWN]";
        out << " [text=" << push->text().toStdString() << "]";
    }
    if (tool)
        out << " [text=" << tool->text().toStdString() << "]";
    if (label)
        out << " [text=" << label->text().toStdString() << "]";
    if (tool)
        out << " [checked=" << checkedText(tool->isChecked()) << "]";
    if (push)
        out << " [checked=" << checkedText(push->isChecked()) << "]";
    out << "\n";

    const std::string prefix = indent + " -";
    const QMetaObject* meta = widget->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const QString text = property.read(widget).toString();
        if (!text.isEmpty())
            out << prefix << "pr: " << property.name() << " = " << text.toStdString() << "\n";
    }
}

} // namespace

void printGuiFaultReport(std::ostream& out, const QObject* object, int depth) {
    if (!object)
        return;
    std::string indent;
    for (int i = 0; i < depth; ++i)
        indent += "    ";
    if (const auto* widget = qobject_cast<const QWidget*>(object))
        printWidgetLine(out, widget, indent);
    if (const auto* stacked = qobject_cast<const QStackedWidget*>(object)) {
        for (int i = 0; i < stacked->count(); ++i)
            printGuiFaultReport(out, stacked->widget(i), depth + 1);
        return;
    }
    for (const QObject* child : object->children())
        printGuiFaultReport(out, child, depth + 1);
}

void printGuiFaultReportToStdCerr() {
    std::cerr << "gui report:"
              << "\r\n";
    if (!qApp)
        return;
    for (const QWidget* widget : QApplication::topLevelWidgets())
        printGuiFaultReport(std::cerr, widget, 0);
    std::cerr.flush();
}
