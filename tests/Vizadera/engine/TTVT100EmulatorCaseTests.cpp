// The emulator's readable cases (tests/Vizadera/engine/emulator-cases/*.txt): a tiny screen, the
// bytes fed, the rows, cursor, titles and replies expected. Each case also runs with its bytes
// fed one character at a time, which must give the same screen: a sequence split across chunks decodes as
// if whole.
//
// Format, one directive per line ("#" starts a comment line):
//   == NAME              starts a case
//   size ROWS COLUMNS    the screen (default 5 20)
//   feed TEXT            one chunk; escapes \e \r \n \t \b \a \\ \xHH
//   rows                 followed by "|TEXT" lines: the rows from the top (unlisted rows empty;
//                        trailing spaces removed, each tab run one \t)
//   scrollback           followed by "|TEXT" lines: every scrollback line
//   cursor ROW COLUMN    0-based
//   replies TEXT         everything sent back (escaped as feed)
//   title TEXT / tabtitle TEXT   the window and tab titles ("-" for none)
//   bytewise no          the one-at-a-time run is skipped (the case is about chunks)

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "TestEmulatorScreen.h"
#include "tests/support/TestSupport.h"
#include "Vizadera/engine/TTBuffer.h"
#include "Vizadera/engine/TTLogicalScreen.h"
#include "Vizadera/engine/TTLogicalScreenEmulatorScreen.h"
#include "Vizadera/engine/TTStandInTabController.h"
#include "Vizadera/engine/TTVT100Emulator.h"
#include "Vizadera/profiles/TTBuiltinProfile.h"

namespace {

// One parsed case. An expectation without a value was not written in the file and is not checked;
// that differs from one that is written but empty, as "rows" with no lines after it expects a
// blank screen.
struct EmulatorCase {
    std::string file;
    std::string name;
    uint64_t rows = 5;
    uint64_t columns = 20;
    std::vector<std::string> chunks;
    std::optional<std::vector<std::string>> expectedRows;
    std::optional<std::vector<std::string>> expectedScrollback;
    std::optional<std::pair<uint64_t, uint64_t>> cursor;
    std::optional<std::string> replies;
    std::optional<std::string> title;
    std::optional<std::string> tabTitle;
    bool bytewise = true;
};

// Walks the text once and turns each escape into its byte. A backslash that ends the text, or
// stands before an unknown letter, is kept as written, so \q gives both characters.
std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        switch (c) {
        case 'e': out += '\033'; break;
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'a': out += '\a'; break;
        case '\\': out += '\\'; break;
        case 'x':
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            // i stands on the x here; two steps bring it to the second digit and the loop's own
            // ++i moves past it, so \x1B takes four characters and gives one byte.
            i += 2;
            break;
        default: out += '\\'; out += c; break;
        }
    }
    return out;
}

// Reads the files line by line into one list. A "==" line adds a case, and the directives after it
// fill in the last case of the list until the next "==".
std::vector<EmulatorCase> loadCases() {
    std::vector<EmulatorCase> cases;
    const auto folder = halvex::test::sourceDirectory() / "tests/Vizadera/engine/emulator-cases";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".txt") files.push_back(entry.path());
    }
    // A directory is listed in no fixed order; sorting keeps the order of the cases the same from
    // run to run.
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
        std::ifstream in(path);
        std::string line;
        // The list that "|" lines are added to. It points into the last case, so it is cleared at
        // every other line, blank and comment lines included; that way it never outlives the
        // growth of the vector when a new case is added.
        std::vector<std::string>* block = nullptr;
        while (std::getline(in, line)) {
            // Only the first bar is the mark: "|" alone is an empty row, and "||x" is the row
            // "|x".
            if (!line.empty() && line[0] == '|' && block) {
                block->push_back(unescape(line.substr(1)));
                continue;
            }
            block = nullptr;
            if (line.empty() || line[0] == '#') continue;
            const size_t space = line.find(' ');
            const std::string word = line.substr(0, space);
            const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
            if (word == "==") {
                cases.emplace_back();
                cases.back().file = path.stem().string();
                cases.back().name = rest;
                continue;
            }
            if (cases.empty()) continue;
            EmulatorCase& c = cases.back();
            if (word == "size") {
                std::istringstream(rest) >> c.rows >> c.columns;
            } else if (word == "feed") {
                c.chunks.push_back(unescape(rest));
            } else if (word == "rows") {
                c.expectedRows.emplace();
                block = &*c.expectedRows;
            } else if (word == "scrollback") {
                c.expectedScrollback.emplace();
                block = &*c.expectedScrollback;
            } else if (word == "cursor") {
                std::pair<uint64_t, uint64_t> at;
                std::istringstream(rest) >> at.first >> at.second;
                c.cursor = at;
            } else if (word == "replies") {
                c.replies = unescape(rest);
            } else if (word == "title") {
                c.title = rest;
            } else if (word == "tabtitle") {
                c.tabTitle = rest;
            } else if (word == "bytewise") {
                c.bytewise = rest != "no";
            } else {
                ADD_FAILURE() << path << ": unknown directive " << word;
            }
        }
    }
    return cases;
}

// The screen a case runs on: the small test grid or the session's logical screen.
enum class ScreenKind { Grid, Logical };

// Everything one run needs, built anew for each run so that nothing carries over. Either grid or
// logical is set, and screen is the interface to it that the emulator writes to. The emulator is
// declared last because it is given the controller's address: members are destroyed from the last
// up, so it goes first.
struct Session {
    Session(const EmulatorCase& c, ScreenKind kind) {
        auto profile = TTBuiltinProfile::sharedBuiltinProfile();
        if (kind == ScreenKind::Grid) {
            grid = std::make_shared<TestEmulatorScreen>(c.rows, c.columns);
            screen = grid;
        } else {
            // Columns come before rows here, the reverse of the grid above.
            logical = TTLogicalScreen::create(profile, c.columns, c.rows);
            screen = std::make_shared<TTLogicalScreenEmulatorScreen>(logical);
        }
        emulator = std::make_unique<TTVT100Emulator>(&controller, screen, profile);
    }
    TTStandInTabController controller;
    std::shared_ptr<TestEmulatorScreen> grid;
    std::shared_ptr<TTLogicalScreen> logical;
    std::shared_ptr<TTEmulatorScreen> screen;
    std::unique_ptr<TTVT100Emulator> emulator;

    void feed(const std::string& bytes) {
        // The decoder takes a span of writable bytes, so it gets a copy and the case's text stays
        // as it was.
        std::vector<uint8_t> chunk(bytes.begin(), bytes.end());
        emulator->decodeData(std::span<uint8_t>(chunk));
    }

    // Text of one line of the logical screen, counted from the oldest scrollback line. Newlines
    // and spaces at the end are cut off, so expected rows are written without them.
    std::string lineText(uint64_t line) const {
        TTBufferPtr chars(TTBufferCreate(1));
        logical->getLineCollapsingTabs(line, chars.get());
        std::string text(reinterpret_cast<const char*>(chars->bytes), chars->count);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        return text;
    }
    std::string rowText(uint64_t row) const {
        return grid ? grid->rowText(row) : lineText(logical->scrollbackLineCount() + row);
    }
    std::vector<std::string> scrollback() const {
        if (grid) return grid->scrollback();
        std::vector<std::string> lines;
        for (uint64_t line = 0; line < logical->scrollbackLineCount(); ++line) lines.push_back(lineText(line));
        return lines;
    }
    // Both kinds of screen report "no title" as "-", the form the case files use. The grid holds
    // an optional and the logical screen a string, where empty stands for none.
    std::string windowTitle() const {
        if (grid) return grid->windowTitle().value_or("-");
        return logical->windowTitle().empty() ? "-" : logical->windowTitle();
    }
    std::string tabTitle() const {
        if (grid) return grid->tabTitle().value_or("-");
        return logical->tabTitle().empty() ? "-" : logical->tabTitle();
    }
};

// Makes control bytes visible in failure messages, ESC as \e and others as \x07. Bytes from 0x80
// up pass unchanged so that UTF-8 text stays readable; c is unsigned, or they would be negative
// and count as below 0x20.
std::string printable(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == 0x1B) {
            out += "\\e";
        } else if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Compares the finished session with what the case states. The emulator's own invariants are
// checked for every case, whatever it states. EXPECT is used throughout, so one run shows all the
// differences, and the trace tells which way of feeding gave them.
void check(const EmulatorCase& c, Session& s, const std::string& how) {
    SCOPED_TRACE(how);
    std::string failure;
    EXPECT_TRUE(s.emulator->checkInvariants(&failure)) << failure;
    if (c.expectedRows) {
        for (uint64_t r = 0; r < c.rows; ++r) {
            // Every row of the screen is compared: with 5 rows and 2 listed, rows 2 to 4 must be
            // empty.
            const std::string expected = r < c.expectedRows->size() ? (*c.expectedRows)[r] : "";
            EXPECT_EQ(printable(s.rowText(r)), printable(expected)) << "row " << r;
        }
    }
    if (c.expectedScrollback) {
        std::vector<std::string> got;
        for (const auto& line : s.scrollback()) got.push_back(printable(line));
        std::vector<std::string> want;
        for (const auto& line : *c.expectedScrollback) want.push_back(printable(line));
        EXPECT_EQ(got, want) << "scrollback";
    }
    if (c.cursor) {
        EXPECT_EQ(s.screen->cursorPosition().line, c.cursor->first) << "cursor row";
        EXPECT_EQ(s.screen->cursorPosition().column, c.cursor->second) << "cursor column";
    }
    if (c.replies) {
        // The session never clears the replies, so these are the answers to all the chunks, in
        // order.
        const auto& bytes = s.controller.replies();
        EXPECT_EQ(printable(std::string(bytes.begin(), bytes.end())), printable(*c.replies)) << "replies";
    }
    if (c.title) {
        EXPECT_EQ(s.windowTitle(), *c.title) << "window title";
    }
    if (c.tabTitle) {
        EXPECT_EQ(s.tabTitle(), *c.tabTitle) << "tab title";
    }
}

// GoogleTest finds these by the namespace of the argument's type, so they have to stay in the same
// one as EmulatorCase and ScreenKind.
void PrintTo(const EmulatorCase& c, std::ostream* out) { *out << c.file << ": " << c.name; }
void PrintTo(ScreenKind kind, std::ostream* out) { *out << (kind == ScreenKind::Grid ? "grid" : "screen"); }

class EmulatorCaseTest : public ::testing::TestWithParam<std::tuple<EmulatorCase, ScreenKind>> {};

TEST_P(EmulatorCaseTest, GivesTheExpectedScreen) {
    const EmulatorCase& c = std::get<0>(GetParam());
    const ScreenKind kind = std::get<1>(GetParam());
    {
        Session s(c, kind);
        for (const auto& chunk : c.chunks) s.feed(chunk);
        check(c, s, "chunks as written");
    }
    // The second run starts from a fresh session, and compares with the same expectations as the
    // first.
    if (c.bytewise) {
        Session s(c, kind);
        // The byte-stream decoder hands over whole characters only, so a chunk never ends
        // inside one.
        for (const auto& chunk : c.chunks) {
            // Bytes of the form 10xxxxxx continue a UTF-8 character and are taken along with the
            // byte before them: "a" goes as one byte, "é" (C3 A9) as a chunk of two.
            for (size_t i = 0; i < chunk.size();) {
                size_t end = i + 1;
                while (end < chunk.size() && (static_cast<unsigned char>(chunk[end]) & 0xC0) == 0x80) ++end;
                s.feed(chunk.substr(i, end - i));
                i = end;
            }
        }
        check(c, s, "one character per chunk");
    }
}

// GoogleTest allows only letters, digits and underscores in these names and needs each to be
// unique. Other characters become underscores, so two cases of one file named "a b" and "a-b"
// would clash.
std::string caseName(const ::testing::TestParamInfo<std::tuple<EmulatorCase, ScreenKind>>& info) {
    const EmulatorCase& c = std::get<0>(info.param);
    std::string name = (std::get<1>(info.param) == ScreenKind::Grid ? "grid_" : "screen_") + c.file + "_" + c.name;
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return name;
}

// Each case runs on both kinds of screen, which must agree with the same expected text.
INSTANTIATE_TEST_SUITE_P(Cases, EmulatorCaseTest,
                         ::testing::Combine(::testing::ValuesIn(loadCases()),
                                            ::testing::Values(ScreenKind::Grid, ScreenKind::Logical)),
                         caseName);

}  // namespace
