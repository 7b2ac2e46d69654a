/*
 * Checks a table of raw wait statuses and exit actions against the text shown for an ended
 * process, where an empty optional means no text.
 */
#include "Vizadera/engine/TTExitStatusMessage.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

TEST(TTExitStatusMessage, MessagesByStatusAndExitAction) {
    struct Case {
        int status;
        int exitAction;
        std::optional<std::string> expected;
    };
    // The exit code is the high byte, so 0xFF00 gives 255; otherwise the low seven bits name the
    // signal.
    const std::vector<Case> cases = {
        {0, 0, std::nullopt},
        {0, 1, std::nullopt},
        {0, 2, "[Process completed]"},
        {0x0100, 1, "[Process exited - exit code 1]"},
        {0xFF00, 2, "[Process exited - exit code 255]"},
        {9, 1, "[Process was terminated by signal 9]"},
        {9 | 0x80, 0, "[Process was terminated by signal 9 (core dumped)]"},
        {0x137F, 2, std::nullopt},  // stopped by signal 19
        {0xFFFF, 2, std::nullopt},  // continued
    };
    for (const auto& c : cases) EXPECT_EQ(TTExitStatusMessage(c.status, c.exitAction), c.expected) << c.status;
}
