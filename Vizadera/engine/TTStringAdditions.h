#pragma once
// The shared text rules of the program: shell quoting and path escaping, finding a path in
// pasted or dropped text, making control characters visible, newline normalising, shortening in
// the middle, man-page references and key-equivalent glyphs. Every function takes and returns
// UTF-8 and keeps no state, so all of them may be used from any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace TTStringAdditions {

// The 29 characters a shell treats specially: \ ! | & ; < > ( ) $ ' ` space tab LF CR * ? [ ] # ~ = % { } , : "
inline constexpr std::string_view kShellSpecialCharacters = "\\!|&;<>()$'` \t\n\r*?[]#~=%{},:\"";

// Whitespace and newlines: Unicode Z categories, U+0009 to U+000D and U+0085. Deliberately not
// ICU's u_isWhitespace, which also counts U+001C to U+001F: U+001E marks a space inside a
// command word and must not split it.
bool isWhitespaceOrNewline(char32_t c);

// Quoted as one shell argument. Text holding a backslash, "'" or "~", or no shell-special
// character at all, is escaped (a leading "~" stays unescaped so that it still expands);
// other text, and the empty text, is wrapped in single quotes. Text with a line feed is always
// single-quoted ("'\''" for a quote), because a backslash before a line feed is read as a line
// continuation and the argument would change.
std::string stringByShellQuotingArgument(std::string_view text);

// A backslash before every shell-special character; a leading "~" is skipped unless
// escapeInitialTilde. Text with a line feed is single-quoted instead (a leading "~name/" kept
// outside the quotes when the tilde is not escaped), for the same reason.
std::string stringByEscapingPathAndInitialTilde(std::string_view text, bool escapeInitialTilde);
inline std::string stringByEscapingPath(std::string_view text) { return stringByEscapingPathAndInitialTilde(text, false); }
inline std::string escapedFilename(std::string_view text) { return stringByEscapingPathAndInitialTilde(text, true); }

// A backslash before every control or format character (Unicode Cc and Cf).
std::string escapedForSecurity(std::string_view text);

// The path of a "file:" URL, percent-decoded; none when the text is no well-formed file URL.
std::optional<std::string> filePathFromFileURL(std::string_view text);

// The absolute or home-relative path named by pasted or dropped text: a file URL (also in
// angle brackets), or text starting with "~" or "/" after leading whitespace, with backslash
// escapes removed and unescaped trailing whitespace cut. None for anything else.
std::optional<std::string> stringByFindingPath(std::string_view text);

// Control characters made visible as the C library's vis does under a UTF-8 character type,
// in its default style with tabs and newlines encoded and no backslashes doubled: "^A", "^?",
// "\011" for a tab, "\012" for a newline, "M^E" for U+0085; graphic characters pass
// unchanged. Invalid bytes are shown as their byte value ("M-i"), so the result is always
// UTF-8. Works on the bytes directly: the process's locale is never switched.
std::string stringByVisualizingControlCharacters(std::string_view text);

// Every CR LF becomes one CR, then every remaining LF a CR.
std::string stringByNormalizingNewlines(std::string_view text);

// Shortened in the middle to floor(n/2) composed characters, "…", floor(n/2) composed
// characters, when the text has more than n composed characters; unchanged otherwise.
std::string stringByTruncatingInMiddleToLength(std::string_view text, std::size_t n);

// {name, section} of "ls(1)", "1 ls" or "printf 3"; any other text as a single element.
std::vector<std::string> manPageReferenceComponents(std::string_view text);

// The text split at single spaces (empty pieces kept), the first replaced by its last path
// component.
std::vector<std::string> arguments(std::string_view text);

// The last component of a path: trailing slashes ignored, "/" for the root, "" for "".
std::string lastPathComponent(std::string_view path);

// n copies of the UTF-16 unit c; a lone surrogate unit gives U+FFFD.
std::string stringWithCharacter(char16_t c, std::size_t n);

// The key equivalent of a menu item, as the engine sees it (no toolkit types here).
struct TTMenuItemKeyEquivalent {
    enum Modifier : unsigned { Control = 1u << 0, Option = 1u << 1, Command = 1u << 2 };
    std::string keyEquivalent;  // UTF-8, empty when the item has none
    unsigned modifiers = 0;
};

// The glyph text of a key equivalent: ⌃ ⌥ ⇧ ⌘ as they apply, then the key in upper case. The
// shift glyph is shown when the key is an upper-case letter up to U+00FF.
std::string equivalentStringForMenuItem(const TTMenuItemKeyEquivalent& item);

// Whether the bytes are well-formed UTF-8.
bool isValidUTF8(std::string_view text);

}  // namespace TTStringAdditions
