// An extension library for the tests, written against the boundary alone (no
// program header): its own block layouts, its own handles. What it does is set
// by environment variables read at extInit:
//   KVTEST_EXT_INIT      "0": extInit answers false
//   KVTEST_EXT_ENTRY     "null": no entry function
//   KVTEST_EXT_GETOBJ    "null": the entry gives no "getObj"
//   KVTEST_EXT_ABILITIES the ability mask (default 1)
//   KVTEST_EXT_INFO      the info text; "null" for a null pointer
//   KVTEST_EXT_TYPES     decoder types "t1", "t2", ... (default 1)
//   KVTEST_EXT_NOCONF    "1": the collection has no "collGetConf"
//   KVTEST_EXT_CONF      the configuration description of every type
//   KVTEST_EXT_STATUS    the status a decoded block reports (default 2)
//   KVTEST_EXT_TASK      "1": extInit starts a task through "taskCreate"
//   KVTEST_EXT_CALLBACKS "1": extInit also starts a task and deletes it at
//                        once ("taskDelete"), dumping "callbacks <result>"
//   KVTEST_EXT_NOPROCS   "1": extInit first lowers its process's soft limit
//                        of processes to 0: no thread or process starts
//   KVTEST_EXT_DUMP      a file the library appends its blocks to, one per
//                        line: "<tag> <hex bytes>" or "<tag> <text>"
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "extensionHandshake.h"

namespace {

using namespace kvTest::extension;

#pragma pack(push, 1)
struct tableInfo_t {
    uint64_t size, records, columns, recordSize, recordCount;
};
struct column_t {
    uint64_t size, next;
    char name[31];
    uint8_t type;
    uint64_t valueSize, valueOffset, validOffset;
};
struct dataInput_t {
    uint64_t size;
    uint32_t modeFlag;
    int32_t channel;
    int32_t frequency;
    double signalLevel;
    uint64_t table;
    uint8_t status;
};
#pragma pack(pop)

using getMethod_t = void* (*)(void*, const char*);
using logWrite_t = int (*)(void*, uint8_t, const char*, int, const char*, const char*);
using isTerm_t = int (*)(void*);
using setStat_t = int (*)(void*, int, int);
using tableOpen_t = void* (*)(void*, char, tableInfo_t*);
using tableManage_t = int (*)(void*, void*, tableInfo_t*, void*, int);

enum kind_t { kindCollection = 1, kindDecoder = 2, kindTask = 3 };

struct object_t {
    int kind;
};
struct decoder_t : object_t {
    std::mutex lock;
    int64_t gain = 0;
    std::string label;
    int blocks = 0;
    // The layout, read from the table's columns at the first block.
    uint64_t recordSize = 0;
    uint64_t tmpOffset = 0;
    uint64_t tmpValid = 0;
    tableManage_t manage = nullptr;
};
struct task_t : object_t {
    void* hostTask = nullptr;
};

std::string env(const char* name, const char* fallback = "") {
    const char* v = std::getenv(name);
    return v ? v : fallback;
}

std::mutex dumpLock;
void dump(const std::string& tag, const void* data, size_t length) {
    const std::string path = env("KVTEST_EXT_DUMP");
    if (path.empty())
        return;
    std::lock_guard guard(dumpLock);
    FILE* f = std::fopen(path.c_str(), "a");
    if (!f)
        return;
    std::fprintf(f, "%s ", tag.c_str());
    for (size_t i = 0; i < length; ++i)
        std::fprintf(f, "%02x", static_cast<const unsigned char*>(data)[i]);
    std::fprintf(f, "\n");
    std::fclose(f);
}
void dumpText(const std::string& tag, const std::string& text) {
    const std::string path = env("KVTEST_EXT_DUMP");
    if (path.empty())
        return;
    std::lock_guard guard(dumpLock);
    if (FILE* f = std::fopen(path.c_str(), "a")) {
        std::fprintf(f, "%s %s\n", tag.c_str(), text.c_str());
        std::fclose(f);
    }
}

object_t collection{kindCollection};
task_t task{{kindTask}};
getMethod_t hostGetMethod = nullptr;
void* hostGlobal = nullptr;
std::string infoText;
std::string confText;
std::vector<std::string> uids;
std::string attrs;

const char* collGetUid(void* handle, unsigned index) {
    if (handle != &collection || index >= uids.size())
        return nullptr;
    return uids[index].c_str();
}
const char* collGetAttrs(void* handle, const char*) {
    return handle == &collection ? attrs.c_str() : nullptr;
}
void* collCreateObj(void* handle, const char*) {
    if (handle != &collection)
        return nullptr;
    auto* d = new decoder_t;
    d->kind = kindDecoder;
    dumpText("create", std::to_string(reinterpret_cast<uintptr_t>(d)));
    if (auto logWrite = reinterpret_cast<logWrite_t>(hostGetMethod(hostGlobal, "logWrite")))
        logWrite(hostGlobal, 6, "testExtension.cpp", 1, "collCreateObj", "decoder made");
    return d;
}
void collDeleteObj(void* handle, const char*, void* object) {
    if (handle != &collection || !object)
        return;
    dumpText("delete", std::to_string(reinterpret_cast<uintptr_t>(object)));
    delete static_cast<decoder_t*>(object);
}
const char* collGetConf(void* handle, const char*) {
    return handle == &collection ? confText.c_str() : nullptr;
}

int confSetVal(void* handle, const char* name, int type, const void* data, size_t length) {
    auto* d = static_cast<decoder_t*>(handle);
    std::lock_guard guard(d->lock);
    dumpText("set", std::to_string(reinterpret_cast<uintptr_t>(d)) + " " + name + " " + std::to_string(type) +
                        " " + std::to_string(length));
    dump("setdata", data, length);
    if (std::strcmp(name, "gain") == 0 && type == 2 && length == 8)
        std::memcpy(&d->gain, data, 8);
    if (std::strcmp(name, "label") == 0 && type == 1)
        d->label.assign(static_cast<const char*>(data), length);
    return 0;
}
int confGetVal(void*, const char*, int, void*, size_t) {
    return -2;
}

// Each block becomes one record whose temperature is the first byte less 100,
// written through the column the table names "tmp".
bool decdDataInput(void* handle, const uint8_t* data, uint32_t length, dataInput_t* block) {
    auto* d = static_cast<decoder_t*>(handle);
    dump("input", block, sizeof(dataInput_t));
    void* table = reinterpret_cast<void*>(block->table);
    if (length == 0)
        return false;
    if (d->blocks++ == 0) {
        d->manage = reinterpret_cast<tableManage_t>(hostGetMethod(table, "tableManage"));
        auto open = reinterpret_cast<tableOpen_t>(hostGetMethod(table, "tableOpen"));
        if (!open || !d->manage)
            return false;
        tableInfo_t info{};
        if (open(table, 'i', &info))
            return false;
        dump("info", &info, sizeof(info));
        d->recordSize = info.recordSize;
        for (auto* c = reinterpret_cast<const column_t*>(info.columns); c;
             c = reinterpret_cast<const column_t*>(c->next)) {
            dump("column", c, sizeof(column_t));
            if (std::strcmp(c->name, "tmp") == 0 && c->valueSize == sizeof(double)) {
                d->tmpOffset = c->valueOffset;
                d->tmpValid = c->validOffset;
            }
        }
    }
    if (!d->manage || !d->recordSize || !d->tmpValid)
        return false;
    std::vector<uint8_t> record(d->recordSize, 0);
    const double t = double(data[0]) - 100.0;
    std::memcpy(record.data() + d->tmpOffset, &t, sizeof(t));
    record[d->tmpValid] = 1;
    d->manage(table, nullptr, nullptr, record.data(), -1);
    block->status = uint8_t(std::atoi(env("KVTEST_EXT_STATUS", "2").c_str()));
    return true;
}

int endRequest(void*, int queryOnly) {
    dumpText("endRequest", std::to_string(queryOnly));
    return 0;
}

void* getObj(void*, const char* name) {
    return std::strcmp(name, "decoders") == 0 ? &collection : nullptr;
}

void* entry(void* object, const char* name) {
    const std::string n = name ? name : "";
    if (n == "getObj")
        return env("KVTEST_EXT_GETOBJ") == "null" ? nullptr : reinterpret_cast<void*>(&getObj);
    if (object == &collection)
        return collectionMethod({&collGetUid, &collGetAttrs, &collCreateObj, &collDeleteObj,
                                 env("KVTEST_EXT_NOCONF") == "1" ? nullptr : &collGetConf},
                                n);
    if (object == &task)
        return n == "endRequest" ? reinterpret_cast<void*>(&endRequest) : nullptr;
    if (object && static_cast<object_t*>(object)->kind == kindDecoder) {
        if (n == "confSetVal")
            return reinterpret_cast<void*>(&confSetVal);
        if (n == "confGetVal")
            return reinterpret_cast<void*>(&confGetVal);
        if (n == "decdDataInput")
            return reinterpret_cast<void*>(&decdDataInput);
    }
    return nullptr;
}

// Beats until the host says stop; the host's handle comes through the argument.
void taskWork(void* extensionTask, void* argument) {
    dumpText("taskRun", extensionTask == &task ? "own" : "other");
    void** hostTask = static_cast<void**>(argument);
    while (!__atomic_load_n(hostTask, __ATOMIC_ACQUIRE))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    void* handle = __atomic_load_n(hostTask, __ATOMIC_ACQUIRE);
    auto isTerm = reinterpret_cast<isTerm_t>(hostGetMethod(handle, "isTerm"));
    auto setStat = reinterpret_cast<setStat_t>(hostGetMethod(handle, "setStat"));
    dumpText("setStat", std::to_string(setStat(handle, 1, 1000)));
    while (isTerm(handle) != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    dumpText("taskEnd", "");
}
void* taskHandle = nullptr;

} // namespace

extern "C" __attribute__((visibility("default"))) bool extInit(const initIn_t* in, initOut_t* out) {
    dump("in", in, sizeof(initIn_t));
    dump("outBefore", out, sizeof(initOut_t));
    if (env("KVTEST_EXT_INIT") == "0")
        return false;
    if (env("KVTEST_EXT_NOPROCS") == "1") {
        rlimit limit{};
        getrlimit(RLIMIT_NPROC, &limit);
        limit.rlim_cur = 0;
        setrlimit(RLIMIT_NPROC, &limit);
    }
    hostGetMethod = in->getMethod;
    hostGlobal = hostGlobalOf(in);
    if (auto logWrite = reinterpret_cast<logWrite_t>(hostGetMethod(hostGlobal, "logWrite"))) {
        dumpText("log7", std::to_string(logWrite(hostGlobal, 7, "x.cpp", 1, "f", "never")));
        dumpText("logRoot", std::to_string(logWrite(in->ctx, 4, "x.cpp", 1, "f", "never")));
        logWrite(hostGlobal, 6, "testExtension.cpp", 42, "extInit", "hello from the extension");
        // Texts of the test's own (split at \x1f), each with its function and file names the same.
        const std::string texts = env("KVTEST_EXT_LOGTEXT");
        for (size_t from = 0; from < texts.size();) {
            size_t end = texts.find('\x1f', from);
            if (end == std::string::npos)
                end = texts.size();
            const std::string text = texts.substr(from, end - from);
            logWrite(hostGlobal, 4, text.c_str(), 43, text.c_str(), text.c_str());
            from = end + 1;
        }
    }
    if (env("KVTEST_EXT_TASK") == "1")
        if (auto create = reinterpret_cast<taskCreate_t>(hostGetMethod(hostGlobal, "taskCreate"))) {
            // The library may stay loaded from an earlier load in the same
            // process: its work function must not take that load's handle.
            __atomic_store_n(&taskHandle, nullptr, __ATOMIC_RELEASE);
            void* made = create(hostGlobal, "extTask", &task, &taskWork, &taskHandle);
            __atomic_store_n(&taskHandle, made, __ATOMIC_RELEASE);
        }
    if (env("KVTEST_EXT_CALLBACKS") == "1") {
        auto create = reinterpret_cast<taskCreate_t>(hostGetMethod(hostGlobal, "taskCreate"));
        auto remove = reinterpret_cast<int (*)(void*, void*)>(hostGetMethod(hostGlobal, "taskDelete"));
        static void* shortTask = nullptr;
        void* made = create ? create(hostGlobal, "shortTask", &task, &taskWork, &shortTask) : nullptr;
        dumpText("callbacks", std::to_string(made && remove ? remove(hostGlobal, made) : -100));
    }
    infoText = env("KVTEST_EXT_INFO",
                   R"({"name":{"en":"Test extension","ru":"Тестовое расширение"},"guid":"kvtest-ext-1",)"
                   R"("version":{"maj":1,"min":2,"bld":3}})");
    confText = env("KVTEST_EXT_CONF", R"({"lists":[],"configs":[{"uid":"gain","type":"int","default":12},)"
                                      R"({"uid":"label","type":"string","default":"abc"}]})");
    attrs = R"({"name":"Test sonde","attributes":{"data_type":{"atmo":true,"coords":false},)"
            R"("default_codes":{"0-02-011b":123},"default_rad_corr_coeffs":{"k1":0.5}}})";
    uids.clear();
    const int types = std::atoi(env("KVTEST_EXT_TYPES", "1").c_str());
    for (int i = 1; i <= types; ++i)
        uids.push_back("t" + std::to_string(i));
    out->info = env("KVTEST_EXT_INFO") == "null" ? nullptr : infoText.c_str();
    out->abilities = uint32_t(std::strtoul(env("KVTEST_EXT_ABILITIES", "1").c_str(), nullptr, 10));
    out->entry = env("KVTEST_EXT_ENTRY") == "null" ? nullptr : &entry;
    dump("out", out, sizeof(initOut_t));
    return true;
}

// Lets a test end the task it started.
extern "C" __attribute__((visibility("default"))) void* kvTestExtTaskHandle() {
    return __atomic_load_n(&taskHandle, __ATOMIC_ACQUIRE);
}
