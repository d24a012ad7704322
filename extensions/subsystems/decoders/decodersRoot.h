#pragma once
// The decoders root of one loaded extension: the extension's child object
// "decoders", read as a type collection whose types become component types.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace ext {

class loadedExtension;
class ifaceTypesCollection;

// The decoder attributes of one type, from the type's attribute JSON.
struct decoderAttrs_t {
    // The sonde code names, in the order they are read.
    static constexpr const char* codeNames[] = {"0-02-011fm", "0-02-011b", "0-02-015", "0-02-095",
                                                "0-02-096",   "0-02-097",  "0-02-191"};
    static constexpr int64_t codeMissing = 2147483647;

    bool atmo = false;
    bool coords = false;
    std::unordered_map<std::string, int64_t> codes;
    double k1 = 0;
    double k2 = 0;
    double k3 = 0;

    bool parse(const char* text);
};

class decodersRoot {
public:
    explicit decodersRoot(loadedExtension* extension);
    ~decodersRoot();
    decodersRoot(const decodersRoot&) = delete;
    decodersRoot& operator=(const decodersRoot&) = delete;

    // Fetches "decoders" and reads it; true when it offers at least one type.
    bool init();
    ifaceTypesCollection* getCollection() const { return collection_.get(); }
    bool parseAttrs(const std::string& uid, decoderAttrs_t& attributes) const;

private:
    loadedExtension* const extension_;
    std::unique_ptr<ifaceTypesCollection> collection_;
};

} // namespace ext
