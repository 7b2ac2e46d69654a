#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "TestScreen.h"
#include "Vizadera/engine/TTAttributedString.h"
#include "host/foundation/TTCriticalAssertion.h"
#include "host/foundation/TTLog.h"

namespace {

const char* kHan = "\xE4\xB8\x80";  // U+4E00, 2 columns
const char* kAcute = "\xCC\x81";    // U+0301, 0 columns
const char* kSection = "\xC2\xA7";  // U+00A7, ambiguous

TTVT100Attributes fore(uint64_t color) {
    TTVT100Attributes a;
    a.ansiForegroundColor = color;
    return a;
}

TTVT100Attributes tabAttributes() {
    TTVT100Attributes a;
    a.tab = 1;
    return a;
}

struct Row {
    TestScreen screen;
    TTAttributedString row{&screen};

    void insert(const std::string& text, uint64_t width, uint64_t column, TTVT100Attributes a = {},
                bool plainText = false) {
        row.insertUTF8Characters(reinterpret_cast<const uint8_t*>(text.data()), text.size(), width, a, column,
                                 plainText);
        row.validate();
    }
    void overwrite(const std::string& text, uint64_t width, uint64_t column, TTVT100Attributes a = {},
                   bool plainText = false) {
        row.overwriteUTF8Characters(reinterpret_cast<const uint8_t*>(text.data()), text.size(), width, a,
                                    column, plainText);
        row.validate();
    }
    // Printable ASCII as one run, the way the decoder hands over a word.
    void overwriteRun(const std::string& text, uint64_t column, TTVT100Attributes a = {}) {
        const TTAttributeRun run{text.size(), a};
        row.overwritePrintableASCIIRuns(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &run, 1,
                                        column);
        row.validate();
    }
    // Printable ASCII runs in one call, the way the decoder hands over a line of coloured words.
    void overwriteRuns(const std::vector<std::pair<std::string, TTVT100Attributes>>& pieces,
                       uint64_t column) {
        std::string text;
        std::vector<TTAttributeRun> runs;
        for (const auto& [piece, a] : pieces) {
            text += piece;
            runs.push_back({piece.size(), a});
        }
        row.overwritePrintableASCIIRuns(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                        runs.data(), runs.size(), column);
        row.validate();
    }
    void erase(uint64_t column, uint64_t count) {
        row.deleteCharactersInColumnRange({column, count});
        row.validate();
    }
    std::string text() const {
        return std::string(reinterpret_cast<const char*>(row.chars()->bytes), row.chars()->count);
    }
    // "length{attributes}" per run, joined by spaces.
    std::string runs() const {
        std::string result;
        const auto* run = TTBufferElements<TTAttributeRun>(row.runs());
        for (uint64_t i = 0; i < row.runs()->count; ++i) {
            if (!result.empty()) result += " ";
            result += std::to_string(run[i].length) + TTVT100AttributesDescription(run[i].attributes);
        }
        return result;
    }
};

}  // namespace

TEST(TTAttributedString, InsertBeyondTheTextFillsWithEraseColour) {
    Row r;
    r.row.setAnsiBackgroundColor(3);
    r.insert("x", 1, 5);
    EXPECT_EQ(r.text(), "     x");
    EXPECT_EQ(r.runs(), "5{back 3} 1{}");
    EXPECT_EQ(r.row.width(), 6u);

    // Overwriting past the end of a shorter row fills the same way; equal attributes merge.
    r.overwrite("y", 1, 8, TTVT100EraseAttributes(3));
    EXPECT_EQ(r.text(), "     x  y");
    EXPECT_EQ(r.runs(), "5{back 3} 1{} 3{back 3}");
}

TEST(TTAttributedString, InsertSplitsAndMergesRuns) {
    Row r;
    r.insert("abcd", 4, 0, fore(1));
    r.insert("X", 1, 2, fore(2));
    EXPECT_EQ(r.text(), "abXcd");
    EXPECT_EQ(r.runs(), "2{fore 1} 1{fore 2} 2{fore 1}");
    r.insert("Y", 1, 0, fore(3));  // at a run start: a run before it
    r.insert("Z", 1, 6, fore(1));  // at the end: merges into the last run
    EXPECT_EQ(r.text(), "YabXcdZ");
    EXPECT_EQ(r.runs(), "1{fore 3} 2{fore 1} 1{fore 2} 3{fore 1}");
    r.insert("q", 1, 4, fore(1));  // equal attributes grow the run holding the byte
    EXPECT_EQ(r.runs(), "1{fore 3} 2{fore 1} 1{fore 2} 4{fore 1}");
    EXPECT_EQ(r.row.width(), 8u);
}

TEST(TTAttributedString, WideCharacterCutByTheInsertionPointBecomesTwoSpaces) {
    Row r;
    r.insert(kHan, 2, 0, fore(4));
    r.insert("x", 1, 1);
    EXPECT_EQ(r.text(), " x ");
    EXPECT_EQ(r.runs(), "1{fore 4} 1{} 1{fore 4}");
    EXPECT_EQ(r.row.width(), 3u);

    // Deleting one half leaves the other half as a space.
    Row d;
    d.insert(std::string("a") + kHan + "b", 4, 0);
    d.erase(1, 1);
    EXPECT_EQ(d.text(), "a b");
    EXPECT_EQ(d.row.width(), 3u);

    // Overwriting the right half keeps the left half as a space.
    Row o;
    o.insert(std::string("ab") + kHan, 4, 0);
    o.overwrite("x", 1, 3);
    EXPECT_EQ(o.text(), "ab x");
    EXPECT_EQ(o.row.width(), 4u);

    // The marks of a split cell go with it: they would otherwise land on a space.
    Row m;
    m.insert(std::string(kHan) + kAcute + "z", 3, 0);
    m.insert("x", 1, 1);
    EXPECT_EQ(m.text(), " x z");
    EXPECT_EQ(m.row.width(), 4u);
}

TEST(TTAttributedString, CombiningMarksStayWithTheirBase) {
    Row r;
    r.insert("e", 1, 0);
    r.insert(kAcute, 0, 1, fore(2));
    r.insert("x", 1, 1);
    EXPECT_EQ(r.text(), std::string("e") + kAcute + "x");
    EXPECT_EQ(r.row.width(), 2u);
    // Deleting the base takes its mark.
    r.erase(0, 1);
    EXPECT_EQ(r.text(), "x");
    EXPECT_EQ(r.runs(), "1{}");
}

TEST(TTAttributedString, ZeroWidthWithNoBaseSitsAheadOfColumnZero) {
    Row r;
    r.insert(kAcute, 0, 0);
    EXPECT_EQ(r.row.width(), 0u);
    r.insert("a", 1, 0);  // column 0 lies after it
    EXPECT_EQ(r.text(), std::string(kAcute) + "a");
    r.insert("b", 1, 1);
    EXPECT_EQ(r.text(), std::string(kAcute) + "ab");
    r.erase(1, 1);
    EXPECT_EQ(r.text(), std::string(kAcute) + "a");
    r.overwrite("z", 1, 0);  // erasing from column 0 takes it along
    EXPECT_EQ(r.text(), "z");
    EXPECT_EQ(r.row.width(), 1u);
}

TEST(TTAttributedString, TabRuns) {
    Row r;
    r.insert("   ", 3, 0, tabAttributes());
    r.insert("  ", 2, 3, tabAttributes());
    EXPECT_EQ(r.runs(), "3{tab} 2{tab}");  // two tabs stay two runs
    r.overwrite("y", 1, 1, tabAttributes());
    EXPECT_EQ(r.text(), " y   ");
    EXPECT_EQ(r.runs(), "1{} 1{tab} 1{} 2{tab}");  // the tab entered in the middle is no longer a tab
    // Positioning at a tab's first column leaves it a tab.
    r.row.advanceInsertionPointToColumn(3, false);
    EXPECT_EQ(r.runs(), "1{} 1{tab} 1{} 2{tab}");
}

TEST(TTAttributedString, DeleteRemovesCoveredRunsAndShrinksPartialOnes) {
    Row r;
    r.insert("aa", 2, 0, fore(1));
    r.insert("bb", 2, 2, fore(2));
    r.insert("cc", 2, 4, fore(3));
    r.insert("dd", 2, 6, fore(4));
    r.erase(1, 5);
    EXPECT_EQ(r.text(), "add");
    EXPECT_EQ(r.runs(), "1{fore 1} 2{fore 4}");
    r.erase(1, 1000);  // past the end removes only what is there
    EXPECT_EQ(r.text(), "a");
    r.erase(5, 2);
    r.erase(0, 0);
    EXPECT_EQ(r.text(), "a");
    r.erase(0, UINT64_MAX);  // the end column saturates rather than wrapping
    EXPECT_EQ(r.text(), "");
    EXPECT_EQ(r.runs(), "");
    EXPECT_EQ(r.row.width(), 0u);
}

TEST(TTAttributedString, WidthsAskTheScreenForAllButPrintableASCII) {
    Row r;
    r.screen.ambiguousWide = true;
    r.insert(kSection, 2, 0);
    r.row.updateWidth();
    EXPECT_EQ(r.row.width(), 2u);
    r.screen.ambiguousWide = false;
    r.row.updateWidth();
    EXPECT_EQ(r.row.width(), 1u);
}

TEST(TTAttributedString, DeleteAllResetsEverything) {
    Row r;
    r.insert("abc", 3, 0, fore(1));
    r.row.setSize(3);
    r.row.setMark(2);
    r.row.setAnsiBackgroundColor(5);
    r.row.deleteAllCharacters();
    EXPECT_EQ(r.text(), "");
    EXPECT_EQ(r.row.runs()->count, 0u);
    EXPECT_EQ(r.row.width() + r.row.size() + r.row.mark() + r.row.ansiBackgroundColor() +
                  r.row.insertionColumn() + r.row.insertionCharOffset() + r.row.insertionRunIndex(),
              0u);
}

TEST(TTAttributedString, GetCopiesIntoEitherBuffer) {
    Row r;
    r.insert("hi", 2, 0, fore(7));
    TTBufferPtr chars(TTBufferCreate(1));
    TTBufferPtr runs(TTBufferCreate(sizeof(TTAttributeRun)));
    *static_cast<char*>(TTBufferAppendObjects(chars.get(), 1)) = '>';
    r.row.getUTF8Characters(chars.get(), nullptr);
    r.row.getUTF8Characters(nullptr, runs.get());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(chars->bytes), chars->count), ">hi");
    ASSERT_EQ(runs->count, 1u);
    EXPECT_EQ(TTBufferElements<TTAttributeRun>(runs.get())[0].length, 2u);
}

TEST(TTAttributedString, Description) {
    Row r;
    TTVT100Attributes a = fore(5);
    a.bold = a.italic = a.dim = 1;
    r.insert("ab", 2, 0, a);
    std::string text = r.row.description();
    EXPECT_NE(text.find("\n\t1 runs:{len=2, attributes={bold,dim,italic,fore 5}}\n\ttext: {ab}"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.rfind("<TTAttributedString: 0x", 0), 0u);
    EXPECT_EQ(TTVT100AttributesDescription(TTVT100EraseAttributes(3)), "{back 3}");
}

TEST(TTAttributedString, ValidateCatchesInconsistentRows) {
    TTLogSetSink([](TTLogLevel, const std::string&) {});
    Row r;
    r.insert("abc", 3, 0);
    TTBufferElements<TTAttributeRun>(r.row.runs())[0].length = 4;
    EXPECT_THROW(r.row.validate(), TTCriticalAssertion);
    TTBufferElements<TTAttributeRun>(r.row.runs())[0].length = 2;
    EXPECT_THROW(r.row.validate(), TTCriticalAssertion);
    TTBufferElements<TTAttributeRun>(r.row.runs())[0].length = 3;
    r.row.validate();
    r.row.insertUTF8Characters(reinterpret_cast<const uint8_t*>("x"), 1, 2, {}, 0);  // a width the bytes lack
    EXPECT_THROW(r.row.validate(), TTCriticalAssertion);
    TTLogSetSink({});
}

// The text and runs of a row, read without touching its remembered walk.
std::string contents(const TTAttributedString& row) {
    TTBufferPtr chars(TTBufferCreate(1));
    TTBufferPtr runs(TTBufferCreate(sizeof(TTAttributeRun)));
    row.getUTF8Characters(chars.get(), runs.get());
    return std::string(reinterpret_cast<const char*>(chars->bytes), chars->count) + " | " +
           TTAttributeRunsDescription(runs.get()) + " | width " + std::to_string(row.width()) +
           " | insertion " + std::to_string(row.insertionColumn()) + " " +
           std::to_string(row.insertionCharOffset()) + " " + std::to_string(row.insertionRunIndex()) + " " +
           std::to_string(row.insertionRunOffset());
}

namespace {

struct Piece {
    std::string text;
    uint64_t width;
};

// How the random edits are drawn.
struct EditMix {
    uint64_t colours = 3;
    uint64_t columns = 24;    // the range of the random (cursor-addressed) columns
    bool plainHints = false;  // say so when the text is printable ASCII, as the decoder does
    bool runCalls = false;    // overwrite printable ASCII through the one-run call half the time
};

bool isPlain(const std::string& text) {
    for (char c : text) {
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

// Random writes of the pieces, mostly at the next column as output arrives: every invariant
// holds, and a row that remembers where its last walk stopped ends up exactly like one that walks
// from the start every time and overwrites by deleting the columns, then inserting (the
// definition of an overwrite), insertion point included.
void randomEdits(const std::vector<Piece>& pieces, unsigned seed, EditMix mix = {}) {
    std::mt19937 random(seed);
    Row remembering;
    Row fresh;
    uint64_t next = 0;
    for (int step = 0; step < 6000; ++step) {
        const Piece& p = pieces[random() % pieces.size()];
        uint64_t column = random() % 3 == 0 ? random() % mix.columns : next;
        TTVT100Attributes a = fore(random() % mix.colours);
        a.tab = p.text == "   ";
        uint64_t operation = random() % 6;
        uint64_t count = random() % 5;
        bool plain = mix.plainHints && isPlain(p.text);
        bool asRun = mix.runCalls && isPlain(p.text) && p.text.size() == p.width && random() % 2 == 0;
        std::string before = contents(remembering.row);
        for (Row* r : {&remembering, &fresh}) {
            if (r == &fresh) r->row.chars();  // forgets its walk
            try {
                switch (operation) {
                    case 0:
                        r->insert(p.text, p.width, column, a, plain);
                        break;
                    case 1:
                    case 2:
                    case 3:
                        if (r == &fresh) {
                            r->erase(column, p.width);
                            r->insert(p.text, p.width, column, a, plain);
                        } else if (asRun) {
                            r->overwriteRun(p.text, column, a);
                        } else {
                            r->overwrite(p.text, p.width, column, a, plain);
                        }
                        break;
                    case 4:
                        r->erase(column, count);
                        break;
                    default:
                        if (r->row.width() > 60) r->erase(0, 30);
                }
            } catch (const TTCriticalAssertion&) {
                FAIL() << "step " << step << " (operation " << operation << " of \"" << p.text << "\" at "
                       << column << ") broke the " << (r == &fresh ? "fresh" : "remembering")
                       << " row\nbefore: " << before << "\nafter: " << r->row.description();
            }
        }
        ASSERT_EQ(contents(remembering.row), contents(fresh.row))
            << "step " << step << ", operation " << operation << " of \"" << p.text << "\" at " << column
            << " (count " << count << "), before: " << before;
        next = operation <= 3 ? column + p.width : column;
        if (next > 70) next = 0;
    }
}

}  // namespace

// ASCII, wide characters, marks and tabs; then mostly plain words, with a mark now and then.
TEST(TTAttributedString, RandomEditsKeepTheRowConsistent) {
    randomEdits({{"a", 1},
                 {"bc", 2},
                 {kHan, 2},
                 {kAcute, 0},
                 {std::string(kHan) + kAcute, 2},
                 {"\xF0\x9F\x98\x80", 2},
                 {"   ", 3},
                 {"x", 1},
                 {"\xC3\xA9", 1},
                 {"e\xCC\x81z", 2}},
                7);
    randomEdits({{"lorem", 5}, {"ip", 2}, {"x", 1}, {" ", 1}, {"e\xCC\x81", 1}, {"dolor sit", 9}, {"   ", 3}},
                11);
}

// Cursor addressing over a row of one colour: words land anywhere in a long plain row (replaced
// in place), with a second colour, a tab, a wide character or a mark now and then.
TEST(TTAttributedString, RandomCursorAddressedWordsMatchDeleteThenInsert) {
    const std::vector<Piece> words = {
        {"lorem", 5}, {"ip", 2}, {"x", 1}, {"dolor sit amet", 14}, {" ", 1}, {"consectetur", 11}, {"sed", 3},
    };
    std::vector<Piece> pieces = {{"   ", 3}, {kHan, 2}, {"e\xCC\x81", 1}};
    for (int i = 0; i < 20; ++i) pieces.insert(pieces.end(), words.begin(), words.end());
    randomEdits(pieces, 3, {.colours = 1, .columns = 60, .plainHints = true});
    randomEdits(pieces, 5, {.colours = 2, .columns = 60, .plainHints = false});
    randomEdits(pieces, 9, {.colours = 2, .columns = 60, .plainHints = true, .runCalls = true});
}

// Runs of length 0 come only from outside (the row's own buffers filled directly). One where the
// replaced columns start goes with them, as a deletion takes it: copying the text in place would
// keep it.
TEST(TTAttributedString, OverwriteWhereAnEmptyRunStartsEndsAsDeleteThenInsert) {
    struct Case {
        std::vector<TTAttributeRun> runs;
        uint64_t column;
    };
    const TTVT100Attributes other = fore(2);
    const std::vector<Case> cases = {
        {{{4, {}}, {0, other}, {8, {}}}, 4},  // just before the run the text merges with
        {{{0, other}, {12, {}}}, 0},          // ahead of column 0
        {{{4, {}}, {0, other}, {8, {}}}, 1},  // elsewhere: the text goes in place
    };
    for (const Case& c : cases) {
        for (bool asRun : {false, true}) {
            Row remembering;
            Row fresh;
            for (Row* r : {&remembering, &fresh}) {
                TTBufferAppendObjects(r->row.chars(), 12);
                std::memcpy(r->row.chars()->bytes, "abcdefghijkl", 12);
                for (const TTAttributeRun& run : c.runs)
                    *static_cast<TTAttributeRun*>(TTBufferAppendObjects(r->row.runs(), 1)) = run;
                r->row.updateWidth();
                r->overwrite("l", 1, 11);  // a walk over the row: its plain start is known again
            }
            if (asRun) {
                remembering.overwriteRun("xy", c.column);
            } else {
                remembering.overwrite("xy", 2, c.column, {}, true);
            }
            fresh.row.chars();
            fresh.erase(c.column, 2);
            fresh.insert("xy", 2, c.column, {}, true);
            EXPECT_EQ(contents(remembering.row), contents(fresh.row))
                << "at column " << c.column << (asRun ? ", as a run" : "");
        }
    }
}

// A row written only at its end, by runs that stay apart, knows them apart (a row that scrolls
// into the scrollback then needs no check of them); every other change of its runs may bring
// two that merge side by side, which validate() would report while the row still claimed them
// apart.
TEST(TTAttributedString, RunsWrittenApartStaySoOnlyUntilOtherChanges) {
    const std::vector<std::pair<const char*, std::function<void(Row&)>>> changes = {
        {"erase between", [](Row& r) { r.erase(2, 2); }},
        {"overwrite between", [](Row& r) { r.overwrite("cd", 2, 2, fore(1)); }},
        {"one run over the middle", [](Row& r) { r.overwriteRun("cd", 2, fore(1)); }},
        {"insert", [](Row& r) { r.insert("xy", 2, 2, fore(1)); }},
        {"runs over the middle",
         [](Row& r) {
             r.overwriteRuns({{"gh", fore(1)}, {"ij", fore(1)}}, 6);
         }},
        {"runs at the end that merge",
         [](Row& r) {
             r.overwriteRuns({{"kl", fore(3)}, {"mn", fore(3)}}, 10);
         }},
        {"spaces to a column past the end",
         [](Row& r) {
             r.row.advanceInsertionPointToColumn(9, true);
             r.row.validate();
         }},
        {"buffers filled from outside",
         [](Row& r) {
             TTBufferElements<TTAttributeRun>(r.row.runs())[1].attributes = fore(1);
             r.row.validate();
         }},
    };
    for (const auto& [name, change] : changes) {
        Row r;
        r.overwriteRuns({{"ab", fore(1)}, {"cd", fore(2)}, {"ef", fore(1)}}, 0);
        r.overwriteRuns({{"gh", fore(1)}, {"ij", fore(3)}}, 6);  // the first merges into "ef"
        EXPECT_NO_THROW(change(r)) << name;
    }
}
