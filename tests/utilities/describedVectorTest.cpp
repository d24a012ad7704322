/*
 * Checks a vector of plain structs that carries a list of field descriptors, so that code knowing
 * only the interface can find a field by its code and read it by byte offset. The same descriptors
 * drive a packed buffer: its constructor derives a second list with offsets for a layout without
 * gaps, and pack copies a record from the source layout into that one. Both lists have to be
 * handed to pack again and must still fit the buffer. The last test covers rows shared between
 * vectors, where a vector must take its own copy before it changes them.
 */
#include "utilities/describedVector.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace kvBaseTypes;

namespace {

// Mixes field sizes on purpose: an aligned counter does not directly follow the one-byte flag in
// memory, whereas in the packed form it does.
struct sample_t {
    double temperature;
    bool temperatureValid;
    int32_t counter;
    char name[8];
};

// The second argument is the offset of the validity flag, and 0 means that the field has none. The
// last one is the mask by which fields are selected: 0 for the temperature, 1 for the counter and
// 3 for the name.
descriptedStrVector<sample_t> makeVector() {
    descriptedStrVector<sample_t> v;
    auto& d = v.descriptorList();
    d.emplace_back(offsetof(sample_t, temperature), offsetof(sample_t, temperatureValid), 8,
                   zmFieldDescriptorStruct::kindFloat, "tmp", "Temperature", 0);
    d.emplace_back(offsetof(sample_t, counter), 0, 4, zmFieldDescriptorStruct::kindInteger, "cnt", "Counter",
                   1);
    d.emplace_back(offsetof(sample_t, name), 0, 8, zmFieldDescriptorStruct::kindText, "name", "Name", 3);
    return v;
}

std::vector<std::string> codes(const fieldDescriptorList& list) {
    std::vector<std::string> out;
    for (const auto& d : list)
        out.push_back(d.code);
    return out;
}

} // namespace

TEST(DescribedVector, DescriptorsByMask) {
    const auto v = makeVector();
    EXPECT_TRUE(v.descriptors(0).empty());
    // A field is selected when its mask shares a bit with the one asked for. The name has mask 3
    // and matches both 1 and 2, while the temperature with mask 0 stays out even for -1, where all
    // bits are set.
    EXPECT_EQ(codes(v.descriptors(1)), (std::vector<std::string>{"cnt", "name"}));
    EXPECT_EQ(codes(v.descriptors(2)), (std::vector<std::string>{"name"}));
    EXPECT_EQ(codes(v.descriptors(-1)), (std::vector<std::string>{"cnt", "name"}));
}

TEST(DescribedVector, FindByWholeCode) {
    const auto v = makeVector();
    // The lookups go through the interface, the way generic code without knowledge of sample_t
    // would make them.
    const descriptedStrVectorIface& iface = v;
    const zmFieldDescriptorStruct* byString = iface.findDescriptor(std::string("cnt"));
    ASSERT_NE(byString, nullptr);
    EXPECT_EQ(byString->caption, "Counter");
    EXPECT_EQ(iface.findDescriptor("cnt"), byString);
    EXPECT_EQ(iface.findDescriptor(std::string_view("cnt")), byString);

    // A prefix, a longer word, the caption and the empty text must all miss: only a complete code
    // counts.
    for (const char* missing : {"cn", "cntx", "Counter", ""}) {
        EXPECT_EQ(iface.findDescriptor(missing), nullptr) << missing;
        EXPECT_EQ(iface.findDescriptor(std::string(missing)), nullptr) << missing;
    }
    // The cast makes this a lookup with a null C string, which is answered like an unknown code.
    EXPECT_EQ(iface.findDescriptor(static_cast<const char*>(nullptr)), nullptr);
}

TEST(DescribedVector, FindReturnsFirstOfDuplicateCodes) {
    auto v = makeVector();
    v.descriptorList().emplace_back(0, 0, 1, zmFieldDescriptorStruct::kindInteger, "tmp", "Second", 0);
    // The appended descriptor has the same code but comes later in the list, so the original one
    // still wins.
    EXPECT_EQ(v.findDescriptor("tmp")->caption, "Temperature");
}

TEST(DescribedVector, RecordsAndIndexes) {
    auto v = makeVector();
    EXPECT_EQ(v.size(), 0u);
    EXPECT_EQ(v.firstIndex(), 0);
    // An empty vector and one with a single record therefore give the same last index, and only
    // size() tells them apart.
    EXPECT_EQ(v.lastIndex(), 0); // empty without a hook: 0, not -1
    EXPECT_EQ(v.recordSize(), sizeof(sample_t));

    v.records().resize(3);
    v.records()[1].counter = 77;
    EXPECT_EQ(v.size(), 3u);
    EXPECT_EQ(v.lastIndex(), 2);
    const auto* second = static_cast<const sample_t*>(v.record(1));
    EXPECT_EQ(second->counter, 77);

    // Generic read of a field through its descriptor.
    const zmFieldDescriptorStruct* cnt = v.findDescriptor("cnt");
    int32_t counter = 0;
    // The offset counts bytes from the start of the record, hence the byte pointer. Copying the
    // bytes out avoids reading them through a pointer of another type.
    std::memcpy(&counter, static_cast<const uint8_t*>(v.record(1)) + cnt->valueOffset, sizeof(counter));
    EXPECT_EQ(counter, 77);

    int first = 1, last = 1;
    // The hooks capture by reference, so changing first below shows that they are called at each
    // query and their result is not stored.
    v.setFirstIndexHook([&] { return first; });
    v.setLastIndexHook([&] { return last; });
    EXPECT_EQ(v.firstIndex(), 1);
    EXPECT_EQ(v.lastIndex(), 1);
    first = 0;
    EXPECT_EQ(v.firstIndex(), 0);

    // Copies keep records, descriptors and hooks.
    const descriptedStrVector<sample_t> copy = v;
    EXPECT_EQ(copy.size(), 3u);
    EXPECT_EQ(copy.allDescriptors().size(), 3u);
    // The copied hook still answers with 1, although three records alone would give 2.
    EXPECT_EQ(copy.lastIndex(), 1);
}

TEST(DescribedVector, BareInterfaceDefaults) {
    // Supplies nothing but the list, so all other answers come from the interface's own defaults.
    // These do not consult the list: neither the mask 1 nor the code "x" finds the entry, though
    // both would match.
    struct bare : descriptedStrVectorIface {
        fieldDescriptorList list{{0, 0, 1, 0, "x", "X", 1}};
        const fieldDescriptorList& allDescriptors() const override { return list; }
    };
    const bare b;
    EXPECT_EQ(b.size(), 0u);
    EXPECT_EQ(b.lastIndex(), -1);
    EXPECT_EQ(b.firstIndex(), 0);
    EXPECT_EQ(b.record(0), nullptr);
    EXPECT_EQ(b.recordSize(), 0u);
    EXPECT_TRUE(b.descriptors(1).empty());
    EXPECT_EQ(b.findDescriptor("x"), nullptr);
}

TEST(DescribedVector, DescriptorCopiesKeepTheTextAccessor) {
    zmFieldDescriptorStruct d(0, 0, 8, zmFieldDescriptorStruct::kindFloat, "t", "T", 0);
    EXPECT_FALSE(d.textAccessor);
    // The accessor gets the descriptor as an argument instead of capturing it, so a copy works
    // with its own code and does not depend on the original staying alive.
    d.textAccessor = [](const zmFieldDescriptorStruct& self, const void*, bool valid) {
        return self.code + (valid ? "+" : "-");
    };
    const zmFieldDescriptorStruct copy = d;
    ASSERT_TRUE(copy.textAccessor);
    EXPECT_EQ(copy.textAccessor(copy, nullptr, true), "t+");
}

TEST(PackedRecordBuffer, LaysFieldsOutWithTheirFlags) {
    const auto v = makeVector();
    fieldDescriptorList source(v.allDescriptors().begin(), v.allDescriptors().begin() + 2);
    // The stale entry has to disappear, as the constructor rebuilds this list from the source
    // instead of adding to it.
    fieldDescriptorList packed{{99, 99, 1, 0, "stale", "", 0}};
    packedRecordBuffer buffer(source, packed);

    ASSERT_EQ(packed.size(), 2u);
    // 8 bytes of temperature, 1 flag byte and 4 bytes of counter make 13.
    EXPECT_EQ(buffer.size(), 13u);
    EXPECT_EQ(packed[0].valueOffset, 0);
    EXPECT_EQ(packed[0].flagOffset, 8);
    // The counter follows the flag without padding, at an offset not aligned for an integer, which
    // is why the values below are copied out instead of being read in place.
    EXPECT_EQ(packed[1].valueOffset, 9);
    EXPECT_EQ(packed[1].flagOffset, 0);
    EXPECT_EQ(packed[1].code, "cnt");

    sample_t s{};
    s.temperature = -12.5;
    s.temperatureValid = true;
    s.counter = 0x01020304;
    const uint8_t* out = buffer.pack(&s, source, packed);
    ASSERT_NE(out, nullptr);
    double t = 0;
    std::memcpy(&t, out, 8);
    EXPECT_EQ(t, -12.5);
    EXPECT_EQ(out[8], 1);
    int32_t c = 0;
    std::memcpy(&c, out + 9, 4);
    EXPECT_EQ(c, 0x01020304);
}

TEST(PackedRecordBuffer, RefusesMismatchedLists) {
    const auto v = makeVector();
    const fieldDescriptorList source = v.allDescriptors();
    fieldDescriptorList packed;
    packedRecordBuffer buffer(source, packed);
    EXPECT_EQ(buffer.size(), 8u + 1 + 4 + 8);
    const sample_t s{};
    // The intact list must be accepted first, so that each refusal below can be put down to the
    // change made to it.
    ASSERT_NE(buffer.pack(&s, source, packed), nullptr);

    struct breakCase {
        const char* name;
        void (*breakIt)(fieldDescriptorList&);
    };
    // The intact offsets are 0, 9 and 13. Moving the name to 14 leaves a gap, and moving the
    // counter to 8 puts it on the temperature's flag byte.
    const breakCase cases[] = {
        {"first offset not 0", [](fieldDescriptorList& p) { p[0].valueOffset = 1; }},
        {"gap between fields", [](fieldDescriptorList& p) { p[2].valueOffset += 1; }},
        {"overlapping fields", [](fieldDescriptorList& p) { p[1].valueOffset -= 1; }},
        {"past the end", [](fieldDescriptorList& p) { p[2].valueOffset = 100; }},
        {"missing entry", [](fieldDescriptorList& p) { p.pop_back(); }},
        {"empty packed list", [](fieldDescriptorList& p) { p.clear(); }},
    };
    for (const auto& c : cases) {
        // Each case damages a fresh copy, so the changes do not add up.
        fieldDescriptorList broken = packed;
        c.breakIt(broken);
        EXPECT_EQ(buffer.pack(&s, source, broken), nullptr) << c.name;
    }
}

TEST(PackedRecordBuffer, EmptySourceGivesEmptyBuffer) {
    fieldDescriptorList packed;
    packedRecordBuffer buffer({}, packed);
    EXPECT_EQ(buffer.size(), 0u);
    EXPECT_TRUE(packed.empty());
    const int dummy = 0;
    // Null is reserved for lists that do not fit, so even a buffer of size 0 must return an
    // address. The dummy only provides a record pointer to pass in.
    EXPECT_NE(buffer.pack(&dummy, {}, packed), nullptr);
}

// Rows shared between two vectors stay as they were for the one that did not change them.
TEST(DescribedVector, SharedRowsAreTakenOverBeforeAChange) {
    auto a = makeVector();
    a.records().push_back(sample_t{1.5, true, 1, "one"});
    a.records().push_back(sample_t{2.5, true, 2, "two"});
    descriptedStrVector<sample_t> b;
    EXPECT_FALSE(a.sharesRecords());
    b.shareRecordsOf(a);
    EXPECT_TRUE(a.sharesRecords());
    EXPECT_TRUE(b.sharesRecords());
    // Both vectors return the same storage here even through the non-const accessor, so records()
    // does not separate them by itself. Whoever wants to write has to call ownRecords() first.
    EXPECT_EQ(b.records().data(), a.records().data()) << "shared, not copied";
    EXPECT_EQ(b.size(), 2u);

    b.ownRecords();
    // Once b has its own copy, a is the only holder left and no longer counts as sharing either.
    EXPECT_FALSE(a.sharesRecords());
    EXPECT_FALSE(b.sharesRecords());
    EXPECT_NE(b.records().data(), a.records().data());
    b.records()[0].counter = 10;
    EXPECT_EQ(a.records()[0].counter, 1);

    // Cleared while shared: the other keeps the rows.
    descriptedStrVector<sample_t> c;
    c.shareRecordsOf(a);
    // Clearing gives up a's share and leaves the rows themselves alone, which makes c their sole
    // holder.
    a.clearRecords();
    EXPECT_EQ(a.size(), 0u);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c.records()[1].counter, 2);
    EXPECT_FALSE(c.sharesRecords());

    // A vector that goes lets the other have the rows to itself.
    {
        descriptedStrVector<sample_t> d;
        d.shareRecordsOf(c);
        EXPECT_TRUE(c.sharesRecords());
    }
    EXPECT_FALSE(c.sharesRecords());

    // Copies have rows of their own; a moved-from vector is empty.
    descriptedStrVector<sample_t> e;
    e.shareRecordsOf(c);
    // The copy gets its own rows even though its source is sharing them at that moment.
    const descriptedStrVector<sample_t> copy = e;
    EXPECT_NE(copy.records().data(), c.records().data());
    descriptedStrVector<sample_t> moved = std::move(e);
    // Moving hands over the share itself: the new vector now holds the rows together with c, and
    // nothing was copied.
    EXPECT_TRUE(moved.sharesRecords());
    EXPECT_EQ(e.size(), 0u); // NOLINT(bugprone-use-after-move): the moved-from state is the point
    EXPECT_FALSE(e.sharesRecords());
    // A moved-from vector can be assigned to again, and as with any copy it gets rows of its own.
    e = moved;
    EXPECT_EQ(e.size(), 2u);
    EXPECT_NE(e.records().data(), moved.records().data());
}
