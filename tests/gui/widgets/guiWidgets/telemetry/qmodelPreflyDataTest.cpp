// The prefly table over a real session's configuration: which options it
// lists, how values are stored, and which keys and clicks start the editor.
#include "gui/widgets/guiWidgets/telemetry/qmodelPreflyData.h"

#include "appCore/kvAppConfiguration.h"
#include "gui/guiUtils/translationInstaller.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsLinkedCollection.h"
#include "support/guiTestApp.h"
#include "support/russianTranslation.h"
#include "telemetryViewsTestSupport.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class PreflyTable : public telemetryViewsTest::sessionViewsTest {
protected:
    void SetUp() override {
        sessionViewsTest::SetUp();
        ASSERT_TRUE(startSession());
        model = new qmodelPreflyData(&view); // the view owns it, as in the session widget set
        model->setSession(session);
        view.setModel(model);
        view.resize(600, 400);
        // The session's descriptor set, in order, as the operator configured it.
        auto all = app_->getConfiguration()->getDescriptorsByUid(session->getUid(), 1);
        ASSERT_TRUE(all);
        for (const auto& d : all->snapshot())
            if (d)
                (d->flags() & kvOptions::dfPreflyTableRow ? rowKeys : otherKeys).push_back(d->shortKey());
        ASSERT_FALSE(rowKeys.empty());
    }
    int rowOf(const std::string& key) const {
        const auto at = std::find(rowKeys.begin(), rowKeys.end(), key);
        return at == rowKeys.end() ? -1 : static_cast<int>(at - rowKeys.begin());
    }
    QString cell(int row, int column) const {
        return model->data(model->index(row, column), Qt::DisplayRole).toString();
    }
    void select(int row, int column) {
        view.setCurrentIndex(model->index(row, column));
        ASSERT_FALSE(view.selectionModel()->selectedIndexes().isEmpty());
    }
    // An open editor is a visible child of the viewport.
    QWidget* editor() const {
        for (QWidget* child : view.viewport()->findChildren<QWidget*>())
            if (child->isVisible())
                return child;
        return nullptr;
    }
    bool editing() const { return editor() != nullptr; }
    void closeEditor() {
        if (QWidget* open = editor())
            QTest::keyClick(open, Qt::Key_Escape);
        QCoreApplication::processEvents();
    }
    void doubleClick(int row, int column) {
        const QPoint at = view.visualRect(model->index(row, column)).center();
        // The view opens its editor on a double click that follows a press on the same cell.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QCoreApplication::processEvents();
    }

    QPreflyTableView view;
    qmodelPreflyData* model = nullptr;
    std::vector<std::string> rowKeys, otherKeys;
};

} // namespace

TEST_F(PreflyTable, ListsTheTableRowOptionsInTheirSetOrder) {
    ASSERT_EQ(model->rowCount(), static_cast<int>(rowKeys.size()));
    EXPECT_EQ(model->columnCount(), 3);
    const int temperature = rowOf("surface.temp");
    ASSERT_GE(temperature, 0);
    EXPECT_EQ(cell(temperature, 0), "T, deg C");
    EXPECT_EQ(cell(temperature, 2), "On-ground temperature");
    EXPECT_EQ(cell(temperature, 1), "22") << "the declared default";
    EXPECT_GE(rowOf("surface.clouds"), 0);
    EXPECT_NE(std::find(otherKeys.begin(), otherKeys.end(), "decoder"), otherKeys.end())
        << "a prefly option that is no table row";
    EXPECT_FALSE(model->data(model->index(temperature, 1), Qt::ToolTipRole).isValid());
    EXPECT_FALSE(model->data(model->index(temperature, 3), Qt::DisplayRole).isValid());

    // The header texts are translation keys: the installed translation gives
    // the words, and a language the program has no catalogue of gets the
    // English one, never the keys themselves.
    const auto headers = [&] {
        QStringList texts;
        for (int section = 0; section < 3; ++section)
            texts << model->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
        return texts;
    };
    EXPECT_EQ(headers(), (QStringList{"Data", "Value", "Description"}));
    auto& gui = kvTest::guiApplication();
    gui.getOptions()->setString(translationInstaller::languageOption, "xx", false);
    translationInstaller::installTranslationForApp(gui, *qApp);
    EXPECT_EQ(headers(), (QStringList{"Data", "Value", "Description"}));
    gui.getOptions()->setString(translationInstaller::languageOption, "en", false);
    translationInstaller::installTranslationForApp(gui, *qApp);
    EXPECT_FALSE(model->headerData(3, Qt::Horizontal, Qt::DisplayRole).isValid());
    EXPECT_FALSE(model->headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());

    // Only the value is editable.
    EXPECT_TRUE(model->flags(model->index(temperature, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->flags(model->index(temperature, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->flags(model->index(temperature, 2)) & Qt::ItemIsEditable);
}

// The descriptions read alike in either language: each begins with a capital
// (the English catalogue capitalises the declarations that begin in lower case).
TEST_F(PreflyTable, EveryDescriptionBeginsWithACapitalInEitherLanguage) {
    for (const auto& language : kvTest::bothLanguages) {
        SCOPED_TRACE(language.name);
        kvTest::russianTranslation translation(language.russian);
        for (int row = 0; row < model->rowCount(); ++row) {
            const QString text = cell(row, 2);
            ASSERT_FALSE(text.isEmpty()) << rowKeys[static_cast<size_t>(row)];
            EXPECT_TRUE(text.front().isUpper()) << text.toStdString();
        }
    }
}

TEST_F(PreflyTable, StoresEditedValuesInTheSessionOptions) {
    const int temperature = rowOf("surface.temp");
    ASSERT_GE(temperature, 0);
    const QModelIndex value = model->index(temperature, 1);
    EXPECT_FALSE(model->setData(value, "3.5", Qt::DisplayRole));
    EXPECT_NE(session->getOptions()->getDouble("surface.temp", 0.0), 3.5);
    ASSERT_TRUE(model->setData(value, "-12.5", Qt::EditRole));
    EXPECT_DOUBLE_EQ(session->getOptions()->getDouble("surface.temp", 0.0), -12.5);
    EXPECT_EQ(cell(temperature, 1), "-12.5");
    EXPECT_FALSE(model->setData(model->index(model->rowCount(), 1), "1", Qt::EditRole));

    // A value changed behind the model shows after refresh, which repaints the value column only.
    session->getOptions()->setDouble("surface.temp", 7.25, false);
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
    model->refresh();
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes[0][0].value<QModelIndex>(), model->index(0, 1));
    EXPECT_EQ(changes[0][1].value<QModelIndex>(), model->index(model->rowCount() - 1, 1));
    EXPECT_EQ(changes[0][2].value<QVector<int>>(), QVector<int>{Qt::DisplayRole});
    EXPECT_EQ(cell(temperature, 1), "7.25");
}

TEST_F(PreflyTable, KeysAndClicksStartTheEditorOnValuesOnly) {
    // Every key may start the standard editor: the space bar must still not.
    view.setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::AnyKeyPressed);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const int temperature = rowOf("surface.temp");
    const int clouds = rowOf("surface.clouds");
    ASSERT_GE(temperature, 0);
    ASSERT_GE(clouds, 0);

    struct keyCase {
        const char* what;
        int row, column;
        Qt::Key key;
        bool edits;
    };
    const keyCase keys[] = {
        {"Return on a value", temperature, 1, Qt::Key_Return, true},
        {"Return on a label", temperature, 0, Qt::Key_Return, false},
        {"Return on the clouds value (edited in place until its dialog exists)", clouds, 1, Qt::Key_Return, true},
        {"space on a value", temperature, 1, Qt::Key_Space, false},
        {"space on the clouds value", clouds, 1, Qt::Key_Space, false},
    };
    for (const auto& c : keys) {
        SCOPED_TRACE(c.what);
        select(c.row, c.column);
        QTest::keyClick(&view, c.key);
        QCoreApplication::processEvents();
        EXPECT_EQ(editing(), c.edits);
        closeEditor();
        EXPECT_FALSE(editing());
    }

    struct clickCase {
        const char* what;
        int row, column;
        bool edits;
    };
    const clickCase clicks[] = {
        {"value", temperature, 1, true},
        {"label", temperature, 0, false},
        {"caption", temperature, 2, false},
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.what);
        doubleClick(c.row, c.column);
        EXPECT_EQ(editing(), c.edits);
        closeEditor();
    }
    EXPECT_FALSE(model->customEdit(model->index(clouds, 1), &view));
    EXPECT_FALSE(model->customEdit(model->index(model->rowCount(), 1), &view));
}

TEST_F(PreflyTable, ReloadWithoutALiveSessionKeepsTheRows) {
    const int rows = model->rowCount();
    qmodelPreflyData orphan(nullptr);
    orphan.setSession({});
    EXPECT_EQ(orphan.rowCount(), 0);
    EXPECT_FALSE(orphan.setData(orphan.index(0, 1), "1", Qt::EditRole));
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
    model->reload();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(model->rowCount(), rows);
}

TEST_F(PreflyTable, TheCloudsRowGoesToItsEditorAndOtherRowsDoNot) {
    const int temperature = rowOf("surface.temp");
    const int clouds = rowOf("surface.clouds");
    ASSERT_GE(temperature, 0);
    ASSERT_GE(clouds, 0);
    int opened = 0;
    std::string handed;
    bool accept = false;
    model->setCloudEditor([&](QWidget* parent, std::string& code) {
        EXPECT_EQ(parent, &view);
        ++opened;
        handed = code;
        code = "7////";
        return accept;
    });
    const std::string before = cell(clouds, 1).toStdString();
    EXPECT_FALSE(model->customEdit(model->index(temperature, 1), &view));
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(model->customEdit(model->index(clouds, 1), &view));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(handed, before);
    EXPECT_EQ(cell(clouds, 1).toStdString(), before) << "not accepted: nothing stored";
    accept = true;
    EXPECT_TRUE(model->customEdit(model->index(clouds, 1), &view));
    EXPECT_EQ(cell(clouds, 1), "7////");
}
