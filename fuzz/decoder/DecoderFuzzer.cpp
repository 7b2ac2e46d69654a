// Feeds arbitrary output, through the byte-stream decoder and in arbitrary chunks, to the
// emulator on a small logical screen, and checks afterwards that the emulator and the screen
// are consistent: the cursor and the region on the screen, every row well-formed and, on the
// main screen, within the width, the scrollback's own bookkeeping. The same bytes in one chunk must give the
// same screen.

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "Vizadera/engine/TTActiveTextStorage.h"
#include "Vizadera/engine/TTAttributedString.h"
#include "Vizadera/engine/TTBuffer.h"
#include "Vizadera/engine/TTEncodingConverter.h"
#include "Vizadera/engine/TTLogicalScreen.h"
#include "Vizadera/engine/TTLogicalScreenEmulatorScreen.h"
#include "Vizadera/engine/TTScrollbackRewrapJob.h"
#include "Vizadera/engine/TTStandInTabController.h"
#include "Vizadera/engine/TTVT100Emulator.h"
#include "Vizadera/profiles/TTBuiltinProfile.h"

namespace {

void check(bool condition, const char* what = "") {
    if (condition) return;
    if (std::getenv("DECODER_FUZZ_VERBOSE")) std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

struct Session {
    Session(uint64_t rows, uint64_t columns)
        : profile(TTBuiltinProfile::sharedBuiltinProfile()),
          screen(TTLogicalScreen::create(profile, columns, rows)),
          emulatorScreen(std::make_shared<TTLogicalScreenEmulatorScreen>(screen)),
          converter(profile),
          emulator(&controller, emulatorScreen, profile) {
        controller.setCellSize({100, 100});  // pixel resizes stay small
    }

    void feed(std::span<const uint8_t> bytes) {
        std::vector<uint8_t> copy(bytes.begin(), bytes.end());
        std::vector<uint8_t> text = converter.decodeData(copy);
        emulator.decodeData(std::span<uint8_t>(text));
        std::string failure;
        check(emulator.checkInvariants(&failure), failure.c_str());
    }

    std::string lineText(uint64_t line) {
        TTBufferPtr chars(TTBufferCreate(1));
        screen->getLineCollapsingTabs(line, chars.get());
        return std::string(reinterpret_cast<const char*>(chars->bytes), chars->count);
    }

    // The rows and the cursor, for comparing two sessions.
    std::string snapshot() {
        std::string s =
            std::to_string(screen->cursorLine()) + "," + std::to_string(screen->cursorColumn()) + "\n";
        for (uint64_t row = 0; row < screen->rowCount(); ++row)
            s += lineText(screen->scrollbackLineCount() + row) + "|";
        return s;
    }

    void checkScreen() {
        const uint64_t rows = screen->rowCount();
        const uint64_t columns = screen->columnCount();
        check(rows >= 1 && columns >= 1, "screen size");
        check(screen->cursorLine() < rows && screen->cursorColumn() < columns, "cursor on the screen");
        screen->scrollbackStorage()->checkInvariants();
        for (uint64_t row = 0; row < rows; ++row) {
            // Alternate rows keep their text unwrapped through a resize; only main rows reflow,
            // and the reflow keeps a tab run whole, on a row of its own when it is wider than
            // the row.
            const std::string text = lineText(screen->scrollbackLineCount() + row);
            const bool fits = screen->isAlternateScreenActive() || screen->logicalWidthForRow(row) <= columns ||
                              text == "\t" || text == "\t\n";
            if (!fits && std::getenv("DECODER_FUZZ_VERBOSE")) {
                std::fprintf(stderr, "row %llu of %llu columns is %llu wide: %s\n", static_cast<unsigned long long>(row),
                             static_cast<unsigned long long>(columns),
                             static_cast<unsigned long long>(screen->logicalWidthForRow(row)),
                             lineText(screen->scrollbackLineCount() + row).c_str());
            }
            check(fits, "row within the width");
            screen->activeStorage()->attributedStringForLine(row)->validate();  // throws when not
            const std::vector<uint8_t> bytes(text.begin(), text.end());
            check(TTEncodingConverter::validateUTF8Data(bytes, nullptr) == bytes, "row is UTF-8");
        }
    }

    TTStandInTabController controller;
    std::shared_ptr<TTObject> profile;
    std::shared_ptr<TTLogicalScreen> screen;
    std::shared_ptr<TTLogicalScreenEmulatorScreen> emulatorScreen;
    TTEncodingConverter converter;
    TTVT100Emulator emulator;
};

// A column change in the input starts a scrollback reflow on its own thread, which hands the job
// back to the main loop. Every such thread is joined before the input ends, so that the check for
// leaks that follows an input never sees one still ending.
void settleReflows() {
    while (TTScrollbackRewrapJob::threadsInFlight() > 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

void run(const uint8_t* data, size_t size) {
    const uint64_t rows = 1 + data[0] % 8;
    const uint64_t columns = 20 + data[1] % 20;
    std::minstd_rand chunks(data[2]);
    const std::span<const uint8_t> input(data + 3, size - 3);

    Session split(rows, columns);
    for (size_t at = 0; at < input.size();) {
        const size_t n = std::min<size_t>(input.size() - at, 1 + chunks() % 16);
        split.feed(input.subspan(at, n));
        at += n;
    }
    split.checkScreen();

    Session whole(rows, columns);
    whole.feed(input);
    whole.checkScreen();
    const std::string a = split.snapshot();
    const std::string b = whole.snapshot();
    if (a != b && std::getenv("DECODER_FUZZ_VERBOSE"))
        std::fprintf(stderr, "in chunks:\n%s\nwhole:\n%s\n", a.c_str(), b.c_str());
    check(a == b, "the same screen in chunks and whole");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The reflow's hand-over to the main thread needs the main loop; it lives for the process.
    new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    run(data, size);
    settleReflows();
    return 0;
}
