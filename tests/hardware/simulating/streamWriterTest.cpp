// The hardware log writer: what it queues, the files it writes (checked by the
// independent reader), file changes, reopening, removal and the queue bound.
#include "hardware/simulating/streamWriter.h"
#include "hardware/hwlogTestSupport.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"
#include "support/inheritedDescriptors.h"
#include "support/runningHost.h"
#include "support/tempDir.h"
#include "support/traceLog.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

using simulator::streamWriter;
namespace fs = std::filesystem;

// Each test makes its own writers on the shared task control. The members are declared in the
// order they need each other: the tasks refer to the host, and the options to their holder.
class streamWriterTest : public ::testing::Test {
protected:
    // This body runs before any member is destroyed, so the workers have ended before the
    // components, the folder and the options they may use go away.
    ~streamWriterTest() override { tasks.waitFullStop(); }

    // The name is set before the switch, so the writer is not turned on without its file. A test
    // that needs a quiet worker passes false and switches it on later.
    std::unique_ptr<streamWriter> makeWriter(const std::string& name, bool enabled = true) {
        auto writer = std::make_unique<streamWriter>(&tasks, options, "runId:test");
        writer->setFileName(name);
        writer->setEnabled(enabled);
        return writer;
    }
    std::string path(const std::string& name) const { return (dir.path() / name).string(); }

    // Both conditions count: a queue with nothing in it says nothing about whether a file was
    // opened. A failed ASSERT leaves only this function, and the calling test goes on.
    static void drain(const streamWriter& writer) {
        ASSERT_TRUE(kvTest::waitUntil([&] { return writer.isDrained() && writer.hasOpenFile(); }));
    }
    // Everything written, the file kept, the writer gone.
    static void finish(std::unique_ptr<streamWriter>& writer) {
        drain(*writer);
        // This has to come before the reset, because the writer decides on removing its file when
        // it is destroyed. The caller's pointer is null afterwards.
        writer->keepLog(true);
        writer.reset();
    }
    // The reader's whole output must equal the summary and a line end. Its data count includes the
    // run id record that each opening writes, so one written payload shows as "data 2".
    static void expectReaderAccepts(const std::string& file, const std::string& summary) {
        const auto result = kvTest::runHwblReader(file);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_EQ(result.output, summary + "\n");
    }

    kvTest::runningHost host;
    kvApp::taskControl tasks{host};
    std::shared_ptr<kvOptions::kvOptionsHolder> holder = std::make_shared<kvOptions::kvOptionsHolder>("app");
    std::shared_ptr<kvOptions::kvOptionsLinkedCollection> options =
        std::make_shared<kvOptions::kvOptionsLinkedCollection>("hw0", holder);
    kvTest::tempDir dir{"kvWriterTest"};
    kvTest::recordingComponent channel{"channel-0", "tunerChannel"};
    kvTest::recordingComponent fan{"1", "fan"};
    const uint8_t payload[3] = {1, 2, 3};
};

} // namespace

TEST_F(streamWriterTest, DisabledQueuesComponentRecordsOnly) {
    auto writer = makeWriter(path("a.hwbl"), false);
    // While logging is off, data is dropped without even declaring its component: the queue stays
    // at 0, and the channel gets its number only from registerComponent below.
    writer->writeData(&channel, 1, payload, 3);
    writer->writeRecord(&channel, 1, {{payload, 3}});
    EXPECT_EQ(writer->queuedRecords(), 0u);
    EXPECT_EQ(writer->registerComponent(&channel), 0u);
    EXPECT_EQ(writer->registerComponent(&fan), 1u);
    // A known component gets its old number back and no second record is queued, so the count
    // stays at 2.
    EXPECT_EQ(writer->registerComponent(&channel), 0u);
    EXPECT_EQ(writer->queuedRecords(), 2u);
    // A null component gets the index used for the run id, and nothing is queued for it.
    EXPECT_EQ(writer->registerComponent(nullptr), simulator::runIdComponentIndex);
    EXPECT_EQ(writer->queuedRecords(), 2u);
}

TEST_F(streamWriterTest, WritesOneComponentRecordPerComponent) {
    for (const bool compress : {false, true}) {
        SCOPED_TRACE(compress);
        const std::string file = path(compress ? "c.hwbl" : "u.hwbl");
        {
            auto writer = makeWriter(file);
            writer->setCompress(compress);
            writer->writeData(&channel, 1, payload, 3);
            // The vector is gone when this statement ends, while the worker writes later, so
            // writeData must have copied the bytes before it returns.
            writer->writeData(&channel, 1, std::vector<uint8_t>(2000, 100).data(), 2000);
            // The parts, 1 byte and 2 bytes, are joined into the single payload {1, 2, 3} of one
            // record.
            writer->writeRecord(&fan, 7, {{payload, 1}, {payload + 1, 2}});
            // A record with an empty list of parts leaves nothing in the file, unlike the empty
            // writeData after it, which becomes records[6].
            writer->writeRecord(&fan, 7, {});
            writer->writeData(&channel, 4, nullptr, 0);
            finish(writer);
        }
        // The seven are the run id, the channel's component record and its two payloads, the fan's
        // component record and its payload, and the channel's empty write. The run id and the four
        // writes make data 5.
        expectReaderAccepts(file, "records 7 components 2 data 5");
        const auto records = kvTest::readLog(file);
        ASSERT_EQ(records.size(), 7u);
        EXPECT_EQ(records[0].index, simulator::runIdComponentIndex);
        EXPECT_EQ(records[0].header.fileOffset, 0u);
        EXPECT_EQ(records[1].componentType, "tunerChannel");
        EXPECT_EQ(records[1].componentId, "channel-0");
        for (const int i : {2, 3, 6})
            EXPECT_EQ(records[i].index, 0u) << i;
        EXPECT_EQ(records[2].payload, (std::vector<uint8_t>{1, 2, 3}));
        EXPECT_EQ(records[3].header.flags != 0, compress); // 2000 equal bytes shrink
        EXPECT_EQ(records[4].componentId, "1");
        EXPECT_EQ(records[5].index, 1u);
        EXPECT_EQ(records[5].kind, 7u);
        EXPECT_EQ(records[5].payload, (std::vector<uint8_t>{1, 2, 3}));
        // A data body puts 8 bytes before its payload, and here they are all there is.
        EXPECT_EQ(records[6].header.rawLength, 8u); // an empty write is still a record
        EXPECT_LE(records[2].header.time, records[6].header.time);
    }
}

// Fault: the hardware log, open for the whole run, was open without
// close-on-exec: every program the station or a library started held it. Now
// no child gets it.
TEST_F(streamWriterTest, AChildHoldsNoneOfTheLog) {
    const std::string file = path("held.hwbl");
    auto writer = makeWriter(file);
    writer->writeData(&channel, 1, payload, 3);
    // The file must be open when the child's descriptors are listed, or the check would pass
    // without testing anything.
    drain(*writer);
    for (const std::string& entry : kvTest::descriptorsAPlainChildInherits())
        EXPECT_EQ(entry.find("held.hwbl"), std::string::npos) << entry;
    finish(writer);
}

TEST_F(streamWriterTest, ANewFileRestartsTheComponentNumbers) {
    // Switched off at first, so that its worker opens no file before the counter is read.
    auto writer = makeWriter(path("first.hwbl"), false);
    int counter = 0;
    // fileChanged compares the caller's counter with the writer's, stores the new value and
    // answers whether they differed: 0 becomes 2 here, and the next call finds nothing new.
    EXPECT_TRUE(writer->fileChanged(counter)); // the counter starts at 2
    EXPECT_EQ(counter, 2);
    EXPECT_FALSE(writer->fileChanged(counter));
    writer->setEnabled(true);
    writer->writeData(&channel, 1, payload, 3);
    writer->writeData(&fan, 1, payload, 3);
    drain(*writer);
    EXPECT_TRUE(writer->fileChanged(counter));
    // One opening adds one: 2 becomes 3.
    EXPECT_EQ(counter, 3);

    writer->setFileName(path("sub/second.hwbl"));
    // The caller has to see the change before it writes on. Data written earlier could still
    // belong to the first file and would upset the counts expected below.
    ASSERT_TRUE(kvTest::waitUntil([&] { return writer->fileChanged(counter); }));
    writer->writeData(&fan, 1, payload, 3);
    finish(writer);
    expectReaderAccepts(path("first.hwbl"), "records 5 components 2 data 3");
    expectReaderAccepts(path("sub/second.hwbl"), "records 3 components 1 data 2");
    const auto records = kvTest::readLog(path("sub/second.hwbl"));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].componentId, "1");
    // The fan was number 1 in the first file. It is the first component used in this one, so it
    // starts again at 0.
    EXPECT_EQ(records[1].componentIndex, 0);
    EXPECT_EQ(records[2].index, 0u);
}

TEST_F(streamWriterTest, ReopeningAppendsWithFreshComponentRecords) {
    const std::string file = path("reopen.hwbl");
    auto writer = makeWriter(file);
    writer->writeData(&channel, 1, payload, 3);
    drain(*writer);
    writer->setEnabled(false);
    // The worker must have closed the file before logging goes on again. If it never saw the
    // switch off, there would be no second opening and no second run id record.
    ASSERT_TRUE(kvTest::waitUntil([&] { return !writer->hasOpenFile(); }));
    writer->setEnabled(true);
    // What is written before the worker found the file's components is not kept.
    ASSERT_TRUE(kvTest::waitUntil([&] { return writer->hasOpenFile(); }));
    writer->writeData(&fan, 1, payload, 3);
    writer->writeData(&channel, 1, payload, 3);
    finish(writer);
    // The first opening's records stay; the components are declared again, numbered on.
    expectReaderAccepts(file, "records 8 components 3 data 5");
    // Three records come from the first opening (run id, component, data) and five from the second
    // (run id, then a component and a data record each for fan and channel). The channel was 0
    // before and is 2 now, since the new numbers start after the highest one in the file.
    const auto records = kvTest::readLog(file);
    ASSERT_EQ(records.size(), 8u);
    EXPECT_EQ(records[3].index, simulator::runIdComponentIndex);
    EXPECT_EQ(records[4].componentId, "1");
    EXPECT_EQ(records[4].componentIndex, 1);
    EXPECT_EQ(records[5].index, 1u);
    EXPECT_EQ(records[6].componentId, "channel-0");
    EXPECT_EQ(records[6].componentIndex, 2);
    EXPECT_EQ(records[7].index, 2u);
}

TEST_F(streamWriterTest, AnExistingLogLosesOnlyItsCutOffRecord) {
    const std::string file = path("cut.hwbl");
    {
        auto writer = makeWriter(file);
        writer->writeData(&channel, 1, payload, 3);
        finish(writer);
    }
    // The length before the stub is added, which is where the next opening must put its first
    // record.
    const size_t complete = kvTest::readFileBytes(file).size();
    auto bytes = kvTest::readFileBytes(file);
    // Six bytes, where a whole header takes 36.
    bytes.insert(bytes.end(), {0xFA, 0xFA, 0x34, 0x0F, 36, 0}); // a header cut short
    kvTest::writeFileBytes(file, bytes);
    {
        auto writer = makeWriter(file);
        // The existing file is read through before it is opened for appending, and data written
        // before that is not kept, so the write waits for the open file.
        ASSERT_TRUE(kvTest::waitUntil([&] { return writer->hasOpenFile(); }));
        writer->writeData(&channel, 1, payload, 3);
        finish(writer);
    }
    expectReaderAccepts(file, "records 6 components 2 data 4");
    // Record 3 is the second opening's run id. Its offset equals the old length only if the six
    // stray bytes were cut off and not written after.
    EXPECT_EQ(kvTest::readLog(file)[3].header.fileOffset, complete);

    // A file that is no hardware log is left as it is, and nothing is written.
    const std::string foreign = path("foreign.hwbl");
    kvTest::writeFileBytes(foreign, {'n', 'o', 't', ' ', 'a', ' ', 'l', 'o', 'g'});
    // The trace has to listen before the writer exists, or the refusal could be logged unseen.
    kvTest::traceLog log({"hwLogWr"});
    auto writer = makeWriter(foreign);
    writer->writeData(&channel, 1, payload, 3);
    // The writer's refusal is the event; no time passing stands for it.
    ASSERT_TRUE(
        kvTest::waitUntil([&] { return log.has("not opened: the file exists and is not a hardware log"); }));
    EXPECT_FALSE(writer->hasOpenFile());
    // The writer goes before the file is measured, so the check also covers what its end does: the
    // file must be neither removed nor changed.
    writer.reset();
    EXPECT_EQ(kvTest::readFileBytes(foreign).size(), 9u);
}

TEST_F(streamWriterTest, MissingFoldersAreMade) {
    const std::string file = path("zmHwBinLogs/deeper/x_hwLog0.hwbl");
    auto writer = makeWriter(file);
    writer->writeData(&channel, 1, payload, 3);
    finish(writer);
    expectReaderAccepts(file, "records 3 components 1 data 2");
}

// A file remains if it holds component data and either autoremove is off or keepLog(true) was
// called. Without such data it goes even when keepLog asked for it, as the last case shows.
TEST_F(streamWriterTest, RemovalAtTheEnd) {
    struct removalCase {
        const char* name;
        bool autoremove;
        bool keep;
        bool withData;
        bool remains;
    };
    const removalCase cases[] = {
        {"kept by default", false, false, true, true},
        {"autoremove", true, false, true, false},
        {"launched", true, true, true, true},
        {"no data though launched", false, true, false, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the writer is made, so the writer meets the case's value from its start.
        options->setBool("logging.autoremove", c.autoremove, false);
        // A fresh name for each case, so that a file left by an earlier one is not reopened and
        // its data does not count.
        const std::string file = path("r" + std::to_string(n++) + ".hwbl");
        auto writer = makeWriter(file);
        if (c.withData)
            writer->writeData(&channel, 1, payload, 3);
        else
            writer->registerComponent(&channel);
        // By now the file exists with at least its run id and a component record, so in the last
        // case the writer has a real file to remove.
        drain(*writer);
        ASSERT_TRUE(fs::exists(file));
        writer->keepLog(c.keep);
        writer.reset();
        EXPECT_EQ(fs::exists(file), c.remains);
    }
}

TEST_F(streamWriterTest, WaitingRecordsGoToTheNewName) {
    // Nothing is opened while the name cannot be used; then logging goes off.
    kvTest::writeFileBytes(path("blocker"), {1});
    auto writer = makeWriter(path("blocker/x.hwbl"));
    writer->writeData(&channel, 1, payload, 3);
    // The component record and the data record wait together; both must move to the new name for
    // the data's index to mean anything there.
    EXPECT_EQ(writer->queuedRecords(), 2u);
    writer->setFileName(path("ok.hwbl"));
    drain(*writer); // the waiting records went to the new name
    writer->setEnabled(false);
    ASSERT_TRUE(kvTest::waitUntil([&] { return !writer->hasOpenFile(); }));
    writer->setEnabled(true);
    ASSERT_TRUE(kvTest::waitUntil([&] { return writer->hasOpenFile(); }));
    writer->keepLog(true);
    writer.reset();
    // Three records come from the first opening: run id, component and data. The second adds only
    // its run id, because no component is used after it.
    expectReaderAccepts(path("ok.hwbl"), "records 4 components 1 data 3");
}

// Since no file opens, the worker takes nothing out, and the counts depend on the bound alone.
TEST_F(streamWriterTest, QueueIsBoundedWhileNoFileOpens) {
    kvTest::writeFileBytes(path("blocker"), {1});
    auto writer = makeWriter(path("blocker/x.hwbl"));
    const std::vector<uint8_t> block(1 << 20, 7);
    // 80 blocks of 1 MiB each. At most 64 records may wait, one of them the channel's component
    // record, so no more than 63 blocks get in and at least 17 are dropped.
    for (int i = 0; i < 80; ++i)
        writer->writeData(&channel, 1, block.data(), block.size());
    EXPECT_GT(writer->droppedRecords(), 10u);
    EXPECT_LT(writer->queuedRecords(), 65u);
    // A component record still gets in, so the data queued before it keep their numbers.
    const size_t before = writer->queuedRecords();
    // The fan gets the next number, 1, although the queue has just been turning data away.
    EXPECT_EQ(writer->registerComponent(&fan), 1u);
    EXPECT_EQ(writer->queuedRecords(), before + 1);
    // A record past the readers' bound is never queued.
    const uint64_t dropped = writer->droppedRecords();
    // The body adds its 8 bytes before the payload, so a payload of exactly the bound already
    // makes a record 8 bytes over it.
    writer->writeData(&channel, 1, std::vector<uint8_t>(simulator::hwLogMaxRawLength, 0).data(),
                      simulator::hwLogMaxRawLength);
    EXPECT_EQ(writer->droppedRecords(), dropped + 1);
}
