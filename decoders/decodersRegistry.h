#pragma once
// The registry of decoder types: the five built-in sonde types and the types
// components add at run time, from which a session creates its decoder by type
// id and the message writers take the sonde codes; and one common options set
// per type.
//
// Locks: the types lock guards the added types, the options lock the options
// sets; the two are never held together, and no type's function is called
// under either (a component's code function may take the components
// controller's lock, under which a dying component removes its type).
#include "appCore/decodersRegistryInterface.h"
#include "decoders/decoderRegistration.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zmDecoders {

class commonDecodersOptions;

class decodersRegistry final : public kvApp::decodersRegistryInterface {
public:
    // The seven sonde code keys the message writers ask for, in their order.
    static const std::vector<std::string>& sondeCodeKeys();

    decodersRegistry();
    ~decodersRegistry() override;
    decodersRegistry(const decodersRegistry&) = delete;
    decodersRegistry& operator=(const decodersRegistry&) = delete;

    void setApplication(kvApp::kvApplication* app) override;
    void createDecodersOptions() override;
    std::unique_ptr<decoderBase> createDecoder(const std::string& typeId, decoderSession* session,
                                               bool declareOptions) override;
    size_t typesCount() const override;
    decoderInfo_t typeInfoByIndex(size_t index) const override;
    decoderInfo_t typeInfo(const std::string& typeId) const override;
    int64_t getCode(const std::string& typeId, const std::string& key) const override;
    bool fillCodes(const std::string& typeId, std::map<std::string, int64_t>& codes) const override;
    bool storeOptionsCopy(const std::string& typeId, kvOptions::optionsInterface& target) const override;

    // A type added at run time, after the built-ins; false (nothing added)
    // when its factory or code function is missing. Its options set follows
    // when the registry has an application.
    bool addType(const decoderRegistration_t& record);
    // Removes the options sets and every added type with that id; built-in
    // types stay. Decoders made from a removed type live on in their sessions.
    void removeType(const std::string& typeId);

    void createOptions(const std::string& typeId, const dt::trString& title, double k1, double k2, double k3);
    void removeOptions(const std::string& typeId);
    std::shared_ptr<commonDecodersOptions> findOptions(const std::string& typeId) const;

private:
    // A copy of the first type with that id, built-ins first.
    std::optional<decoderRegistration_t> findType(const std::string& typeId) const;

    std::atomic<kvApp::kvApplication*> app_{nullptr};
    std::vector<decoderRegistration_t> builtIn_; // never changed after construction
    mutable std::mutex typesLock_;
    std::vector<std::unique_ptr<decoderRegistration_t>> added_;
    mutable std::mutex optionsLock_;
    std::vector<std::shared_ptr<commonDecodersOptions>> optionsSets_;
};

} // namespace zmDecoders
