// The emulator's character sets as printed: every designation with its exact replacements, the
// `custom` attribute of the line-drawing characters, and line sizes. Shifts, the saved cursor
// and tabs on double-size lines are in emulator-cases/charsets.txt.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestEmulatorScreen.h"
#include "Vizadera/engine/TTLogicalScreen.h"
#include "Vizadera/engine/TTLogicalScreenEmulatorScreen.h"
#include "Vizadera/engine/TTStandInTabController.h"
#include "Vizadera/engine/TTVT100Emulator.h"
#include "Vizadera/profiles/TTBuiltinProfile.h"

namespace {

class CharacterSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 40 columns hold the longest line printed here, 32 graphics characters and one more,
        // without wrapping.
        screen = std::make_shared<TestEmulatorScreen>(4, 40);
        emulator =
            std::make_unique<TTVT100Emulator>(&controller, screen, TTBuiltinProfile::sharedBuiltinProfile());
    }
    void feed(const std::string& bytes) {
        std::vector<uint8_t> chunk(bytes.begin(), bytes.end());
        emulator->decodeData(std::span<uint8_t>(chunk));
    }

    TTStandInTabController controller;
    std::shared_ptr<TestEmulatorScreen> screen;
    std::unique_ptr<TTVT100Emulator> emulator;
};

// Every byte a national set replaces, some graphics bytes and the neighbours of both.
constexpr const char* kProbe = "#@[\\]^_`ajqx{|}~A";

struct Designation {
    const char* sequence;      // after ESC (
    const char* printed;       // kProbe as printed
    bool lineDrawing = false;  // j, q and x are drawn by the view
};

// A row whose text equals kProbe, such as "B", checks that nothing is replaced. Sequences that
// name the same set have a row each, since each has to be recognised by itself, and those with "%"
// are two characters long.
const Designation kDesignations[] = {
    {"0", "#@[\\]^_◆▒┘─│π≠£·A", true},  {"1", "#@[\\]^_`ajqx{|}~A"}, {"2", "#@[\\]^_◆▒┘─│π≠£\uF8FFA", true},
    {"4", "£¾ÿ½¦^_`ajqx¨ƒ¼´A"},                                      // Dutch
    {"5", "#@ÄöÅÜ_éajqxäöåüA"},                                      // Finnish
    {"C", "#@ÄöÅÜ_éajqxäöåüA"},         {"6", "#@ÆØÅ^_`ajqxæøå~A"},  // Norwegian/Danish
    {"E", "#@ÆØÅ^_`ajqxæøå~A"},         {"`", "#@ÆØÅ^_`ajqxæøå~A"},  {"7", "#ÉÄöÅÜ_éajqxäöåüA"},  // Swedish
    {"H", "#ÉÄöÅÜ_éajqxäöåüA"},         {"=", "ùàéçêîèôajqxäöüûA"},                               // Swiss
    {"A", "£@[\\]^_`ajqx{|}~A"},                                      // United Kingdom
    {"B", "#@[\\]^_`ajqx{|}~A"},                                      // United States
    {"K", "#§ÄöÜ^_`ajqxäö¨ßA"},                                       // German
    {"Q", "#àâçêî_ôajqxéùèûA"},                                       // French Canadian
    {"R", "£à°ç§^_`ajqxéùè¨A"},                                       // French
    {"Y", "£§°çé^_ùajqxàòèìA"},                                       // Italian
    {"Z", "£§¡Ñ¿^_`ajqx`°ñçA"},                                       // Spanish
    {"%5", "#@[\\]^_◆▒┘─│π≠£·A", true}, {"%6", "#@ÃÇÕ^_`ajqxãçõ~A"},  // Portuguese
    {"%`", "#@[\\]^_`ajqx{|}~A"},
};

// One emulator goes through the whole table, so each designation must also undo the one before it.
TEST_F(CharacterSetTest, EveryDesignationPrintsItsReplacements) {
    for (const Designation& d : kDesignations) {
        SCOPED_TRACE(d.sequence);
        // Home and erase line come first, so that row 0 holds this designation's text and nothing
        // left from the last one.
        feed(std::string("\033[H\033[2K\033(") + d.sequence + kProbe);
        EXPECT_EQ(screen->rowText(0), d.printed);
        // kProbe is 17 characters, each printed in one cell; j, q and x are at columns 9, 10 and
        // 11. Other replaced characters, such as the diamond at column 7, must not have the bit.
        for (uint64_t c = 0; c < 17; ++c) {
            const bool custom = d.lineDrawing && c >= 9 && c <= 11;
            EXPECT_EQ(screen->row(0).cells[c].attributes.custom != 0, custom) << "column " << c;
        }
    }
}

TEST_F(CharacterSetTest, LineDrawingCharactersCarryTheCustomAttribute) {
    feed("\033(0");
    std::string bytes;
    // 0x5F to 0x7E is the whole range that the line-drawing set replaces or leaves alone as
    // graphics, 32 characters, so the cell at column c shows bytes[c].
    for (char c = 0x5F; c <= 0x7E; ++c) bytes += c;
    feed(bytes);
    EXPECT_EQ(screen->rowText(0), "_◆▒␉␌␍␊°±␤␋┘┐┌└┼⎺⎻─⎼⎽├┤┴┬│≤≥π≠£·");
    // The corners, the crossings, the middle line and the vertical line. The scan lines o, p, r
    // and s are replaced too, but carry no bit.
    const std::string custom = "jklmnqtuvwx";
    for (uint64_t c = 0; c < bytes.size(); ++c) {
        EXPECT_EQ(screen->row(0).cells[c].attributes.custom != 0, custom.find(bytes[c]) != std::string::npos)
            << "byte " << bytes[c];
    }
    // The bit belongs to the character alone: the attributes in use stay without it.
    EXPECT_EQ(emulator->currentAttributes().custom, 0u);
    // With the plain set back, q is an ordinary letter again; it lands in column 32, right after
    // the graphics characters.
    feed("\033(Bq");
    EXPECT_EQ(screen->row(0).cells[bytes.size()].attributes.custom, 0u);
}

TEST_F(CharacterSetTest, LineSizesApplyToTheCursorLineOnly) {
    // Normal size comes last, so that it has a double-width line to undo and leaves the row normal
    // for the check after the loop.
    const std::pair<const char*, uint64_t> sizes[] = {
        {"3", TTLineSizeDoubleHighTop},
        {"4", TTLineSizeDoubleHighBottom},
        {"6", TTLineSizeDoubleWide},
        {"5", TTLineSizeNormal},
    };
    feed("\033[2;3H");
    for (const auto& [final, size] : sizes) {
        feed(std::string("\033#") + final);
        EXPECT_EQ(screen->row(1).size, size) << final;
        EXPECT_EQ(screen->row(0).size, TTLineSizeNormal);
        EXPECT_EQ(screen->row(2).size, TTLineSizeNormal);
        EXPECT_EQ(screen->cursorPosition().line, 1u);
        EXPECT_EQ(screen->cursorPosition().column, 2u);
    }
    feed("\033#7\033#9x");  // not line sizes: cancelled, the next byte printed
    EXPECT_EQ(screen->row(1).size, TTLineSizeNormal);
    EXPECT_EQ(screen->rowText(1), "  x");
}

TEST(CharacterSetLogicalScreen, LineSizeReachesTheSessionsScreenBelowItsScrollback) {
    auto profile = TTBuiltinProfile::sharedBuiltinProfile();
    auto logical = TTLogicalScreen::create(profile, 20, 3);
    TTStandInTabController controller;
    TTVT100Emulator emulator(&controller, std::make_shared<TTLogicalScreenEmulatorScreen>(logical), profile);
    std::string bytes = "a\r\nb\r\nc\r\nd\r\ne\033[2H\033#6";
    std::vector<uint8_t> chunk(bytes.begin(), bytes.end());
    emulator.decodeData(std::span<uint8_t>(chunk));
    ASSERT_EQ(logical->scrollbackLineCount(), 2u);
    EXPECT_EQ(logical->sizeForLine(3), TTLineSizeDoubleWide);
    EXPECT_EQ(logical->sizeForLine(2), TTLineSizeNormal);
    EXPECT_EQ(logical->cursorLineSize(), TTLineSizeDoubleWide);
}

}  // namespace
