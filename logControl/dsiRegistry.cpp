#include "logControl/dsiRegistry.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

constexpr int32_t bankCount = 3;
constexpr uint8_t slotCount = 8;

struct registry_t {
    std::mutex mutex;
    std::vector<dsiObject_t*> objects; // in creation order
};

// Created on first use and never destroyed: workers may release their
// objects while static destructors run at process exit.
registry_t& registry() {
    static registry_t* r = new registry_t;
    return *r;
}

std::atomic<uint64_t> g_registers[bankCount][slotCount] = {};

void writeValue(std::ostream& out, uint64_t value) {
    char text[19];
    std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(value));
    out << text;
}

} // namespace

dsiObject_t* dsiCreateObject(const std::string& name) {
    auto* object = new dsiObject_t(name);
    registry_t& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.objects.push_back(object);
    return object;
}

void dsiReleaseObject(dsiObject_t* object) {
    if (!object)
        return;
    {
        registry_t& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        r.objects.erase(std::remove(r.objects.begin(), r.objects.end(), object), r.objects.end());
    }
    delete object;
}

void dsiSetObjectValue(dsiObject_t* object, uint8_t index, uint64_t value) {
    if (object && index < slotCount)
        object->values[index].store(value, std::memory_order_relaxed);
}

void dsiSetRegister(int32_t bank, uint8_t index, uint64_t value) {
    if (bank >= 0 && bank < bankCount && index < slotCount)
        g_registers[bank][index].store(value, std::memory_order_relaxed);
}

void dsiPrintState(std::ostream& out) {
    bool written = false;

    for (int32_t bank = 0; bank < bankCount; ++bank) {
        uint64_t values[slotCount];
        bool any = false;
        for (uint8_t i = 0; i < slotCount; ++i) {
            values[i] = g_registers[bank][i].load(std::memory_order_relaxed);
            any = any || values[i] != 0;
        }
        if (!any)
            continue;
        if (!written)
            out << "\r\n*** DSI REGISTERS MAP ***\r\n";
        written = true;
        writeValue(out, static_cast<uint64_t>(bank));
        out << " :";
        for (uint64_t v : values) {
            out << ' ';
            writeValue(out, v);
        }
        out << "\r\n";
    }

    {
        registry_t& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        bool objectsHeader = false;
        for (const dsiObject_t* object : r.objects) {
            uint64_t values[slotCount];
            bool any = false;
            for (uint8_t i = 0; i < slotCount; ++i) {
                values[i] = object->values[i].load(std::memory_order_relaxed);
                any = any || values[i] != 0;
            }
            if (!any)
                continue;
            if (!objectsHeader)
                out << "\r\n*** DSI OBJECTS MAP ***\r\n";
            objectsHeader = true;
            written = true;
            for (uint64_t v : values) {
                writeValue(out, v);
                out << ' ';
            }
            out << "object: " << object->name << "\r\n";
        }
    }

    if (written)
        out << "\r\n*** DSI END ***\r\n";
}
