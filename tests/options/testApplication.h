/*
 * Answers the options system's questions about its application from public members that a test
 * fills, switches or inspects. The nested configuration tree works on those same members through a
 * reference to the application, so a descriptor added there lands in the shared set and a table
 * registration shows up in the counters. Lookups for the application itself go to the one holder,
 * and other owners must first be put into the map by the test.
 */
#pragma once
// Test double of the application as the options system sees it: one options
// holder, owner interfaces by (kind, uid) and one descriptor set standing in
// for the configuration trees.
#include "options/kvOptDescriptors.h"
#include "options/kvOptionsHolder.h"
#include "options/optionsApplication.h"

#include <map>
#include <memory>
#include <string>
#include <utility>

namespace kvTest {

class testApplication : public kvOptions::optionsApplication {
public:
    // The configuration trees: every descriptor goes into the one set.
    class testConfiguration : public kvOptions::configurationTree {
    public:
        explicit testConfiguration(testApplication& app) : app_(app) {}

        std::shared_ptr<kvOptions::kvOptionDescriptor>
        makeDescriptor(const std::string& uid, kvOptions::kvOptionSource kind) override {
            auto d = app_.tree->createDescriptor(&app_, true, true);
            // The dot joins the prefix to the option key: uid "c1" gives "c1.".
            d->setOwner(kind, uid).setKeyPrefix(uid + ".");
            return d;
        }
        void addDescriptor(const std::shared_ptr<kvOptions::kvOptionDescriptor>& descriptor) override {
            app_.tree->add(descriptor);
        }
        bool registerTableHandler(const std::weak_ptr<kvOptions::kvOptDescriptors>& set) override {
            // The call is counted and recorded even when the answer is false, so a test can tell a
            // refused registration from one that was not attempted.
            ++app_.registerCalls;
            app_.lastRegistered = set;
            return app_.hookInstalled;
        }

    private:
        // A plain reference: a configuration pointer that outlives the application must not be
        // used.
        testApplication& app_;
    };

    testApplication()
        : holder(std::make_shared<kvOptions::kvOptionsHolder>("app", this)),
          tree(std::make_shared<kvOptions::kvOptDescriptors>(this)),
          configuration(std::make_shared<testConfiguration>(*this)) {
        tree->setOwner(kvOptions::ownerApplication, appId);
    }
    // The configuration refers back to this object, and a copy would share it and so act on the
    // original's members.
    testApplication(const testApplication&) = delete;
    testApplication& operator=(const testApplication&) = delete;

    std::shared_ptr<kvOptions::kvOptionsHolder> getOptions() const override { return holder; }
    std::shared_ptr<kvOptions::optionsInterface> getOptionsHolder(int kind,
                                                                  const std::string& uid) const override {
        // The uid is ignored for this kind, and an entry for it in the map would not be consulted.
        if (kind == kvOptions::ownerApplication)
            return holder;
        // An unknown owner gives null; find adds no entry, which a const method could not do
        // anyway.
        auto it = owners.find({kind, uid});
        return it == owners.end() ? nullptr : it->second;
    }
    std::string getAppId() const override { return appId; }
    std::shared_ptr<kvOptions::configurationTree> getConfigurationTree() const override {
        return hasConfiguration ? configuration : nullptr;
    }

    std::string appId = "kvtest";
    std::shared_ptr<kvOptions::kvOptionsHolder> holder;
    std::shared_ptr<kvOptions::kvOptDescriptors> tree;
    std::shared_ptr<testConfiguration> configuration;
    std::map<std::pair<int, std::string>, std::shared_ptr<kvOptions::optionsInterface>> owners;
    bool hasConfiguration = true;
    bool hookInstalled = false;
    int registerCalls = 0;
    // Held weakly, so that recording a set does not prolong its life.
    std::weak_ptr<kvOptions::kvOptDescriptors> lastRegistered;
};

} // namespace kvTest
