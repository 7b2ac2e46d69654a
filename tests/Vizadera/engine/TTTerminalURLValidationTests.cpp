/*
 * Checks whether a URL is accepted as a file on this machine, an answer that is worked out in the
 * background. The first question starts the check and returns false; the tests then wait with
 * runUntil and read the result with a second question. The answer can also be followed through
 * key-value observation. Further tests cover which hosts count as local, the display name, and the
 * lifetime of the URL during a check.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "Vizadera/engine/TTTerminalURLValidation.h"
#include "host/foundation/TTKeyValueObservation.h"
#include "host/foundation/TTURL.h"
#include "tests/support/TestSupport.h"

using halvex::test::runUntil;

namespace {

std::string hostName() {
    char name[257] = {};
    // One byte less than the buffer is passed, so the last zero stays in place and ends the string
    // even if the name is cut short.
    gethostname(name, 256);
    return name;
}

// Waits for the background answer.
bool answer(const std::shared_ptr<TTURL>& url) {
    // The result is dropped on purpose: this call is made to start the check, and its false would
    // not yet mean that the URL is invalid.
    TTTerminalURLValidation::isValidLocalHostFileURL(url);
    EXPECT_TRUE(runUntil([&] { return !TTTerminalURLValidation::isValidatingLocalHostFileURL(*url); }));
    return TTTerminalURLValidation::isValidLocalHostFileURL(url);
}

}  // namespace

TEST(TTTerminalURLValidation, AnswerArrivesLaterAndObserversOfBothKeysHear) {
    halvex::test::TemporaryDirectory directory;
    auto url = TTURL::fileURLWithPath(directory.path().string(), true);
    TTTerminalURLValidation::registerProperties();
    int valid = 0, validating = 0;
    // The observations take a bare pointer to the URL. The URL and both counters are declared
    // earlier and so are destroyed later than the observations that use them.
    TTKeyValueObservation a(
        url.get(), "isValidLocalHostFileURL", TTKeyValueObservingOptionNew,
        [&](TTObject*, const TTKeyValueChange& change) { valid += change.newValue.boolValue(); });
    TTKeyValueObservation b(url.get(), "isValidatingLocalHostFileURL",
                            TTKeyValueObservingOptionNew | TTKeyValueObservingOptionOld,
                            [&](TTObject*, const TTKeyValueChange& change) {
                                // Counts a change from true to false, the end of a check, which is
                                // why this observer asks for the old value as well as the new one.
                                validating += change.oldValue.boolValue() && !change.newValue.boolValue();
                            });
    // True before anything has been asked: a URL without an answer counts as still being
    // validated.
    EXPECT_TRUE(TTTerminalURLValidation::isValidatingLocalHostFileURL(*url));
    EXPECT_FALSE(TTTerminalURLValidation::isValidLocalHostFileURL(url));
    EXPECT_TRUE(TTTerminalURLValidation::isValidatingLocalHostFileURL(*url));
    ASSERT_TRUE(runUntil([&] { return valid == 1; }));
    // There is no further wait, so observers of this key must have heard by the time the valid key
    // has been reported.
    EXPECT_EQ(validating, 1);
    EXPECT_TRUE(url->valueForKey("isValidLocalHostFileURL").boolValue());
    EXPECT_FALSE(url->valueForKey("isValidatingLocalHostFileURL").boolValue());
}

TEST(TTTerminalURLValidation, LocalAndRemoteHosts) {
    halvex::test::TemporaryDirectory directory;
    std::string existing = (directory.path() / "notes.txt").string();
    std::ofstream(existing) << "x";
    std::string missing = (directory.path() / "gone.txt").string();
    struct Case {
        std::string url;
        bool valid;
    };
    for (const Case& c : std::vector<Case>{
             {"file://" + existing, true},
             {"file://" + missing, false},
             {"file://localhost" + existing, true},
             {"file://localhost" + missing, false},
             // This machine's name is enough; the file need not exist.
             {"file://" + hostName() + missing, true},
             {"file://127.0.0.1" + missing, true},
             {"file://remote-host.invalid" + existing, false},
             {"file://192.0.2.7" + existing, false},
             {"https://example.com/", false},
         }) {
        auto url = TTURL::URLWithString(c.url);
        ASSERT_NE(url, nullptr) << c.url;
        EXPECT_EQ(answer(url), c.valid) << c.url;
    }
}

TEST(TTTerminalURLValidation, DisplayNameAfterTheAnswer) {
    halvex::test::TemporaryDirectory directory;
    auto url = TTURL::fileURLWithPath((directory.path() / "Report").string(), true);
    // Asked before any answer is there, the name is still usable: it equals the last path
    // component, although nothing exists at that path.
    EXPECT_EQ(TTTerminalURLValidation::validatedLocalHostFileURLLocalizedName(url), "Report");
    EXPECT_FALSE(answer(url));  // not there yet
    auto present = TTURL::fileURLWithPath(directory.path().string(), true);
    ASSERT_TRUE(answer(present));
    EXPECT_EQ(TTTerminalURLValidation::validatedLocalHostFileURLLocalizedName(present),
              directory.path().filename().string());
    EXPECT_EQ(present->valueForKey("validatedLocalHostFileURLLocalizedName").stringValue(),
              directory.path().filename().string());
}

TEST(TTTerminalURLValidation, TheCheckDoesNotKeepTheURLAlive) {
    auto url = TTURL::fileURLWithPath("/", true);
    std::weak_ptr<TTURL> weak = url;
    TTTerminalURLValidation::isValidLocalHostFileURL(url);
    // Drops the sole strong reference held here while the check may still be running. A check that
    // held a strong reference of its own would keep the weak pointer from expiring.
    url.reset();
    EXPECT_TRUE(weak.expired());
    // The answer for a URL that is gone is dropped on the main queue.
    runUntil([] { return false; }, std::chrono::milliseconds(100));
}
