// The background reflow of the scrollback, alone and behind a resizing screen. These tests also
// run under ThreadSanitizer (`make tsan`).

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Vizadera/engine/TTLogicalScreen.h"
#include "Vizadera/engine/TTScrollbackRewrapJob.h"
#include "Vizadera/engine/TTScrollbackTextStorage.h"
#include "Vizadera/profiles/TTProfile.h"
#include "host/foundation/TTMainQueue.h"
#include "host/foundation/TTNotificationCenter.h"
#include "tests/Vizadera/engine/ScreenDriver.h"
#include "tests/Vizadera/engine/TestScreen.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr const char* kDidRewrap = "TTLogicalScreenDidRewrap";

// A piece of a logical line with its attributes.
struct Segment {
    std::string text;
    TTVT100Attributes attributes;
};
using Segments = std::vector<Segment>;

// Logical lines of mixed text: ASCII, wide and ambiguous characters, combining marks, tab runs,
// colours, empty lines, and now and then one longer than a block.
std::vector<Segments> makeLines(uint64_t count, uint64_t seed) {
    std::mt19937_64 random(seed);
    const char* pieces[] = {"a", "b", "c", " ", "x", "\xE4\xB8\x80", "\xC2\xB1", "e\xCC\x81", "\xE2\x94\x80"};
    std::vector<Segments> lines;
    for (uint64_t i = 0; i < count; ++i) {
        Segments line;
        uint64_t cells = random() % 40 == 0 ? 0 : random() % 260;
        if (random() % 1500 == 0) cells = 70000;
        line.push_back({std::to_string(i) + ":", {}});
        for (uint64_t c = 0; c < cells; ++c) {
            uint64_t choice = random() % 100;
            if (choice < 2) {
                TTVT100Attributes tab;
                tab.tab = 1;
                line.push_back({std::string(1 + random() % 8, ' '), tab});
                line.push_back({"", {}});
            } else if (choice < 5) {
                TTVT100Attributes colour;
                colour.ansiForegroundColor = 1 + random() % 7;
                line.push_back({"", colour});
            } else {
                line.back().text += pieces[random() % std::size(pieces)];
            }
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// A scrollback with a stand-in screen; rows are read back as text plus their runs.
struct History {
    TestScreen screen;
    std::unique_ptr<TTScrollbackTextStorage> storage;

    explicit History(uint64_t columns, bool ambiguousWide = false) : screen(columns) {
        screen.ambiguousWide = ambiguousWide;
        storage = TTScrollbackTextStorage::create(&screen);
        screen.scrollback = storage.get();
    }
    void append(const std::string& text, const TTVT100Attributes& attributes, bool begin) {
        storage->appendUTF8Characters(reinterpret_cast<const uint8_t*>(text.data()), text.size(), attributes, begin);
    }
    // Each logical line as one row (the last one without LF if so asked), then every row broken
    // at `columns` on this thread.
    void fill(const std::vector<Segments>& lines, uint64_t columns, bool lastEndsLine = true) {
        for (size_t i = 0; i < lines.size(); ++i) {
            bool begin = true;
            for (const Segment& segment : lines[i]) {
                if (segment.text.empty()) continue;
                append(segment.text, segment.attributes, begin);
                begin = false;
            }
            if (lastEndsLine || i + 1 < lines.size()) append("\n", {}, begin);
        }
        storage->wrapLinesFromEnd(UINT64_MAX, columns);
    }
    std::string line(uint64_t n) const {
        TTBufferPtr chars(TTBufferCreate(1));
        TTBufferPtr runs(TTBufferCreate(sizeof(TTAttributeRun)));
        storage->getLine(n, chars.get(), runs.get());
        std::string result(reinterpret_cast<const char*>(chars->bytes), chars->count);
        result += " |";
        const auto* run = TTBufferElements<TTAttributeRun>(runs.get());
        for (uint64_t i = 0; i < runs->count; ++i)
            result += " " + std::to_string(run[i].length) + TTVT100AttributesDescription(run[i].attributes);
        return result;
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> all;
        for (uint64_t n = 0; n < storage->lineCount(); ++n) all.push_back(line(n));
        return all;
    }
    std::vector<uint64_t> marks() const {
        std::vector<uint64_t> all;
        for (uint64_t n = 0; n < storage->lineCount(); ++n) all.push_back(storage->markForLine(n));
        return all;
    }
    // Bookmarks every 7th logical line and prompt-marks every 11th, on its first row.
    void markLogicalLines() {
        uint64_t logical = 0;
        bool starts = true;
        for (uint64_t n = 0; n < storage->lineCount(); ++n) {
            if (starts) {
                if (logical % 7 == 0) storage->setMark(2, n);
                else if (logical % 11 == 0) storage->setMark(1, n);
                ++logical;
            }
            std::string text = line(n);
            starts = text.find("\n |") != std::string::npos;
        }
    }
};

// Counts the reflow notices of one sender (null: every sender).
struct RewrapCounter {
    explicit RewrapCounter(const TTObject* sender = nullptr)
        : token(TTNotificationCenter::defaultCenter().addObserver(kDidRewrap, sender,
                                                                  [this](const TTNotification&) { ++count; })) {}
    int count = 0;
    TTNotificationObserver token;
};

// The logical lines of `count` stored rows read by `get`, with their tab runs (the only attribute
// reflow looks at); lastEndsLine tells whether the last one has its LF.
std::vector<Segments> logicalLines(const std::function<void(uint64_t, TTBuffer*, TTBuffer*)>& get, uint64_t count,
                                   bool& lastEndsLine) {
    std::vector<Segments> lines(1);
    TTBufferPtr chars(TTBufferCreate(1));
    TTBufferPtr runs(TTBufferCreate(sizeof(TTAttributeRun)));
    for (uint64_t n = 0; n < count; ++n) {
        chars->count = runs->count = 0;
        get(n, chars.get(), runs.get());
        const auto* run = TTBufferElements<TTAttributeRun>(runs.get());
        uint64_t offset = 0;
        for (uint64_t r = 0; r < runs->count; ++r) {
            std::string text(reinterpret_cast<const char*>(chars->bytes) + offset, run[r].length);
            offset += run[r].length;
            TTVT100Attributes kept;
            kept.tab = run[r].attributes.tab;
            for (size_t start = 0;;) {
                size_t end = text.find('\n', start);
                lines.back().push_back({text.substr(start, end - start), kept});
                lines.back().push_back({"", {}});  // keeps tab runs apart
                if (end == std::string::npos) break;
                lines.emplace_back();
                start = end + 1;
            }
        }
    }
    lastEndsLine = std::all_of(lines.back().begin(), lines.back().end(),
                               [](const Segment& segment) { return segment.text.empty(); });
    if (lastEndsLine) lines.pop_back();
    return lines;
}

// Lines without their runs.
std::vector<std::string> textsOf(const std::vector<std::string>& lines) {
    std::vector<std::string> texts;
    for (const std::string& line : lines) texts.push_back(line.substr(0, line.rfind(" |")));
    return texts;
}

// Lets queued main-thread work (late arrivals of abandoned reflows) run.
void drainMainQueue() {
    halvex::test::runUntil([] { return false; }, std::chrono::milliseconds(50));
}

struct Case {
    const char* name;
    uint64_t from;
    uint64_t to;
    bool ambiguousWide;
};

}  // namespace

// The background result is the main-thread reflow of the whole history, rows, runs and marks;
// until it is applied readers see the old rows.
TEST(TTScrollbackRewrap, MatchesTheMainThreadReflow) {
    const std::vector<Segments> text = makeLines(4000, 1);
    for (const Case& c : {Case{"narrower", 80, 40, false}, Case{"wider", 80, 133, false},
                          Case{"much narrower", 80, 23, false}, Case{"ambiguous wide", 80, 57, true}}) {
        SCOPED_TRACE(c.name);
        History history(c.from, c.ambiguousWide);
        history.fill(text, c.from);
        history.markLogicalLines();
        ASSERT_GE(history.storage->bufferCount(), 5u);
        const std::vector<std::string> before = history.lines();

        RewrapCounter notices;
        history.storage->setColumnCount(c.to);
        EXPECT_TRUE(history.storage->isRewrapping());
        EXPECT_EQ(history.storage->columnCount(), c.to);
        EXPECT_EQ(history.lines(), before);
        ASSERT_TRUE(halvex::test::runUntil([&] { return notices.count > 0; }));
        EXPECT_FALSE(history.storage->isRewrapping());
        history.storage->checkInvariants();

        History expected(c.from, c.ambiguousWide);
        expected.fill(text, c.to);
        expected.markLogicalLines();
        ASSERT_EQ(history.storage->lineCount(), expected.storage->lineCount());
        EXPECT_EQ(history.lines(), expected.lines());
        EXPECT_EQ(history.marks(), expected.marks());
        drainMainQueue();
        EXPECT_EQ(notices.count, 1);
    }
}

// Only the latest of several quick reflows is applied, and announced once.
TEST(TTScrollbackRewrap, ANewerReflowSupersedesTheOneInFlight) {
    const std::vector<Segments> text = makeLines(3000, 2);
    History history(80);
    history.fill(text, 80);
    RewrapCounter notices;
    for (uint64_t columns : {40, 120, 31, 57}) history.storage->setColumnCount(columns);
    ASSERT_TRUE(halvex::test::runUntil([&] { return notices.count > 0; }));
    drainMainQueue();
    EXPECT_EQ(notices.count, 1);

    History expected(80);
    expected.fill(text, 57);
    EXPECT_EQ(history.lines(), expected.lines());
}

// What the main thread does meanwhile: rows appended into new blocks, lines cut from the end
// (into blocks the job holds) and rows of the old width put back, front truncation refused. On
// arrival the unmatched blocks are reflowed, so every row is at the new width.
TEST(TTScrollbackRewrap, ChangesMadeWhileInFlightAreReflowedOnArrival) {
    History history(80);
    history.fill(makeLines(3000, 3), 80);
    RewrapCounter notices;
    history.storage->setColumnCount(40);

    const uint64_t count = history.storage->lineCount();
    history.storage->truncateFromBeginningToExactLineLength(10);
    history.storage->truncateToCharacterLength(1000);
    EXPECT_EQ(history.storage->lineCount(), count);

    for (int i = 0; i < 2500; ++i) history.append("row " + std::to_string(i) + std::string(30, '.') + "\n", {}, true);
    const uint64_t cut = count - 700;  // inside the blocks handed to the job
    std::vector<std::string> rows = history.lines();
    rows.resize(cut);
    history.storage->truncateToExactLineLength(cut);
    for (int i = 0; i < 1500; ++i) {
        std::string row = std::string(80, 'a' + i % 26);  // old-width rows, half of them soft-wrapped
        history.append(row + (i % 2 ? "\n" : ""), {}, true);
        rows.push_back(row + (i % 2 ? "\n" : "") + " | " + std::to_string(row.size() + i % 2) + "{}");
    }
    ASSERT_TRUE(halvex::test::runUntil([&] { return notices.count > 0; }));
    history.storage->checkInvariants();

    // The same text broken at 40 on this thread.
    bool lastEndsLine = true;
    History expected(80);
    expected.fill(logicalLines([&](uint64_t n, TTBuffer* c, TTBuffer* r) { history.storage->getLine(n, c, r); },
                               history.storage->lineCount(), lastEndsLine),
                  40, lastEndsLine);
    const std::vector<std::string> got = textsOf(history.lines()), reference = textsOf(expected.lines());
    for (size_t n = 0; n < std::min(got.size(), reference.size()); ++n) ASSERT_EQ(got[n], reference[n]) << "line " << n;
    ASSERT_EQ(got.size(), reference.size());
    // And it is the text there was: what was kept, then the rows put back.
    std::string all, want;
    for (const std::string& t : textsOf(history.lines())) all += t;
    for (const std::string& row : rows) want += row.substr(0, row.rfind(" |"));
    EXPECT_EQ(all, want);
    // Front truncation works again once the result is in.
    history.storage->truncateFromBeginningToExactLineLength(10);
    EXPECT_EQ(history.storage->lineCount(), 10u);
}

// A mark stays on the first row of its text; a line size covers every row of its text; where
// rows join, the first row's mark and size win.
TEST(TTScrollbackRewrap, MarksAndLineSizesFollowTheirText) {
    History history(80);
    history.append(std::string(80, 'a'), {}, true);  // line 0: soft-wrapped, bookmark, double width
    history.append(std::string(20, 'a') + "\n", {}, true);
    history.append("$ ls\n", {}, true);                // line 2: prompt
    history.append(std::string(80, 'b'), {}, true);  // line 3 (bookmark), continued by line 4 (prompt)
    history.append("b\n", {}, true);
    history.storage->setMark(2, 0);
    history.storage->setSize(3, 0);
    history.storage->setMark(1, 2);
    history.storage->setSize(1, 3);
    history.storage->setMark(2, 3);
    history.storage->setMark(1, 4);
    // Enough after them for the marked rows to be in a block of the background job.
    for (int i = 0; i < 2000; ++i) history.append(std::string(99, 'f') + "\n", {}, true);
    const uint64_t last = history.storage->lineCount() - 1;
    history.storage->setMark(2, last);
    ASSERT_GE(history.storage->bufferCount(), 2u);

    RewrapCounter notices;
    history.storage->setColumnCount(40);
    ASSERT_TRUE(halvex::test::runUntil([&] { return notices.count == 1; }));
    // 80 + 20 a's: rows 0-2; the prompt: row 3; 81 b's: rows 4-6.
    const std::vector<uint64_t> marks = history.marks();
    EXPECT_EQ(std::vector<uint64_t>(marks.begin(), marks.begin() + 8), (std::vector<uint64_t>{2, 0, 0, 1, 2, 0, 1, 0}));
    for (auto [line, size] : {std::pair<uint64_t, uint64_t>{0, 3}, {1, 3}, {2, 0}, {3, 0}, {4, 1}, {5, 1}, {6, 0}})
        EXPECT_EQ(history.storage->sizeForLine(line), size) << "line " << line;
    // The last line, 99 f's and LF, is three rows now; the first has the mark.
    EXPECT_EQ(history.storage->markForLine(history.storage->lineCount() - 3), 2u);
    EXPECT_EQ(history.storage->markForLine(history.storage->lineCount() - 4), 0u);
    EXPECT_EQ(history.storage->markForLine(history.storage->lineCount() - 1), 0u);

    history.storage->setColumnCount(120);  // rows 4-6 (one line) join: its first row's mark and size hold
    ASSERT_TRUE(halvex::test::runUntil([&] { return notices.count == 2; }));
    EXPECT_EQ(history.storage->markForLine(0), 2u);
    EXPECT_EQ(history.storage->sizeForLine(0), 3u);
    EXPECT_EQ(history.storage->markForLine(1), 1u);
    EXPECT_EQ(history.storage->markForLine(2), 2u);
    EXPECT_EQ(history.storage->sizeForLine(2), 1u);
    EXPECT_EQ(history.line(2).substr(0, 82), std::string(81, 'b') + "\n");
}

// A cancelled job stops after the block it is on and still comes back to the main thread, where
// an abandoned one applies nothing.
TEST(TTScrollbackRewrap, ACancelledJobStopsAfterItsBlock) {
    History history(80);
    history.fill(makeLines(20000, 7), 80);
    ASSERT_GE(history.storage->bufferCount(), 20u);
    auto makeJob = [&] {
        std::vector<TTScrollbackRewrapJob::Record> records(history.storage->bufferCount() - 1);
        for (uint64_t i = 0; i < records.size(); ++i) records[i].block = history.storage->retainedBufferAtIndex(i);
        return std::make_shared<TTScrollbackRewrapJob>(std::move(records), 40, TTAmbiguousWidth::Narrow);
    };
    auto cancelled = makeJob();
    bool arrived = false, onMain = false;
    TTScrollbackRewrapJob::start(cancelled, [&](TTScrollbackRewrapJob&) {
        arrived = true;
        onMain = TTMainQueue::isMainThread();
    });
    cancelled->cancel();
    ASSERT_TRUE(halvex::test::runUntil([&] { return arrived; }));
    EXPECT_TRUE(onMain);
    EXPECT_LT(cancelled->completedCount(), history.storage->bufferCount() - 1);

    auto abandoned = makeJob();
    bool applied = false;
    TTScrollbackRewrapJob::start(abandoned, [&](TTScrollbackRewrapJob&) { applied = true; });
    abandoned->abandon();
    std::weak_ptr<TTScrollbackRewrapJob> gone = abandoned;
    abandoned.reset();
    ASSERT_TRUE(halvex::test::runUntil([&] { return gone.expired(); }));  // released on arrival
    EXPECT_FALSE(applied);
}

// The last lines reflowed at once go on from the column where the block before them ends, so
// reflowing rows already at a width changes nothing (a row-only resize does this).
TEST(TTScrollbackRewrap, TheLastLinesGoOnFromTheBlockBefore) {
    History history(80);
    std::vector<Segments> lines{{{std::string(TTMultiLineBuffer::kCapacity + 1000, 'x'), {}}}};
    for (int i = 0; i < 5; ++i) lines.push_back({{"line " + std::to_string(i), {}}});
    history.fill(lines, 80);
    ASSERT_EQ(history.storage->bufferCount(), 2u);
    ASSERT_TRUE(history.storage->bufferAtIndex(0)->isTextWrapped());
    const std::vector<std::string> before = history.lines();
    history.storage->wrapLinesFromEnd(3, 80);  // the last block alone
    EXPECT_EQ(history.lines(), before);
}

// The storage may go (and its blocks be emptied) while its job still reads them.
TEST(TTScrollbackRewrap, TheStorageCanGoOrBeClearedWhileAJobRuns) {
    const std::vector<Segments> text = makeLines(6000, 4);
    RewrapCounter notices;
    {
        History history(80);
        history.fill(text, 80);
        history.storage->setColumnCount(40);
    }
    History cleared(80);
    cleared.fill(text, 80);
    cleared.storage->setColumnCount(40);
    cleared.storage->truncateToLineLength(0);  // abandons the job: nothing of the old text is left
    EXPECT_FALSE(cleared.storage->isRewrapping());
    cleared.append("fresh\n", {}, true);
    drainMainQueue();
    EXPECT_EQ(notices.count, 0);
    EXPECT_EQ(cleared.line(0), "fresh\n | 6{}");
    cleared.storage->checkInvariants();
}

// --- Behind the screen ------------------------------------------------------------------------

namespace {

std::shared_ptr<TTLogicalScreen> screenWithHistory(uint64_t lines, uint64_t seed) {
    auto screen = TTLogicalScreen::create(TTProfile::create(), 80, 24);
    screen->setScrollRange(TTMakeRange(0, 24));
    const std::vector<Segments> text = makeLines(lines, seed);
    TTScrollbackTextStorage* scrollback = screen->scrollbackStorage();
    for (const Segments& line : text) {
        bool begin = true;
        for (const Segment& segment : line) {
            if (segment.text.empty()) continue;
            scrollback->appendUTF8Characters(reinterpret_cast<const uint8_t*>(segment.text.data()),
                                             segment.text.size(), segment.attributes, begin);
            begin = false;
        }
        scrollback->appendUTF8Characters(reinterpret_cast<const uint8_t*>("\n"), 1, {}, begin);
    }
    scrollback->wrapLinesFromEnd(UINT64_MAX, 80);
    for (int i = 0; i < 30; ++i) screen_driver::type(*screen, "output " + std::to_string(i) + "\n");
    screen_driver::type(*screen, "$ ");
    return screen;
}

// Every scrollback line is the text broken at the screen's width (and widths rule).
void expectHistoryAtWidth(const TTLogicalScreen& screen) {
    bool lastEndsLine = true;
    std::vector<Segments> lines = logicalLines(
        [&](uint64_t n, TTBuffer* c, TTBuffer* r) { screen.getLine(n, c, r); }, screen.scrollbackLineCount(),
        lastEndsLine);
    History expected(80, screen.isEastAsianAmbiguousWide());
    expected.fill(lines, screen.columnCount(), lastEndsLine);
    ASSERT_EQ(screen.scrollbackLineCount(), expected.storage->lineCount());
    for (uint64_t n = 0; n < screen.scrollbackLineCount(); ++n) {
        std::string want = expected.line(n);
        ASSERT_EQ(screen_driver::line(screen, n), want.substr(0, want.rfind(" |"))) << "line " << n;
    }
}

}  // namespace

// A width change returns with the rows shown already reflowed and the cursor on its character;
// the history follows in the background, announced once with the screen as object.
TEST(TTScrollbackRewrap, AScreenResizeReflowsTheHistoryInTheBackground) {
    auto screen = screenWithHistory(5000, 5);
    const std::string textBefore = screen_driver::text(*screen);
    RewrapCounter notices(screen.get());
    screen->setColumnCount(40);
    EXPECT_TRUE(screen->scrollbackStorage()->isRewrapping());
    EXPECT_EQ(screen_driver::row(*screen, 23), "$ \n");
    EXPECT_EQ(screen_driver::row(*screen, 22), "output 29\n");
    EXPECT_EQ(screen->cursorPosition(), TTMakeDisplayPosition(23, 2));
    ASSERT_TRUE(halvex::test::runUntil([&] { return notices.count > 0; }));
    expectHistoryAtWidth(*screen);
    EXPECT_EQ(screen_driver::text(*screen), textBefore);  // reflow moves only where rows break
    EXPECT_EQ(screen->cursorPosition(), TTMakeDisplayPosition(23, 2));

    // The ambiguous-width switch reflows with the new rule.
    screen->setIsEastAsianAmbiguousWide(true);
    ASSERT_TRUE(halvex::test::runUntil([&] { return notices.count > 1; }));
    expectHistoryAtWidth(*screen);
    drainMainQueue();
    EXPECT_EQ(notices.count, 2);
}

// A storm of resizes (rows too) while reflows are in flight: one notice, for the last, and the
// whole history at the final width. A row-only resize cuts the scrollback's end while a job runs;
// the job must still be applied, not lost.
TEST(TTScrollbackRewrap, AStormOfResizesEndsInOneAppliedReflow) {
    auto screen = screenWithHistory(5000, 6);
    RewrapCounter notices(screen.get());
    for (int i = 0; i < 30; ++i) {
        screen->setRowCount(20 + i % 7, 40 + (i * 37) % 100);
        if (i % 10 == 0) screen_driver::type(*screen, "typed meanwhile " + std::to_string(i) + "\n");
    }
    screen->setColumnCount(60);
    screen->setRowCount(30);
    ASSERT_TRUE(halvex::test::runUntil([&] { return notices.count > 0; }));
    drainMainQueue();
    EXPECT_EQ(notices.count, 1);
    expectHistoryAtWidth(*screen);
}

// Clearing the history while a reflow is in flight clears it: the rest of the reflow is done at
// once and the clear takes effect, also when the cursor's line begins in the history (its head is
// kept there), and no late result brings the old lines back.
TEST(TTScrollbackRewrap, ClearingTheHistoryDuringAReflowTakesEffect) {
    for (bool longCursorLine : {false, true}) {
        auto screen = screenWithHistory(5000, 7);
        // 40 rows of 80 columns in one line: at 40 columns its head lies far back in the history.
        if (longCursorLine) screen_driver::type(*screen, std::string(3200, 'x'));
        screen->setColumnCount(40);
        ASSERT_TRUE(screen->scrollbackStorage()->isRewrapping());
        screen->clearScrollback();
        EXPECT_FALSE(screen->scrollbackStorage()->isRewrapping());
        const uint64_t kept = longCursorLine ? 3202 / 40 + 1 - 24 : 0;
        EXPECT_EQ(screen->scrollbackLineCount(), kept) << longCursorLine;
        drainMainQueue();
        EXPECT_EQ(screen->scrollbackLineCount(), kept) << longCursorLine;
    }
}

// The reflow of the history also reflows the main rows parked behind the alternate screen. Once it
// has arrived, leaving still gives what a resize of the main screen gives: the empty rows below
// the cursor make room, and clearing the history takes none of the main rows.
TEST(TTScrollbackRewrap, LeavingTheAlternateScreenAfterItsReflowIsAsAResizeOfTheMainScreen) {
    for (bool cleared : {false, true}) {
        SCOPED_TRACE(cleared ? "history cleared" : "history kept");
        std::shared_ptr<TTLogicalScreen> resized, parked;
        for (auto* screen : {&resized, &parked}) {
            *screen = TTLogicalScreen::create(TTProfile::create(), 40, 4);
            (*screen)->setScrollRange(TTMakeRange(0, 4));
            screen_driver::type(**screen, std::string(30, 'x') + "\n$ ");
        }
        resized->setColumnCount(20);
        parked->activateAlternateScreen(true, false);
        RewrapCounter notices(parked.get());
        parked->setColumnCount(20);
        ASSERT_TRUE(halvex::test::runUntil([&] { return notices.count > 0; }));
        if (cleared) {
            for (auto* screen : {resized.get(), parked.get()}) screen->clearScrollbackStorage();
        }
        parked->activateAlternateScreen(false, false);
        EXPECT_EQ(screen_driver::row(*parked, 0), std::string(20, 'x'));
        EXPECT_EQ(screen_driver::text(*parked), screen_driver::text(*resized));
        EXPECT_EQ(parked->scrollbackLineCount(), resized->scrollbackLineCount());
        EXPECT_EQ(parked->cursorPosition(), resized->cursorPosition());
    }
}
