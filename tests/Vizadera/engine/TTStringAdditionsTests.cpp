/*
 * Checks the functions of TTStringAdditions, mostly as tables or pairs of an input and the exact
 * output it must give. The quoting functions get a second kind of check: their output is put into
 * a command line for /bin/sh and the text the shell prints is compared with the original. The
 * tables thus pin the spelling of the result, while the shell runs pin its meaning. The later
 * tests cover paths, control characters, newlines, truncation, man page references, arguments and
 * menu key equivalents.
 */
#include "Vizadera/engine/TTStringAdditions.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

using namespace TTStringAdditions;

namespace {

struct Case {
    std::string input;
    std::string expected;
};

// What /bin/sh reads back from a line "printf %s <word>", so that quoting is checked by a real shell.
std::string shellReadsBack(const std::string& word) {
    // printf repeats its format for extra arguments and puts nothing between them, so a word the
    // shell splits loses its blanks: an unquoted "a b" would read back as "ab" and fail the
    // comparison.
    const std::string line = "printf %s " + word;
    // execl takes variable arguments, so the list has to end in a null of pointer type; the cast
    // makes sure of that.
    return halvex::test::captureChildOutput(
        [&] { execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr)); });
}

}  // namespace

TEST(TTStringAdditions, ShellQuotingArgument) {
    // The rows show how a form is chosen. Blanks or shell characters alone give single quotes,
    // while a single quote, tilde or backslash in the text gives backslashes instead. A leading
    // "~/" stays bare in that form so that the shell expands it. A line feed overrides this:
    // "it's\n" is quoted with its apostrophe written as '\'', and "~/x\ny" is quoted whole, which
    // makes its tilde literal.
    const std::vector<Case> cases = {
        {"a b", "'a b'"},
        {"it's", "it\\'s"},
        {"~/My Files", "~/My\\ Files"},
        {"x~y", "x\\~y"},
        {"abc", "abc"},
        {"", "''"},
        {"a\\b c", "a\\\\b\\ c"},
        {"$(rm -rf x); `y`", "'$(rm -rf x); `y`'"},
        {"é ü", "'é ü'"},
        // A line feed: single quotes, since a backslash before it is a line continuation.
        {"a\nb", "'a\nb'"},
        // Other controls keep the escaped form; U+001E marks a space inside command words.
        {"a\x1e" "b", "a\x1e" "b"},
        {"x\ty~", "x\\\ty\\~"},
        {"it's\n", "'it'\\''s\n'"},
        {"~/x\ny", "'~/x\ny'"},
    };
    for (const auto& c : cases) EXPECT_EQ(stringByShellQuotingArgument(c.input), c.expected) << c.input;
}

TEST(TTStringAdditions, ShellReadsQuotedArgumentBackUnchanged) {
    // No text here starts with "~/", because stringByShellQuotingArgument leaves that prefix to
    // the shell, which would print the home directory instead of the text.
    for (const std::string text : {"a b", "it's", "x~y", "a\\b", "a\nb", "it's\n\tx", "$HOME;|&<>()*?[]#=%{},:\"!",
                                   "a\x1e" "b c", "tab\there\r\x1b[0m"}) {
        EXPECT_EQ(shellReadsBack(stringByShellQuotingArgument(text)), text) << text;
        EXPECT_EQ(shellReadsBack(escapedFilename(text)), text) << text;
    }
}

TEST(TTStringAdditions, ShellQuotedEmptyArgumentStaysAnArgument) {
    // The format is applied once per argument, so an empty argument lost in parsing would print
    // [a][b] without the middle pair of brackets.
    const std::string line = "printf '[%s]' a " + stringByShellQuotingArgument("") + " b";
    EXPECT_EQ(halvex::test::captureChildOutput(
                  [&] { execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr)); }),
              "[a][][b]");
}

TEST(TTStringAdditions, PathEscaping) {
    EXPECT_EQ(stringByEscapingPath("~/a b"), "~/a\\ b");
    // Unlike stringByEscapingPath, escapedFilename treats the tilde as part of the name and
    // escapes it, so the shell does not expand it.
    EXPECT_EQ(escapedFilename("~/a b"), "\\~/a\\ b");
    EXPECT_EQ(stringByEscapingPath("/tmp/(x)&y"), "/tmp/\\(x\\)\\&y");
    EXPECT_EQ(stringByEscapingPath(std::string(kShellSpecialCharacters).substr(0, 4)), "\\\\\\!\\|\\&");
    // A line feed in a file name: quoted, the home prefix still outside so that it expands.
    EXPECT_EQ(stringByEscapingPath("~/a\nb"), "~/'a\nb'");
    EXPECT_EQ(stringByEscapingPath("/a\nb"), "'/a\nb'");
    EXPECT_EQ(escapedFilename("~/a\nb"), "'~/a\nb'");
    EXPECT_EQ(escapedFilename("a\x1e" "b c"), "a\x1e" "b\\ c");
}

TEST(TTStringAdditions, EscapedForSecurity) {
    // The control character stays in the string and gets a backslash before it; it is not removed.
    EXPECT_EQ(escapedForSecurity("a\x1b[1mb"), "a\\\x1b[1mb");
    EXPECT_EQ(escapedForSecurity("x\u200By\u0085"), "x\\\u200By\\\u0085");  // Cf and a C1 control
    EXPECT_EQ(escapedForSecurity("plain é"), "plain é");
}

TEST(TTStringAdditions, FindingPath) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"file:///Users/me/My%20File.txt", "/Users/me/My File.txt"},
        {"  <file://localhost/tmp/a%C3%A9/>  ", "/tmp/aé"},
        {"  ~/Documents/My\\ File  ", "~/Documents/My File"},
        {"/tmp/a\\ ", "/tmp/a "},
        {"/tmp/a\\\\b", "/tmp/a\\b"},
        {"\t/tmp/x\n", "/tmp/x"},
        {"letters/first", std::nullopt},
        {"   ", std::nullopt},
        {"", std::nullopt},
        {"<~/x>", std::nullopt},
        {"file:///bad%zz", std::nullopt},
        {"http://host/x", std::nullopt},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(stringByFindingPath(input), expected) << input;
}

TEST(TTStringAdditions, VisualizingControlCharacters) {
    // Tab and line feed become octal, other C0 controls caret notation. Values from 0x80 up are
    // shown as M plus the value less 0x80: 0x85 is 0x80 + 0x05, so M^E, and byte 0xE9 is 0x80 +
    // 0x69, so M-i. The exception is byte 0xA0, which becomes octal \240. The separators go byte
    // by byte, high byte first: U+3000 is 0x30 then 0x00, giving -0 and ^@.
    const std::vector<Case> cases = {
        {"plain \\ text é \u00a0\u00ad\U0001F600", "plain \\ text é \u00a0\u00ad\U0001F600"},
        {"a\tb\nc", "a\\011b\\012c"},
        {std::string("\x01\x1b\x7f\r", 4), "^A^[^?^M"},
        {std::string(1, '\0') + "x", "^@x"},
        {"\u0085\u009b", "M^EM^["},  // C1 controls by value
        {"\u2028\u3000", "\\040-(-0^@"},  // separators that are not graphic, by value bytes
        {"\xe9x", "M-ix"},                // invalid bytes by byte value
        {"\xa0", "\\240"},
        {"\xff", "M^?"},
    };
    for (const auto& c : cases) {
        const std::string out = stringByVisualizingControlCharacters(c.input);
        EXPECT_EQ(out, c.expected) << c.input;
        // Holds for the rows with invalid input bytes too, since those bytes are replaced by ASCII
        // text.
        EXPECT_TRUE(isValidUTF8(out));
    }
}

TEST(TTStringAdditions, NormalizingNewlines) {
    EXPECT_EQ(stringByNormalizingNewlines("a\r\nb\nc\rd"), "a\rb\rc\rd");
    // A pair counts as one newline: the input reads as \n, \r\n, \r, \r, hence four results from
    // five characters.
    EXPECT_EQ(stringByNormalizingNewlines("\n\r\n\r\r"), "\r\r\r\r");
}

TEST(TTStringAdditions, TruncatingInMiddleCountsComposedCharacters) {
    const std::string forty = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
    // Half of 30 is kept at either end, 15 characters each, and the ellipsis comes on top, making
    // 31.
    EXPECT_EQ(stringByTruncatingInMiddleToLength(forty, 30), "abcdefghijklmno\u2026z0123456789ABCD");
    EXPECT_EQ(stringByTruncatingInMiddleToLength(forty, 40), forty);
    EXPECT_EQ(stringByTruncatingInMiddleToLength("abcdef", 4), "ab\u2026ef");  // even N gives N+1
    // Half of 1 rounds down to 0, so nothing but the ellipsis is left.
    EXPECT_EQ(stringByTruncatingInMiddleToLength("abcdef", 1), "\u2026");
    // e + combining acute, and a surrogate pair, count as one each: six composed characters,
    // more UTF-16 units than N, yet not truncated.
    const std::string composed = "e\u0301e\u0301\U0001F600\U0001F600xy";
    EXPECT_EQ(stringByTruncatingInMiddleToLength(composed, 6), composed);
    // 5 / 2 is 2, so two composed characters stay at either end and the two emoji drop out; no
    // accent is parted from its letter.
    EXPECT_EQ(stringByTruncatingInMiddleToLength(composed, 5), "e\u0301e\u0301\u2026xy");
}

TEST(TTStringAdditions, ManPageReferenceComponents) {
    using V = std::vector<std::string>;
    // The name comes first in the result whichever way round the text has it. Text that does not
    // fit a reference, such as "a b c", comes back whole as a single component.
    EXPECT_EQ(manPageReferenceComponents("ls(1)"), (V{"ls", "1"}));
    EXPECT_EQ(manPageReferenceComponents("1 ls"), (V{"ls", "1"}));
    EXPECT_EQ(manPageReferenceComponents("printf 3"), (V{"printf", "3"}));
    EXPECT_EQ(manPageReferenceComponents("open(2)  "), (V{"open", "2"}));
    EXPECT_EQ(manPageReferenceComponents("tar n"), (V{"tar", "n"}));
    EXPECT_EQ(manPageReferenceComponents("word"), (V{"word"}));
    EXPECT_EQ(manPageReferenceComponents("a b c"), (V{"a b c"}));
}

TEST(TTStringAdditions, ArgumentsAndPathComponents) {
    using V = std::vector<std::string>;
    // The split is made at each single space, so two in a row yield an empty argument. The first
    // argument is cut down to its last path component.
    EXPECT_EQ(arguments("/usr/bin/vim -u  x"), (V{"vim", "-u", "", "x"}));
    EXPECT_EQ(arguments(""), (V{""}));
    EXPECT_EQ(lastPathComponent("/usr/bin/"), "bin");
    EXPECT_EQ(lastPathComponent("/"), "/");
    EXPECT_EQ(lastPathComponent("name"), "name");
}

TEST(TTStringAdditions, StringWithCharacter) {
    EXPECT_EQ(stringWithCharacter(u'\u001E', 2), "\x1e\x1e");
    EXPECT_EQ(stringWithCharacter(u'\u00e9', 3), "ééé");
    EXPECT_EQ(stringWithCharacter(u'x', 0), "");
    // A lone surrogate has no UTF-8 form, so the replacement character stands in for it.
    EXPECT_EQ(stringWithCharacter(u'\xD800', 1), "\uFFFD");
}

TEST(TTStringAdditions, EquivalentStringForMenuItem) {
    using M = TTMenuItemKeyEquivalent;
    EXPECT_EQ(equivalentStringForMenuItem({"", M::Command}), "");
    EXPECT_EQ(equivalentStringForMenuItem({"t", M::Command}), "\u2318T");
    // An upper-case key implies Shift, although the modifiers passed in hold Command alone.
    EXPECT_EQ(equivalentStringForMenuItem({"T", M::Command}), "\u21E7\u2318T");
    EXPECT_EQ(equivalentStringForMenuItem({"\u00c9", M::Control | M::Option | M::Command}),
              "\u2303\u2325\u21E7\u2318\u00c9");
    EXPECT_EQ(equivalentStringForMenuItem({"\u0394", 0}), "\u0394");  // upper case, but past U+00FF
}
