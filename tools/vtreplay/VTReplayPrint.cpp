/*
 * Prints a logical screen as plain text to standard output, then the cursor and the reply bytes.
 * Scrollback and visible rows share one line numbering, so both go through the same helper, which
 * fetches a line and trims it.
 */
#include "tools/vtreplay/VTReplayPrint.h"

#include <cstdio>
#include <string>

#include "Vizadera/engine/TTBuffer.h"
#include "Vizadera/engine/TTLogicalScreen.h"

namespace {

std::string lineText(TTLogicalScreen& screen, uint64_t line) {
    TTBufferPtr chars(TTBufferCreate(1));
    screen.getLineCollapsingTabs(line, chars.get());
    // Built from the count, as the buffer's bytes are not taken to end in a zero.
    std::string text(reinterpret_cast<const char*>(chars->bytes), chars->count);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace

void VTReplayPrintScreen(TTLogicalScreen& screen, bool scrollback, std::span<const uint8_t> replies) {
    const uint64_t scrollbackLines = screen.scrollbackLineCount();
    if (scrollback) {
        for (uint64_t line = 0; line < scrollbackLines; ++line)
            std::printf("%s\n", lineText(screen, line).c_str());
        std::printf("--\n");
    }
    for (uint64_t row = 0; row < screen.rowCount(); ++row)
        std::printf("%s\n", lineText(screen, scrollbackLines + row).c_str());
    std::printf("cursor %llu %llu\n", static_cast<unsigned long long>(screen.cursorLine()),
                static_cast<unsigned long long>(screen.cursorColumn()));
    std::printf("replies ");
    for (uint8_t byte : replies) std::printf("%02x", byte);
    std::printf("\n");
}
