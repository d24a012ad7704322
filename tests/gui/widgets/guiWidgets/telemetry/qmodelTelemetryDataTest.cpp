// The live telemetry and local weather table model over a real session: the
// column set and its options, cell texts, row colours and the polling.
#include "gui/widgets/guiWidgets/telemetry/qmodelTelemetryData.h"

#include "gui/guiUtils/designConfig.h"
#include "dataContainers/telemetryColumns.h"
#include "options/kvOptionsLinkedCollection.h"
#include "support/guiCommaLocales.h"
#include "support/timerMarker.h"
#include "telemetryViewsTestSupport.h"

#include <QSignalSpy>
#include <QTableView>
#include <QtTest/QTest>

#include <string>
#include <vector>

using telemetryViewsTest::feed;

namespace {

class TelemetryTableModel : public telemetryViewsTest::sessionViewsTest {
protected:
    // A model made the way the session widget set makes it.
    std::unique_ptr<qmodelTelemetryData> makeModel(int mode = qmodelTelemetryData::modeRecords,
                                                   const std::string& prefix = "mtt") {
        auto model = std::make_unique<qmodelTelemetryData>(mode);
        model->setSession(session);
        model->setView(&view);
        model->setOptionsPrefix(prefix);
        view.setModel(model.get());
        return model;
    }
    std::vector<std::string> codes(const qmodelTelemetryData& model) const {
        std::vector<std::string> out;
        for (const auto& column : model.columns())
            out.push_back(column.field.code);
        return out;
    }
    std::string text(const qmodelTelemetryData& model, int row, const std::string& code) const {
        for (int c = 0; c < model.columnCount(); ++c)
            if (model.columns()[static_cast<size_t>(c)].field.code == code)
                return model.data(model.index(row, c), Qt::DisplayRole).toString().toStdString();
        ADD_FAILURE() << code << " is not shown";
        return {};
    }
    std::shared_ptr<kvOptions::kvOptionsLinkedCollection> options() const { return session->getOptions(); }

    QTableView view;
};

} // namespace

TEST_F(TelemetryTableModel, WithoutAStoredSetShowsTheDefaultColumnsInDescriptionOrder) {
    ASSERT_TRUE(startSession());
    auto model = makeModel();
    std::vector<std::string> expected;
    for (const auto& field : table->telemetry().descriptors(meteoSession::columnSetDefaultView))
        expected.push_back(field.code);
    ASSERT_GE(expected.size(), 4u);
    EXPECT_EQ((std::vector<std::string>(expected.begin(), expected.begin() + 4)),
              (std::vector<std::string>{"hphef", "mrts", "spdf", "wsagf"}));
    EXPECT_EQ(codes(*model), expected);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Heopotential height");
    EXPECT_FALSE(model->headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());
    EXPECT_FALSE(model->headerData(model->columnCount(), Qt::Horizontal, Qt::DisplayRole).isValid());
    EXPECT_EQ(options()->getLLong("mtt.colcount", int64_t(-7)), -7) << "loading writes nothing";

    // The local weather table has its own default set.
    auto weather = makeModel(qmodelTelemetryData::modeLocalWeather, "lws");
    EXPECT_EQ(codes(*weather), (std::vector<std::string>{"spd", "wsag", "tmp", "hum", "prm", "rdsn"}));
}

TEST_F(TelemetryTableModel, ShowingAColumnStoresTheWholeSet) {
    ASSERT_TRUE(startSession());
    auto model = makeModel();
    const int before = model->columnCount();
    model->toggleColumn("tmp", true, before); // the column count appends
    ASSERT_EQ(model->columnCount(), before + 1);
    EXPECT_EQ(codes(*model).back(), "tmp");
    EXPECT_TRUE(model->hasColumn("tmp"));

    EXPECT_EQ(options()->getLLong("mtt.colcount", int64_t(0)), before + 1);
    EXPECT_EQ(options()->getString("mtt.col.0mn", std::string()), "hphef");
    EXPECT_EQ(options()->getLLong("mtt.col.0cw", int64_t(0)), -1);
    EXPECT_EQ(options()->getString("mtt.col." + std::to_string(before) + "mn", std::string()), "tmp");
    EXPECT_EQ(options()->getString("mtt.col.0.mn", std::string("none")), "none") << "no dot before mn";

    // Inserted before the column at the position; a new model reads the same set.
    model->toggleColumn("lat", true, 1);
    EXPECT_EQ(codes(*model)[1], "lat");
    auto again = makeModel();
    EXPECT_EQ(codes(*again), codes(*model));

    model->toggleColumn("lat", false, 0);
    EXPECT_FALSE(model->hasColumn("lat"));
    EXPECT_EQ(options()->getLLong("mtt.colcount", int64_t(0)), before + 1);
}

TEST_F(TelemetryTableModel, AStoredSetKeepsOnlyKnownColumnsOfferedInTheMenu) {
    ASSERT_TRUE(startSession());
    std::string hidden; // a field the column menu does not offer
    for (const auto& field : table->telemetry().allDescriptors())
        if (!(field.viewFlags & meteoSession::columnSetVisibleMenu)) {
            hidden = field.code;
            break;
        }
    ASSERT_FALSE(hidden.empty());
    const std::vector<std::string> stored{"tmprf", "nosuch", hidden, "lat"};
    options()->setLLong("mtt.colcount", static_cast<int64_t>(stored.size()));
    for (size_t n = 0; n < stored.size(); ++n) {
        options()->setString("mtt.col." + std::to_string(n) + "mn", stored[n], false);
        options()->setLLong("mtt.col." + std::to_string(n) + "cw", 40 + static_cast<int64_t>(n));
    }
    auto model = makeModel();
    EXPECT_EQ(codes(*model), (std::vector<std::string>{"tmprf", "lat"}));
    EXPECT_EQ(model->columns()[0].width, 40);
    EXPECT_EQ(model->columns()[1].width, 43);
}

TEST_F(TelemetryTableModel, TheLastColumnCannotBeHidden) {
    ASSERT_TRUE(startSession());
    options()->setLLong("mtt.colcount", 1);
    options()->setString("mtt.col.0mn", "tmprf", false);
    options()->setLLong("mtt.col.0cw", 55);
    auto model = makeModel();
    ASSERT_EQ(codes(*model), std::vector<std::string>{"tmprf"});
    QSignalSpy changes(model.get(), &QAbstractItemModel::dataChanged);
    model->toggleColumn("tmprf", false, 0);
    EXPECT_EQ(codes(*model), std::vector<std::string>{"tmprf"});
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(options()->getLLong("mtt.colcount", int64_t(0)), 1);
    EXPECT_EQ(options()->getLLong("mtt.col.0cw", int64_t(0)), 55);
}

TEST_F(TelemetryTableModel, CellsAreMachineTextUnderACommaLocale) {
    ASSERT_TRUE(startSession());
    auto model = makeModel();
    model->toggleColumn("tmp", true, model->columnCount());
    model->toggleColumn("prm", true, model->columnCount()); // no pressure sensor: never valid
    feed(*session, 0, 5);
    ASSERT_EQ(model->rowCount(), 5);

    kvTest::underGuiCommaLocales([&] {
        EXPECT_EQ(text(*model, 2, "tmp"), "21.25");
        EXPECT_EQ(text(*model, 2, "prm"), "-");
    });

    // An index the view still holds after the table lost its rows shows an empty text.
    const QModelIndex stale = model->index(4, 0);
    ASSERT_TRUE(session->clearSessionData(true, false));
    EXPECT_EQ(model->data(stale, Qt::DisplayRole).toString(), "");
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_FALSE(model->data(stale, Qt::ToolTipRole).isValid());
}

TEST_F(TelemetryTableModel, StartAndFinalRowsAreColoured) {
    ASSERT_TRUE(startSession());
    auto model = makeModel();
    feed(*session, 0, 8);
    const auto& design = DesignConfig::instance();
    const QColor start = design.namedColors[qmodelTelemetryData::startRowColor];
    const QColor final = design.namedColors[qmodelTelemetryData::finalRowColor];
    ASSERT_NE(start, final);
    const auto colour = [&](int row) { return model->data(model->index(row, 0), Qt::BackgroundRole); };

    // No start or final point: the first and the last row.
    EXPECT_EQ(colour(0).value<QColor>(), start);
    EXPECT_EQ(colour(7).value<QColor>(), final);
    EXPECT_FALSE(colour(3).isValid());

    table->startIndex(3, meteoSession::noLockHeld);
    EXPECT_FALSE(colour(0).isValid());
    EXPECT_EQ(colour(3).value<QColor>(), start);
    table->setEndIndex(5, meteoSession::noLockHeld);
    EXPECT_EQ(colour(5).value<QColor>(), final);
    EXPECT_FALSE(colour(7).isValid());
    // Start and final on one row: the start wins.
    table->setEndIndex(3, meteoSession::noLockHeld);
    EXPECT_EQ(colour(3).value<QColor>(), start);

    // The local weather table colours no row.
    kvBaseTypes::zmLocalWeatherStationData_t reading;
    reading.clear();
    for (int i = 0; i < 3; ++i)
        table->appendLocalWeather(reading, "station");
    auto weather = makeModel(qmodelTelemetryData::modeLocalWeather, "lws");
    ASSERT_EQ(weather->rowCount(), 3);
    for (int row = 0; row < 3; ++row)
        EXPECT_FALSE(weather->data(weather->index(row, 0), Qt::BackgroundRole).isValid());
}

TEST_F(TelemetryTableModel, PollsOnlyWhileItsViewIsShown) {
    ASSERT_TRUE(startSession());
    auto model = makeModel();
    qRegisterMetaType<QList<QPersistentModelIndex>>();
    qRegisterMetaType<QAbstractItemModel::LayoutChangeHint>();
    QSignalSpy changes(model.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy layouts(model.get(), &QAbstractItemModel::layoutChanged);

    // Hidden (another tab in front): records arrive, nothing is announced.
    ASSERT_FALSE(view.isVisible());
    for (int burst = 0; burst < 5; ++burst) {
        feed(*session, burst * 20, 20);
        ASSERT_TRUE(kvTest::passTicks(qmodelTelemetryData::pollIntervalMs, 3));
    }
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(telemetryViewsTest::recordCount(*table), 100u);

    // Shown: the next tick catches up once, and nothing more while nothing changes.
    view.show();
    ASSERT_TRUE(kvTest::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return changes.count() > 0;
        },
        30));
    ASSERT_TRUE(kvTest::passTicks(qmodelTelemetryData::pollIntervalMs, 5));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(layouts.count(), 1);
    EXPECT_EQ(model->rowCount(), 100);
    const auto args = changes.front();
    EXPECT_EQ(args[0].value<QModelIndex>(), model->index(0, 0));
    EXPECT_EQ(args[1].value<QModelIndex>(), model->index(99, model->columnCount() - 1));
    view.hide();
}

TEST_F(TelemetryTableModel, WithoutALiveSessionItIsEmptyAndSilent) {
    ASSERT_TRUE(startSession());
    qmodelTelemetryData model(qmodelTelemetryData::modeRecords);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    model.setSession({});
    model.setView(&view);
    model.setOptionsPrefix("mtt");
    model.toggleColumn("tmp", true, 0);
    model.refresh();
    view.setModel(&model);
    view.show();
    feed(*session, 0, 3);
    ASSERT_TRUE(kvTest::passTicks(qmodelTelemetryData::pollIntervalMs, 3));
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(model.dataVector(), nullptr);
    view.hide();
}
