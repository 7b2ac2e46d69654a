// Text between SGR sequences on one row reaches the logical screen in one call when it comes in
// one chunk. The screen must end as with a call per run: fed whole and fed with a chunk ending
// before every ESC (so that no two runs share a chunk), every line's bytes and attribute runs,
// the rows' insertion points and the cursor agree. Likewise an SGR or CUP of short parameters,
// read in one step when it lies whole in the chunk, must leave what reading it across chunks
// leaves.

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Vizadera/engine/TTActiveTextStorage.h"
#include "Vizadera/engine/TTAttributedString.h"
#include "Vizadera/engine/TTBuffer.h"
#include "Vizadera/engine/TTLogicalScreen.h"
#include "Vizadera/engine/TTLogicalScreenEmulatorScreen.h"
#include "Vizadera/engine/TTStandInTabController.h"
#include "Vizadera/engine/TTVT100Emulator.h"
#include "Vizadera/profiles/TTBuiltinProfile.h"

namespace {

struct Screen {
    Screen(uint64_t rows, uint64_t columns)
        : profile(TTBuiltinProfile::sharedBuiltinProfile()),
          logical(TTLogicalScreen::create(profile, columns, rows)),
          emulator(&controller, std::make_shared<TTLogicalScreenEmulatorScreen>(logical), profile) {
        // As after a redraw, so that the rows the bytes touch show.
        logical->clearDirtyLines();
    }

    void feed(const std::string& bytes) {
        std::vector<uint8_t> chunk(bytes.begin(), bytes.end());
        emulator.decodeData(std::span<uint8_t>(chunk));
    }
    void feedSplitBeforeEscapes(const std::string& bytes) {
        size_t from = 0;
        for (size_t at = 1; at <= bytes.size(); ++at) {
            if (at == bytes.size() || bytes[at] == '\033') {
                feed(bytes.substr(from, at - from));
                from = at;
            }
        }
    }

    // Every escape sequence cut by a chunk end three bytes in; the text between stays whole.
    void feedSplitInsideEscapes(const std::string& bytes) {
        size_t from = 0;
        for (size_t at = 0; at < bytes.size(); ++at) {
            if (bytes[at] == '\033' && at + 3 < bytes.size()) {
                feed(bytes.substr(from, at + 3 - from));
                from = at + 3;
            }
        }
        feed(bytes.substr(from));
    }

    // A chunk end after every CR, so that no LF comes in the chunk of the CR before it.
    void feedSplitAfterReturns(const std::string& bytes) {
        size_t from = 0;
        for (size_t at = 0; at < bytes.size(); ++at) {
            if (bytes[at] == '\r') {
                feed(bytes.substr(from, at + 1 - from));
                from = at + 1;
            }
        }
        feed(bytes.substr(from));
    }

    // Everything that tells two screens apart, as text.
    std::string state() const {
        std::string out;
        for (uint64_t line = 0; line < logical->lineCount(); ++line) {
            TTBufferPtr chars(TTBufferCreate(1));
            TTBufferPtr runs(TTBufferCreate(sizeof(TTAttributeRun)));
            logical->getLine(line, chars.get(), runs.get());
            out += std::string(reinterpret_cast<const char*>(chars->bytes), chars->count) + "|";
            const auto* run = static_cast<const TTAttributeRun*>(static_cast<const void*>(runs->bytes));
            for (uint64_t i = 0; i < runs->count; ++i) {
                out += std::to_string(run[i].length) + ":" +
                       std::to_string(run[i].attributes.ansiForegroundColor) + "/" +
                       std::to_string(run[i].attributes.ansiBackgroundColor) + "/" +
                       std::to_string(run[i].attributes.bold) + " ";
            }
            out += "\n";
        }
        for (uint64_t r = 0; r < logical->rowCount(); ++r) {
            const TTAttributedString* row = logical->activeStorage()->attributedStringForLine(r);
            row->validate();
            out += "row " + std::to_string(r) + " width " + std::to_string(row->width()) + " at " +
                   std::to_string(row->insertionColumn()) + "," + std::to_string(row->insertionCharOffset()) +
                   "," + std::to_string(row->insertionRunIndex()) + "," +
                   std::to_string(row->insertionRunOffset()) + (logical->isRowWrapped(r) ? " wrapped" : "") +
                   "\n";
        }
        out +=
            "cursor " + std::to_string(logical->cursorLine()) + " " + std::to_string(logical->cursorColumn());
        // The rows a redraw would take up.
        out += "\ndirty";
        for (const TTRange& range : logical->dirtyLines().ranges())
            out += " " + std::to_string(range.location) + "+" + std::to_string(range.length);
        return out;
    }

    std::shared_ptr<TTObject> profile;
    std::shared_ptr<TTLogicalScreen> logical;
    TTStandInTabController controller;
    TTVT100Emulator emulator;
};

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

struct RunsCase {
    const char* name;
    uint64_t columns;
    std::string bytes;
};

TEST(EmulatorTextRuns, OneCallGivesTheScreenOfOneCallPerRun) {
    const std::vector<RunsCase> cases = {
        {"appended", 40, "\033[31mred \033[32;1mgreen \033[0mplain \033[32;1mgreen"},
        {"over older text", 40, "0123456789abcdefghij\r\033[3C\033[31mab\033[32mcd\033[0mXY\033[44m  "},
        {"over a run of its own colour", 40, "\033[31mabcdefgh\r\033[C\033[32mx\033[31my\033[32mz"},
        {"past the end of the text", 40, "abc\033[10G\033[31mde\033[32mfg"},
        {"up to the margin and on", 12, "\033[31mabcd\033[32mefgh\033[33mijkl\033[34mmn\033[0mop"},
        {"wrapping at the bottom", 10, "1\r\n2\r\n3\r\n4\033[31mabcde\033[32mfghij\033[33mklm"},
        {"insert mode", 40, "0123456789\r\033[4h\033[31mab\033[32mcd\033[4l\033[33mef"},
        {"auto-wrap off", 10, "\033[?7l\033[31mabcd\033[32mefgh\033[33mijkl\033[?7h"},
        {"with other text", 40, "\033[31mab\033[32m\xc3\xa9\033[33mcd\033[34m\xe4\xb8\xad\033[35mef"},
        {"then backspace and repeat", 40, "\033[31mab\033[32mcd\b\bX\033[3b\033[33mq\033[2b"},
        {"more runs than one call takes", 200, repeated("\033[31mab\033[32mcd", 30)},
        {"more bytes than one call takes", 700, repeated("\033[31m0123456789abcdefghijklmnopqrs\033[0m", 20)},
        {"same attributes side by side", 40, "\033[31mab\033[31mcd\033[0m\033[0mef\033[1m\033[22mgh"},
        {"then written over near the end", 40,
         "\033[31mab\033[31mcd\033[0m\033[31mef\033[D\033[32mX\033[D\033[D\033[33mY\033[4D\033[34mZ"},
        {"cursor moves between", 40, "\033[31mab\033[5;5H\033[32mcd\033[1;3H\033[33mef"},
        {"joining the row's last run", 40,
         "\033[31mab\a\033[31mcd\033[32mef\033[33mgh\a\033[33mij\033[34mkl"},
    };
    for (const RunsCase& c : cases) {
        Screen whole(5, c.columns);
        whole.feed(c.bytes);
        Screen split(5, c.columns);
        split.feedSplitBeforeEscapes(c.bytes);
        EXPECT_EQ(whole.state(), split.state()) << c.name;
    }
}

TEST(EmulatorTextRuns, ShortSequencesReadInOneStepAsAcrossChunks) {
    const std::vector<std::string> cases = {
        "\033[38;5;7mab\033[48;5;255mcd\033[38;5;42mef",
        "\033[38;5;007mab\033[48;5;0mcd",
        "\033[38;5;1234mab",  // four digits
        "\033[38;5;12;1mab",  // more parameters
        "\033[38;5;mab\033[48;5;;mcd",
        "\033[38;5;25xab",  // another final
        "\033[28;5;1mab\033[38;4;1mcd\033[38:5:1mef",
        "\033[38;5;9\nab\033[48;5;1\033[0mcd",  // a control, then an escape, inside
        "\033[38;5;12m\033[1;31m\033[38;5;200mab\033[0m",
        "\033[1;31mab\033[0mcd\033[7mef\033[1;2;3;4mgh",  // the last with four parameters
        "\033[3;10Hab\033[1;2Hcd",
        "\033[2;1000Hcd",
        "\033[2;3;4Hef",
        "\033[;5Hab\033[4;Hcd",
        "\033[0;0Hef\033[999;999Hg",
        "\033[4;5\033[3;7Hab\033[4\r;5Hcd",
    };
    for (const std::string& bytes : cases) {
        Screen whole(5, 40);
        whole.feed(bytes + "tail of the chunk");
        Screen split(5, 40);
        split.feedSplitInsideEscapes(bytes + "tail of the chunk");
        EXPECT_EQ(whole.state(), split.state()) << bytes;
        EXPECT_EQ(whole.emulator.currentAttributes(), split.emulator.currentAttributes()) << bytes;
    }
}

// Each case fed whole against the same bytes cut into chunks by `feedSplit` (by default every
// escape sequence cut by a chunk end, which sends the sequences through the general path).
void expectWholeAsSplit(const std::vector<RunsCase>& cases,
                        void (Screen::*feedSplit)(const std::string&) = &Screen::feedSplitInsideEscapes) {
    for (const RunsCase& c : cases) {
        Screen whole(5, c.columns);
        whole.feed(c.bytes + "tail");
        Screen split(5, c.columns);
        (split.*feedSplit)(c.bytes + "tail");
        EXPECT_EQ(whole.state(), split.state()) << c.name;
        EXPECT_EQ(whole.emulator.currentAttributes(), split.emulator.currentAttributes()) << c.name;
    }
}

// 256-colour words one after another are taken in one loop while each simply joins the text
// before it; every way out of it (margin, limits of one call, other text, controls, chunk end)
// must leave what the sequences read one by one across chunks leave, REP's character included.
TEST(EmulatorTextRuns, ColouredWordsInOneLoopAsOneByOne) {
    const std::vector<RunsCase> cases = {
        {"foreground and background", 80,
         repeated("\033[38;5;1mab \033[48;5;22mcd \033[38;5;133mef ", 4) + "\033[3b"},
        {"after text on the row and over it", 40,
         "xyz\033[38;5;1mab\033[48;5;2mcd\r\033[2C\033[38;5;3mQ\033[38;5;4mR\033[38;5;5mS"},
        {"more runs than one call takes", 300, repeated("\033[38;5;9mab\033[48;5;10mc", 40)},
        {"more bytes than one call takes", 700, repeated("\033[38;5;9m0123456789abcdefghijklmnopqrs", 30)},
        {"words of 15 to 17 bytes", 120,
         "\033[38;5;1m0123456789abcde\033[38;5;2m0123456789abcdef\033[48;5;3m0123456789abcdefg"
         "\033[38;5;4m0123456789abcdef\xc3\xa9\033[38;5;5mx"},
        {"up to the margin", 21, repeated("\033[38;5;3mabc", 10) + "\033[2b"},
        {"then repeated", 40, "\033[38;5;1mab\033[38;5;2mcd\033[48;5;3mef\033[3b"},
        {"wrapping at the bottom", 10, "1\r\n2\r\n3\r\n4" + repeated("\033[38;5;7mab", 8)},
        {"followed by other text", 40,
         "\033[38;5;1mab\033[38;5;2mc\xc3\xa9"
         "d\033[38;5;3mef\033[38;5;4m\xe4\xb8\xad\033[38;5;5mgh"
         "\033[38;5;6mij\033[38;5;7mk\xcc\x81"
         "l"},
        {"followed by controls", 40,
         "\033[38;5;1mab\033[38;5;2mcd\x7f\033[38;5;3mef\x07\033[38;5;4mgh\b\033[38;5;5mij\033[2b"},
        {"with no text after", 40, "\033[38;5;1mab\033[38;5;2m\033[38;5;3mcd\033[48;5;4m"},
        {"with other sequences", 40, "\033[38;5;1mab\033[38;5;22;1mcd\033[38;5;3mef\033[1mgh\033[38;5;4mij"},
    };
    expectWholeAsSplit(cases);
}

// Cursor positionings each followed by a word are likewise taken in one loop, each word given
// to the screen when the next positioning comes.
// Cursor words of 1 to 4 letters, each in a place of its own on a screen of 5 rows and 200
// columns (so that none hides another).
std::string scatteredWords(int count) {
    std::string out;
    for (int k = 0; k < count; ++k) {
        out += "\033[" + std::to_string(k % 5 + 1) + ";" + std::to_string(k / 5 * 5 + 1) + "H";
        out += std::string(static_cast<size_t>(k % 4 + 1), static_cast<char>('a' + k % 26));
    }
    return out;
}

TEST(EmulatorTextRuns, CursorWordsInOneLoopAsOneByOne) {
    const std::vector<RunsCase> cases = {
        {"more words than one call takes", 200, scatteredWords(150)},
        {"words about the screen", 40,
         "\033[2;3Hab\033[5;10Hcd\033[1;1Hef\033[3Hgh\033[4;37Hxy\033[4;39Hzz\033[1mX\033[2;39Hyy\033[1;1Ha"},
        {"over a row of text", 40, "0123456789abcdefghij\033[1;3Hxy\033[1;8Hzz\033[1;19Hq"},
        {"rows reached by one word each", 40, "\033[2;3Hab\033[5;10Hcd\033[4;4Hef\033[1;1Hgh"},
        {"rows and columns past the screen", 40,
         "\033[1;1Ha\033[99;5Hab\033[7;99Hcd\033[1000;2Hef\033[3;3Hgh"},
        {"zero, missing and extra parameters", 40,
         "\033[1;1Ha\033[0;0Hab\033[7Hcd\033[;4Hef\033[1;2;3Hgh\033[2;3;4;5Hij\033[4;Hkl\033[5;6Hmn"},
        {"then repeated", 40, "\033[2;2Hab\033[3;3Hcd\033[4;4Hef\033[2b"},
        {"followed by other text", 40,
         "\033[2;2Hab\033[3;3Hc\xcc\x81"
         "d\033[4;4Hab\033[1;1Hc\xc3\xa9\033[5;5Hef\033[2;9H\xe4\xb8\xad"},
        {"followed by controls", 40,
         "\033[1;1Hab\033[2;2Hcd\r\033[3;3Hef\x7f\033[4;4Hgh\b\033[5;5Hij\x07\033[1;9Hkl\n\033[2;20Hmn"},
        {"in origin mode", 40,
         "\033[2;4r\033[?6h\033[1;1Hab\033[2;2Hcd\033[9;9Hef\033[?6l\033[r\033[1;1Hgh\033[2;2Hij"},
        {"in insert mode", 40, "0123456789\033[4h\033[1;3Hab\033[1;5Hcd\033[4l\033[1;7Hef\033[1;2Hgh"},
        {"after coloured words and SGR", 40,
         "\033[1;1H\033[38;5;1mab\033[38;5;2mcd\033[3;3Hef\033[4;4Hgh\033[1mij\033[2;2Hkl\033[0m\033[5;1Hmn"},
        {"auto-wrap off", 10, "\033[?7l\033[1;1Habc\033[2;8Hdef\033[3;2Hghi\033[?7h\033[4;4Hjk"},
    };
    expectWholeAsSplit(cases);
}

// Plain lines, text, CR and LF, are taken in one loop after a CR, and at the bottom of the scroll
// region several of them with one scroll; every way out of either must leave what the same bytes
// leave with a chunk end after each CR (the general path, one line at a time).
TEST(EmulatorTextRuns, PlainLinesInOneLoopAsAcrossChunks) {
    const std::vector<RunsCase> cases = {
        {"scrolling into the scrollback", 20, repeated("line of text\r\n", 12) + "last"},
        {"blank lines and lone returns", 20, "a\r\n\r\n\r\r\nb\r\rc\r\n\n\r\nd"},
        {"up to the margin", 10, "0123456789\r\nabcdefghij\r\n0123456789abc\r\nx"},
        {"with newline mode", 20, "\033[20hab\r\ncd\r\nef\033[20l\r\ngh\r\nij"},
        {"in a scroll region", 20, "\033[2;4r\033[2;1H" + repeated("ab\r\n", 6) + "\033[r\033[5;1Hx\r\ny"},
        {"in origin mode", 20, "\033[2;4r\033[?6h" + repeated("cd\r\n", 5) + "\033[?6l\033[r"},
        {"inside a sequence", 20, "ab\033[1\r\n;31mcd\r\nef\033[0m\r\ngh"},
        {"followed by other text and controls", 20,
         "ab\r\ncd\r\n\xc3\xa9t\r\nef\r\n\tx\r\ngh\r\n\by\r\nij\r\n\x07z\r\nkl\r\n\x7fw\r\n"
         "mn\r\n\xcc\x81q\r\nop\r\n\033[31mr"},
        {"then repeated", 20, "ab\r\ncd\033[3b\r\nef\r\n\033[2b"},
        {"with line drawing", 20, "\033(0lqk\r\nx x\r\nmqj\033(B\r\nok"},
        {"with auto-wrap off", 10, "\033[?7l0123456789ab\r\ncd\r\n0123456789xy\033[?7h"},
        {"in insert mode", 20, "0123\r\n4567\r\n89\033[2A\r\033[4hab\r\ncd\r\nef\033[4l"},
        {"on the alternate screen", 20, "\033[?1049h" + repeated("alt\r\n", 7) + "\033[?1049lmain\r\nx"},
        {"in VT52 mode", 20, "\033[?2lab\r\ncd\r\n\033<ef\r\ngh"},
        {"scrolled together, then repeated", 20,
         repeated("x\r\n", 5) + "ab\r\ncd\r\nef\r\n\033[2b\r\ngh\r\nij\r\n\xcc\x81"},
        {"from above the bottom", 20, "\033[2;1Hab\r\ncd\r\nef\r\ngh\r\nij\r\nkl\r\nmn"},
        {"with lines at and past the margin among them", 10,
         repeated("x\r\n", 5) +
             "bc\r\n0123456789a\r\nde\r\nfg\r\nhi\r\n0123456789\r\njk\r\n0123456789abc\r\nlm"},
        {"on a coloured background", 20,
         repeated("x\r\n", 5) + "\033[44m" + repeated("ab\r\n", 4) + "\033[0m" + repeated("cd\r\n", 3)},
        {"with other text than ASCII among them", 10,
         repeated("x\r\n", 5) +
             "\xe4\xb8\xad\xe6\x96\x87\r\nab\r\ne\xcc\x81\xf0\x9f\x98\x80\r\n\xcc\x81mark first\r\n"
             "\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\r\n\xe4\xb8\xad\xe4\xb8\xad\xe4"
             "\xb8\xad\xe4\xb8\xadx\r\n"
             "\xc3\xa9t\xc3\xa9\r\n\xff\xfe bad\r\n\xc2\xa7\r\ncd\r\n"},
    };
    expectWholeAsSplit(cases, &Screen::feedSplitAfterReturns);
}

}  // namespace
