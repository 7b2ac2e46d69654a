/*
 * Reworks UTF-8 text for the terminal: quotes it for a shell, finds file paths in it, makes
 * control characters visible, shortens it and formats menu shortcuts. Character-wise work goes
 * through forEachCharacter, which reports malformed bytes one at a time, so bad input never stops
 * a walk. The shell quoting functions share backslashEscaped and singleQuoted and pick the latter
 * when a line feed is present. stringByFindingPath tries the text as a file URL first and only
 * then as a backslash-escaped path. No state is kept between calls.
 */
#include "Vizadera/engine/TTStringAdditions.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace TTStringAdditions {
namespace {

// NUL never counts as special, whatever the set holds.
bool isShellSpecial(char c) { return c != '\0' && kShellSpecialCharacters.find(c) != std::string_view::npos; }

// Calls f(codePoint, offset, length) for each character; an invalid byte comes as -1, one byte long.
template <typename F>
void forEachCharacter(std::string_view text, F&& f) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        // U8_NEXT can step over several bytes of a broken sequence. Going back to start + 1
        // reports each alone: E2 82 followed by "A" gives -1, -1, "A".
        if (c < 0) i = start + 1;
        f(c, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
    }
}

// A shell reads a backslash before a line feed as a line continuation: the one character that
// backslash escaping cannot carry. Every other character, controls included (U+001E marks a
// space inside command words), reads back unchanged in the escaped form.
bool hasLineFeed(std::string_view text) { return text.find('\n') != std::string_view::npos; }

void appendUTF8(std::string& out, UChar32 c) {
    char buffer[U8_MAX_LENGTH];
    int32_t length = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<uint8_t*>(buffer), length, U8_MAX_LENGTH, c, error);
    // A code point that UTF-8 cannot carry, such as a surrogate, appends nothing.
    if (!error) out.append(buffer, static_cast<std::size_t>(length));
}

std::string singleQuoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
        // added and a new one opened: it's becomes 'it'\''s'.
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

// Backslash before every shell-special character from `from` on.
std::string backslashEscaped(std::string_view text, std::size_t from) {
    std::string out(text.substr(0, from));
    for (std::size_t i = from; i < text.size(); ++i) {
        if (isShellSpecial(text[i])) out += '\\';
        out += text[i];
    }
    return out;
}

// Single-quoted; a leading "~name/" (or "~/") stays outside so that it still expands.
std::string singleQuotedKeepingTilde(std::string_view text) {
    if (!text.empty() && text[0] == '~') {
        const std::size_t slash = text.find('/');
        if (slash != std::string_view::npos) {
            const std::string_view prefix = text.substr(0, slash + 1);
            bool plain = true;
            // Looks only at the name between the tilde and the slash. The prefix has at least
            // those two characters, so the bound cannot wrap; for "~/" the loop does not run.
            for (std::size_t i = 1; i < prefix.size() - 1; ++i) {
                const auto c = static_cast<unsigned char>(prefix[i]);
                if (isShellSpecial(prefix[i]) || c < 0x20 || c == 0x7F) plain = false;
            }
            // "~bob/a b" becomes ~bob/'a b'. If the name itself needs quoting, the whole text is
            // quoted and the tilde no longer expands.
            if (plain) return std::string(prefix) + singleQuoted(text.substr(slash + 1));
        }
    }
    return singleQuoted(text);
}

}  // namespace

bool isWhitespaceOrNewline(char32_t c) {
    // Tab to carriage return and U+0085 are control characters in Unicode, so the separator
    // categories below would miss them.
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85) return true;
    if (c > 0x10FFFF) return false;
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

bool isValidUTF8(std::string_view text) {
    bool valid = true;
    forEachCharacter(text, [&](UChar32 c, std::size_t, std::size_t) {
        if (c < 0) valid = false;
    });
    return valid;
}

std::string stringByShellQuotingArgument(std::string_view text) {
    // Nothing at all would be no argument, and the arguments after it would move up.
    if (text.empty()) return "''";
    if (hasLineFeed(text)) return singleQuoted(text);
    // Despite its name, this is true when the text does hold a backslash, a single quote or a
    // tilde. Such text is escaped with backslashes instead of being quoted.
    const bool hasNoQuoteCharacter = text.find_first_of("\\'~") != std::string_view::npos;
    const bool hasSpecial = text.find_first_of(kShellSpecialCharacters) != std::string_view::npos;
    if (hasNoQuoteCharacter || !hasSpecial) {
        // A leading tilde is copied bare, so the shell can still expand it. Text without special
        // characters comes through this branch unchanged.
        const std::size_t from = (!text.empty() && text[0] == '~') ? 1 : 0;
        return backslashEscaped(text, from);
    }
    return singleQuoted(text);
}

std::string stringByEscapingPathAndInitialTilde(std::string_view text, bool escapeInitialTilde) {
    if (hasLineFeed(text)) return escapeInitialTilde ? singleQuoted(text) : singleQuotedKeepingTilde(text);
    // Only a tilde in first place can be exempt; from there on every special character gets its
    // backslash.
    const std::size_t from = (!escapeInitialTilde && !text.empty() && text[0] == '~') ? 1 : 0;
    return backslashEscaped(text, from);
}

std::string escapedForSecurity(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    forEachCharacter(text, [&](UChar32 c, std::size_t offset, std::size_t length) {
        if (c >= 0) {
            const auto type = u_charType(c);
            // Format characters include invisible ones such as U+202E, which reverses the display
            // order. Malformed bytes skip this test and are copied as they are.
            if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR) out += '\\';
        }
        out.append(text.substr(offset, length));
    });
    return out;
}

// Returns the decoded absolute path, or nothing as soon as one rule for a file URL fails; no
// partly decoded path gets out. The scheme matches in either case, so "FILE:/a" gives "/a".
std::optional<std::string> filePathFromFileURL(std::string_view text) {
    constexpr std::string_view scheme = "file:";
    if (text.size() < scheme.size()) return std::nullopt;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        if (static_cast<char>(std::tolower(static_cast<unsigned char>(text[i]))) != scheme[i]) return std::nullopt;
    }
    // A URL holds no spaces, controls or raw non-ASCII bytes.
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F) return std::nullopt;
    }
    std::string_view rest = text.substr(scheme.size());
    // Drops the host: "//host/a" becomes "/a". With no slash after the host the rest is empty and
    // is rejected below.
    if (rest.substr(0, 2) == "//") {
        const std::size_t slash = rest.find('/', 2);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    // The query and fragment are cut before decoding, so an encoded "%3F" stays in the path as a
    // question mark.
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.empty() || rest[0] != '/') return std::nullopt;
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        if (i + 2 >= rest.size() || !std::isxdigit(static_cast<unsigned char>(rest[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(rest[i + 2])))
            return std::nullopt;
        const char hex[3] = {rest[i + 1], rest[i + 2], '\0'};
        const char byte = static_cast<char>(std::strtol(hex, nullptr, 16));
        // A zero byte would end the path early in any C call that takes it.
        if (byte == '\0') return std::nullopt;
        path += byte;
        i += 2;
    }
    // This has to wait until all is decoded, because one character may span several escapes, as in
    // "%C3%A9". A lone "%FF" is rejected here.
    if (!isValidUTF8(path)) return std::nullopt;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::optional<std::string> stringByFindingPath(std::string_view text) {
    // Offsets of the first and last non-whitespace characters.
    std::optional<std::size_t> first;
    std::size_t lastEnd = 0;
    forEachCharacter(text, [&](UChar32 c, std::size_t offset, std::size_t length) {
        // Malformed bytes count as text, not as whitespace.
        if (c >= 0 && isWhitespaceOrNewline(static_cast<char32_t>(c))) return;
        if (!first) first = offset;
        lastEnd = offset + length;
    });
    if (!first) return std::nullopt;

    std::string_view trimmed = text.substr(*first, lastEnd - *first);
    if (trimmed.size() > 2 && trimmed.front() == '<' && trimmed.back() == '>')
        trimmed = trimmed.substr(1, trimmed.size() - 2);
    if (auto path = filePathFromFileURL(trimmed)) return path;

    if (text[*first] != '~' && text[*first] != '/') return std::nullopt;

    std::string out;
    std::optional<std::size_t> lastEscapedEnd;
    bool escaping = false;
    // Runs to the end of the text, not of trimmed, because an escaped space at the end belongs to
    // the path.
    forEachCharacter(text.substr(*first), [&](UChar32 c, std::size_t offset, std::size_t length) {
        // The backslash is dropped and the next character taken literally, so two backslashes give
        // one. A lone backslash at the very end disappears.
        if (!escaping && c == '\\') {
            escaping = true;
            return;
        }
        out.append(text.substr(*first + offset, length));
        if (escaping) lastEscapedEnd = out.size();
        escaping = false;
    });

    std::optional<std::size_t> keepEnd;
    forEachCharacter(out, [&](UChar32 c, std::size_t offset, std::size_t length) {
        if (c < 0 || !isWhitespaceOrNewline(static_cast<char32_t>(c))) keepEnd = offset + length;
    });
    if (!keepEnd) return out;
    std::size_t end = *keepEnd;
    // For "/a" followed by an escaped space and a plain one, the last non-whitespace ends at 2 and
    // the last escaped character at 3, so just the escaped space is kept.
    if (lastEscapedEnd && *lastEscapedEnd > end) end = *lastEscapedEnd;
    out.resize(end);
    return out;
}

namespace {

// What vis leaves as it is under a UTF-8 character type: every character the C library calls
// graphic, and the space; tab and newline are encoded too (they are asked for).
bool isVisible(UChar32 c) {
    if (c == ' ') return true;
    switch (u_charType(c)) {
        case U_CONTROL_CHAR:
        case U_UNASSIGNED:
        case U_SURROGATE:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
            return false;
        case U_SPACE_SEPARATOR:
            return c == 0x00A0 || c == 0x2007 || c == 0x202F;  // the no-break spaces are graphic
        default:
            return true;
    }
}

// One byte of a value in vis's default style without backslashes: "^X", "M-x", "M^X", and
// octal for a (meta) space and for the characters asked to be encoded (tab, newline).
void appendVisualizedByte(std::string& out, unsigned char b, bool octal) {
    const unsigned char low = b & 0x7F;
    // Tab becomes \011, and byte A0, a space with the high bit set, becomes \240.
    if (octal || low == ' ') {
        out += '\\';
        out += static_cast<char>('0' + ((b >> 6) & 3));
        out += static_cast<char>('0' + ((b >> 3) & 7));
        out += static_cast<char>('0' + (b & 7));
        return;
    }
    // Byte E9 becomes M-i, and 85 becomes M^E. A printable byte without the high bit gets only the
    // dash, so U+2028, with the value bytes 20 and 28, comes out as \040-(.
    if (b & 0x80) out += 'M';
    if (low < 0x20 || low == 0x7F) {
        out += '^';
        // Adding '@' (0x40) turns 1B into ^[; for 7F that sum is no ASCII character, hence the
        // question mark.
        out += low == 0x7F ? '?' : static_cast<char>(low + '@');
    } else {
        out += '-';
        out += static_cast<char>(low);
    }
}

}  // namespace

std::string stringByVisualizingControlCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    forEachCharacter(text, [&](UChar32 c, std::size_t offset, std::size_t length) {
        if (c < 0) {  // not UTF-8: the byte itself is shown
            appendVisualizedByte(out, static_cast<unsigned char>(text[offset]), false);
            return;
        }
        if (isVisible(c)) {
            out.append(text.substr(offset, length));
            return;
        }
        // The character's value, byte by byte from its highest non-zero byte, as vis does.
        const bool octal = c == '\t' || c == '\n';
        bool started = false;
        for (int shift = 24; shift >= 0; shift -= 8) {
            const auto b = static_cast<unsigned char>((static_cast<uint32_t>(c) >> shift) & 0xFF);
            // Leading zero bytes are skipped, but the last byte is always written, so U+0000 still
            // shows as ^@.
            if (b != 0 || shift == 0) started = true;
            if (started) appendVisualizedByte(out, b, octal);
        }
    });
    return out;
}

// CR LF and a lone LF each become one CR, and a lone CR stays: "a\r\nb\nc" becomes "a\rb\rc".
std::string stringByNormalizingNewlines(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += '\r';
            ++i;
        } else if (text[i] == '\n') {
            out += '\r';
        } else {
            out += text[i];
        }
    }
    return out;
}

// Keeps n / 2 composed characters at each end with an ellipsis between: "abcdefgh" with n = 4
// gives "ab…gh". The first test counts UTF-16 units, the cut itself counts clusters.
std::string stringByTruncatingInMiddleToLength(std::string_view text, std::size_t n) {
    std::size_t utf16Length = 0;
    forEachCharacter(text, [&](UChar32 c, std::size_t, std::size_t) { utf16Length += c > 0xFFFF ? 2 : 1; });
    if (n >= utf16Length) return std::string(text);

    // Composed characters are grapheme clusters; their boundaries are UTF-8 offsets here.
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    UBreakIterator* breaks = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    if (U_SUCCESS(status)) ubrk_setUText(breaks, utext, &status);
    // If ICU cannot supply boundaries, the text is returned uncut.
    if (U_FAILURE(status)) {
        if (breaks) ubrk_close(breaks);
        if (utext) utext_close(utext);
        return std::string(text);
    }
    std::vector<std::size_t> boundaries;  // ends of the clusters, as many as needed to pass n
    for (int32_t b = ubrk_next(breaks); b != UBRK_DONE && boundaries.size() <= n; b = ubrk_next(breaks))
        boundaries.push_back(static_cast<std::size_t>(b));
    std::string result(text);
    // Text can exceed n in UTF-16 units but not in clusters: two emoji of two units each with n =
    // 2 stay whole.
    if (boundaries.size() > n) {
        const std::size_t half = n / 2;
        // With n 0 or 1 half is 0, so both ends are empty and only the ellipsis remains.
        const std::size_t headEnd = half == 0 ? 0 : boundaries[half - 1];
        std::size_t tailStart = text.size();
        // Starts at the end of the text and steps back one cluster per turn, so the tail never
        // begins inside a cluster.
        int32_t b = ubrk_last(breaks);
        for (std::size_t i = 0; i < half && b != UBRK_DONE; ++i) {
            b = ubrk_previous(breaks);
            if (b != UBRK_DONE) tailStart = static_cast<std::size_t>(b);
        }
        result = std::string(text.substr(0, headEnd)) + "\u2026" + std::string(text.substr(tailStart));
    }
    ubrk_close(breaks);
    utext_close(utext);
    return result;
}

// Returns name and section in that order, whichever came first: "ls(1)" and "1 ls" both give "ls",
// "1". Text that does not split into exactly two pieces comes back whole as a single element.
std::vector<std::string> manPageReferenceComponents(std::string_view text) {
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '(' || c == ')') {
            if (!piece.empty()) pieces.push_back(std::move(piece));
            // A moved-from string has unspecified contents, so it is cleared before it collects
            // the next piece.
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    if (pieces.size() != 2) return {std::string(text)};

    // The integer value of a text as the host reads it: leading digits after optional
    // whitespace and sign, 0 when there are none.
    const auto intValue = [](const std::string& s) {
        errno = 0;
        const long long v = std::strtoll(s.c_str(), nullptr, 10);
        if (v > INT_MAX) return static_cast<long long>(INT_MAX);
        if (v < INT_MIN) return static_cast<long long>(INT_MIN);
        return v;
    };
    const auto characterCount = [](const std::string& s) {
        std::size_t n = 0;
        forEachCharacter(s, [&](UChar32, std::size_t, std::size_t) { ++n; });
        return n;
    };
    const std::string& a = pieces[0];
    const std::string& b = pieces[1];
    // The second piece is the section if it starts with a positive number, or if it is one
    // character and the first is longer: "open n" keeps its order, "n open" is swapped.
    if (intValue(a) < 1 && (intValue(b) > 0 || (characterCount(a) > 1 && characterCount(b) == 1))) return {a, b};
    return {b, a};
}

// Trailing slashes are ignored: "/a/b//" gives "b". A path of slashes alone gives "/", and an
// empty one stays empty.
std::string lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == "/") return "/";
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Splits at every space without regard to quotes, so two spaces in a row give an empty element.
// Even empty text yields one element, which front() below relies on.
std::vector<std::string> arguments(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t space = text.find(' ', start);
        out.emplace_back(text.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start));
        if (space == std::string_view::npos) break;
        start = space + 1;
    }
    out.front() = lastPathComponent(out.front());
    return out;
}

std::string stringWithCharacter(char16_t c, std::size_t n) {
    std::string one;
    // Half of a surrogate pair is no character by itself and is replaced by U+FFFD.
    appendUTF8(one, U16_IS_SURROGATE(c) ? 0xFFFD : static_cast<UChar32>(c));
    std::string out;
    out.reserve(one.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += one;
    return out;
}

std::string equivalentStringForMenuItem(const TTMenuItemKeyEquivalent& item) {
    if (item.keyEquivalent.empty()) return {};
    std::string out;
    if (item.modifiers & TTMenuItemKeyEquivalent::Control) out += "\u2303";
    if (item.modifiers & TTMenuItemKeyEquivalent::Option) out += "\u2325";
    UChar32 first = 0;
    int32_t index = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(item.keyEquivalent.data()), index,
            static_cast<int32_t>(item.keyEquivalent.size()), first);
    // Shift is shown for an uppercase Latin-1 key, not from the modifiers: "N" gets the arrow, "n"
    // does not, though both end up displayed as N.
    if (first > 0 && first <= 0xFF && u_isupper(first)) out += "\u21E7";
    if (item.modifiers & TTMenuItemKeyEquivalent::Command) out += "\u2318";

    UErrorCode status = U_ZERO_ERROR;
    // UTF-16 never needs more units than UTF-8 needs bytes, so the text fits with its terminator.
    std::u16string utf16(item.keyEquivalent.size() * 2 + 1, u'\0');
    int32_t utf16Length = 0;
    u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &utf16Length, item.keyEquivalent.data(),
                         static_cast<int32_t>(item.keyEquivalent.size()), 0xFFFD, nullptr, &status);
    // On a failed conversion the modifier symbols are kept and the key is shown as given.
    if (U_FAILURE(status)) return out + item.keyEquivalent;
    utf16.resize(static_cast<std::size_t>(utf16Length));
    // Uppercasing can lengthen text, as when U+00DF becomes "SS"; three units are reserved for
    // each one.
    std::u16string upper(utf16.size() * 3 + 1, u'\0');
    const int32_t upperLength = u_strToUpper(upper.data(), static_cast<int32_t>(upper.size()), utf16.data(),
                                             utf16Length, "", &status);
    if (U_FAILURE(status)) return out + item.keyEquivalent;
    // One UTF-16 unit takes at most three UTF-8 bytes; a surrogate pair takes four for its two
    // units.
    std::string utf8(static_cast<std::size_t>(upperLength) * 3 + 1, '\0');
    int32_t utf8Length = 0;
    u_strToUTF8(utf8.data(), static_cast<int32_t>(utf8.size()), &utf8Length, upper.data(), upperLength, &status);
    if (U_FAILURE(status)) return out + item.keyEquivalent;
    utf8.resize(static_cast<std::size_t>(utf8Length));
    return out + utf8;
}

}  // namespace TTStringAdditions
