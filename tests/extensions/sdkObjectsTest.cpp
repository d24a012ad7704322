// The host's SDK objects: configurable values, type collections and the
// handle checks every host function makes before it looks inside a handle.
#include "extensions/common/sdkObjects.h"
#include "extensions/loadedExtension.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace zmsdk;

class settingsObject : public methodsList, public configurable {
public:
    settingsObject() : configurable(static_cast<methodsList&>(*this)) {
        publish("text", &text, 0, confString);
        publish("count", &count, sizeof(count), confInt);
        publish("ratio", &ratio, sizeof(ratio), confFloat);
        publish("on", &on, sizeof(on), confBool);
    }
    std::string text = "abcdefghijklmnopqrst"; // 20 characters
    int64_t count = 42;
    double ratio = 0.5;
    bool on = true;
};

using getVal_t = int (*)(sdkHandle_t, const char*, int, void*, size_t);
using setVal_t = int (*)(sdkHandle_t, const char*, int, const void*, size_t);

getVal_t getVal(settingsObject& o) {
    return reinterpret_cast<getVal_t>(ext::hostGetMethod(o.handle(), "confGetVal"));
}
setVal_t setVal(settingsObject& o) {
    return reinterpret_cast<setVal_t>(ext::hostGetMethod(o.handle(), "confSetVal"));
}

TEST(sdkConfigurable, readsCutTextsAndRefusesMismatches) {
    settingsObject o;
    ASSERT_NE(getVal(o), nullptr);
    char text[8];
    std::memset(text, 'x', sizeof(text));
    EXPECT_EQ(getVal(o)(o.handle(), "text", confString, text, sizeof(text)), 0);
    EXPECT_STREQ(text, "abcdefg");

    int32_t small = 7;
    EXPECT_EQ(getVal(o)(o.handle(), "count", confInt, &small, sizeof(small)), -2);
    EXPECT_EQ(small, 7) << "a refused read leaves the destination alone";
    int64_t count = 0;
    EXPECT_EQ(getVal(o)(o.handle(), "count", confInt, &count, sizeof(count)), 0);
    EXPECT_EQ(count, 42);
    EXPECT_EQ(getVal(o)(o.handle(), "text", confString, text, 0), -2);

    const double d = 1.5;
    EXPECT_EQ(setVal(o)(o.handle(), "count", confFloat, &d, sizeof(d)), -2);
    EXPECT_EQ(setVal(o)(o.handle(), "nobody", confInt, &count, sizeof(count)), -2);
    EXPECT_EQ(setVal(o)(o.handle(), "ratio", confFloat, &d, sizeof(d)), 0);
    EXPECT_EQ(o.ratio, 1.5);
    EXPECT_EQ(setVal(o)(o.handle(), "text", confString, "xyz--", 3), 0);
    EXPECT_EQ(o.text, "xyz");
    const uint8_t off = 0;
    EXPECT_EQ(setVal(o)(o.handle(), "on", confBool, &off, 1), 0);
    EXPECT_FALSE(o.on);
}

TEST(sdkConfigurable, answersWrongObjectsBeforeLookingInside) {
    settingsObject o;
    const getVal_t get = getVal(o);
    int64_t value = 0;
    EXPECT_EQ(get(nullptr, "count", confInt, &value, 8), -1);
    // An address that is no live host object, and a host object of another class.
    int64_t bogus[16] = {};
    EXPECT_EQ(get(bogus, "count", confInt, &value, 8), -1);
    typesCollection collection(nullptr);
    EXPECT_EQ(get(collection.handle(), "count", confInt, &value, 8), -1);
    EXPECT_EQ(ext::hostGetMethod(bogus, "confGetVal"), nullptr);
    EXPECT_EQ(ext::hostGetObj(o.handle(), "global"), nullptr) << "not an object table";
}

int created = 0;
sdkHandle_t makeOne(void*) {
    ++created;
    return reinterpret_cast<sdkHandle_t>(0x10);
}
void dropOne(sdkHandle_t) {}
const char* conf(void*) {
    return "{}";
}
const char* attrs(void*) {
    return "{\"name\":\"x\"}";
}

TEST(sdkTypesCollection, findsRecordsByIndexAndUid) {
    typesCollection collection(nullptr);
    collection.addType({"a", &makeOne, &dropOne, &conf, &attrs});
    collection.addType({"b", &makeOne, &dropOne, &conf, &attrs});
    using getUid_t = const char* (*)(sdkHandle_t, unsigned);
    using create_t = sdkHandle_t (*)(sdkHandle_t, const char*);
    auto getUid = reinterpret_cast<getUid_t>(collection.findMethod("collGetUid"));
    auto create = reinterpret_cast<create_t>(collection.findMethod("collCreateObj"));
    ASSERT_TRUE(getUid && create);
    EXPECT_STREQ(getUid(collection.handle(), 1), "b");
    EXPECT_EQ(getUid(collection.handle(), 2), nullptr);
    EXPECT_EQ(create(collection.handle(), "zzz"), nullptr);
    EXPECT_NE(create(collection.handle(), "a"), nullptr);
    EXPECT_EQ(created, 1);
}

} // namespace
