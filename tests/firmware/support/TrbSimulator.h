#pragma once
// A small stand-in for the newer firmware: it holds the markers, the version, the nonce and the
// password list in a DirectoryStore, and applies a stored command record to the list the way the
// firmware does at its next start, checking the proof of the current password.

#include <cstdint>
#include <optional>
#include <string>

#include "firmware/common/TrbRecords.h"
#include "tests/firmware/support/FirmwareStoreFixture.h"

namespace halvex::test {

class TrbSimulator {
public:
    TrbSimulator(DirectoryStore& store, uint16_t version, uint64_t nonce);

    void install();                    // markers, version, nonce; no list
    void setList(const Bytes& list);
    std::optional<TrbEfiUserPwListEntry> userEntry() const;  // the entry at position 0
    uint64_t nonce() const { return nonce_; }
    TrbVersion version() const { return TrbVersion{version_, 0}; }

    // Applies and removes the command variable, then moves the nonce on. Empty on success,
    // otherwise why the firmware refused the record (the list is unchanged then).
    std::string applyCommand();

    static std::string listName();
    static std::string commandName();
    std::string nonceName() const;

private:
    bool proofMatches(const TrbEfiUserPwListEntry& entry, const uint8_t* proof) const;
    void writeEntry(const std::optional<TrbEfiUserPwListEntry>& entry);

    DirectoryStore& store_;
    uint16_t version_;
    uint64_t nonce_;
};

// An entry made the way a new-password record makes it, for list fixtures.
TrbEfiUserPwListEntry MakeEntry(TrbVersion version, const char* password, uint64_t salt, uint32_t base,
                                uint32_t mode, const EfiGuid& identifier = kTrbUserIdentifier);

}  // namespace halvex::test
