/*
 * Gives each profile manager test its own store on disk, with helpers to fill it, load a manager
 * from it and read it back. SetUp points the home variables at a temporary directory before the
 * defaults are made, and load() builds a manager over those defaults and installs it as the shared
 * one. The manager is created from a reference to the defaults, so the helpers let go of the
 * manager before they replace the defaults. A test may edit the defaults before load() to stage a
 * store.
 */
#pragma once
// A profile manager over real user defaults in a temporary HOME, installed as the shared one.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Vizadera/profiles/TTProfileManager.h"
#include "host/foundation/TTLog.h"
#include "host/foundation/TTPropertyList.h"
#include "host/foundation/TTUserDefaults.h"
#include "tests/support/TestSupport.h"

class ManagerTest : public ::testing::Test {
protected:
    static constexpr const char* kProgram = "vizadera-profiles-test";

    void SetUp() override {
        // A variable that is not set is saved as nullopt, apart from one set to an empty string,
        // so TearDown can unset it again instead of leaving it empty.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        setenv("HOME", home_.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home_.path() / "config").c_str(), 1);
        defaults_ = std::make_unique<TTUserDefaults>(kProgram);
    }

    void TearDown() override {
        // Same order as in relaunch(): the shared slot and the fixture's own pointer are cleared
        // while the defaults still exist.
        TTProfileManager::setSharedProfileManager(nullptr);
        manager_.reset();
        defaults_.reset();
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }

    // Loads a manager from the defaults as they are now.
    TTProfileManager& load() {
        // The former manager is let go before its successor is created, so a reference from an
        // earlier load() must not be used after this call.
        TTProfileManager::setSharedProfileManager(nullptr);
        manager_.reset();
        manager_ = TTProfileManager::create(*defaults_);
        TTProfileManager::setSharedProfileManager(manager_);
        return *manager_;
    }

    // Writes everything to disk, forgets it all, and loads again from the file, as a relaunch.
    TTProfileManager& relaunch() {
        TTProfileManager::setSharedProfileManager(nullptr);
        manager_.reset();
        defaults_->synchronize();
        defaults_.reset();
        defaults_ = std::make_unique<TTUserDefaults>(kProgram);
        return load();
    }

    // What the file on disk holds.
    TTValue onDisk() {
        defaults_->synchronize();
        // A read that yields nothing becomes an empty TTValue, so a test fails on its comparison
        // rather than on the read.
        return TTPropertyList::readFile(TTUserDefaults::fileForProgram(kProgram)).value_or(TTValue());
    }

    TTValue::Dictionary store() const { return defaults_->dictionaryForKey("Window Settings"); }

    static std::shared_ptr<TTProfile> named(const std::string& name, TTValue::Dictionary values = {}) {
        auto profile = TTProfile::create();
        profile->setName(name);
        for (const auto& [key, value] : values) profile->setValueForKey(value, key);
        return profile;
    }

    static TTValue listOf(const std::string& name, TTValue::Dictionary values = {}) {
        return TTValue(named(name, std::move(values))->propertyListRepresentation());
    }

    static std::vector<std::string> namesOf(const TTProfileManager& manager) {
        std::vector<std::string> names;
        for (const auto& profile : manager.profiles()) names.push_back(profile->name());
        return names;
    }

    halvex::test::TemporaryDirectory home_;
    std::unique_ptr<TTUserDefaults> defaults_;
    std::shared_ptr<TTProfileManager> manager_;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The installed sink holds a pointer to this object, so it has to stay where it was built until
// the destructor puts the former sink back.
struct CapturedLog {
    std::vector<std::string> lines;
    TTLogSink previous;
    CapturedLog() {
        previous = TTLogSetSink([this](TTLogLevel, const std::string& line) { lines.push_back(line); });
    }
    ~CapturedLog() { TTLogSetSink(previous); }
    bool contains(const std::string& text) const {
        for (const auto& line : lines) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }
};
