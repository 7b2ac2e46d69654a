/*
 * Maps single bytes to UTF-8 replacement texts for the character sets a terminal can designate.
 * Constant lists of byte and text pairs are converted, on first use, into entry arrays inside one
 * static object, together with vectors that point at those arrays. Lookups search the vectors by
 * designator and answer pointers into that object, so it must stay where it was built. Plain and
 * percent designators have separate lists, and the VT52 graphics set is reached only through its
 * own function.
 */
#include "Vizadera/engine/TTCharacterSets.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

// One substitution as written in the tables. The text must be a string literal or otherwise
// outlive the program's use of it, because the entry built from it keeps the pointer and copies
// nothing.
struct Replacement {
    char byte;
    const char8_t* text;
    bool custom = false;
};

// Names the third initialiser in the table rows; rows that omit it get false from the member's
// default.
constexpr bool kCustom = true;

// DEC Special Graphics; the box-drawing characters are drawn by the view itself.
constexpr Replacement kSpecialGraphics[] = {
    {'`', u8"◆"},          {'a', u8"▒"},          {'b', u8"␉"},          {'c', u8"␌"},
    {'d', u8"␍"},          {'e', u8"␊"},          {'f', u8"°"},          {'g', u8"±"},
    {'h', u8"␤"},          {'i', u8"␋"},          {'j', u8"┘", kCustom}, {'k', u8"┐", kCustom},
    {'l', u8"┌", kCustom}, {'m', u8"└", kCustom}, {'n', u8"┼", kCustom}, {'o', u8"⎺"},
    {'p', u8"⎻"},          {'q', u8"─", kCustom}, {'r', u8"⎼"},          {'s', u8"⎽"},
    {'t', u8"├", kCustom}, {'u', u8"┤", kCustom}, {'v', u8"┴", kCustom}, {'w', u8"┬", kCustom},
    {'x', u8"│", kCustom}, {'y', u8"≤"},          {'z', u8"≥"},          {'{', u8"π"},
    {'|', u8"≠"},          {'}', u8"£"},          {'~', u8"·"},
};
// Sizes both the standard and the variant array, so that one can be assigned to the other; the
// table has 31 rows, from '`' to '~'.
constexpr size_t kSpecialGraphicsCount = std::size(kSpecialGraphics);
// The variant set shows "~" as a private-use character.
constexpr const char8_t* kVariantTilde = u8"\uF8FF";

// The national sets from here on list only the bytes they replace, in ascending order. Here '#'
// gives a two-byte UTF-8 text, C2 A3, so a replacement may be longer than the byte it stands for.
constexpr Replacement kDutch[] = {
    {'#', u8"£"}, {'@', u8"¾"}, {'[', u8"ÿ"}, {'\\', u8"½"}, {']', u8"¦"},
    {'{', u8"¨"}, {'|', u8"ƒ"}, {'}', u8"¼"}, {'~', u8"´"},
};
constexpr Replacement kFinnish[] = {
    {'[', u8"Ä"}, {'\\', u8"ö"}, {']', u8"Å"}, {'^', u8"Ü"}, {'`', u8"é"},
    {'{', u8"ä"}, {'|', u8"ö"},  {'}', u8"å"}, {'~', u8"ü"},
};
constexpr Replacement kNorwegianDanish[] = {
    {'[', u8"Æ"}, {'\\', u8"Ø"}, {']', u8"Å"}, {'{', u8"æ"}, {'|', u8"ø"}, {'}', u8"å"},
};
constexpr Replacement kSwedish[] = {
    {'@', u8"É"}, {'[', u8"Ä"}, {'\\', u8"ö"}, {']', u8"Å"}, {'^', u8"Ü"},
    {'`', u8"é"}, {'{', u8"ä"}, {'|', u8"ö"},  {'}', u8"å"}, {'~', u8"ü"},
};
constexpr Replacement kSwiss[] = {
    {'#', u8"ù"}, {'@', u8"à"}, {'[', u8"é"}, {'\\', u8"ç"}, {']', u8"ê"}, {'^', u8"î"},
    {'_', u8"è"}, {'`', u8"ô"}, {'{', u8"ä"}, {'|', u8"ö"},  {'}', u8"ü"}, {'~', u8"û"},
};
// A single replacement is enough for a set; it still gets its own array and vector like the longer
// ones.
constexpr Replacement kUnitedKingdom[] = {
    {'#', u8"£"},
};
constexpr Replacement kGerman[] = {
    {'@', u8"§"}, {'[', u8"Ä"}, {'\\', u8"ö"}, {']', u8"Ü"},
    {'{', u8"ä"}, {'|', u8"ö"}, {'}', u8"¨"},  {'~', u8"ß"},
};
constexpr Replacement kFrenchCanadian[] = {
    {'@', u8"à"}, {'[', u8"â"}, {'\\', u8"ç"}, {']', u8"ê"}, {'^', u8"î"},
    {'`', u8"ô"}, {'{', u8"é"}, {'|', u8"ù"},  {'}', u8"è"}, {'~', u8"û"},
};
constexpr Replacement kFrench[] = {
    {'#', u8"£"}, {'@', u8"à"}, {'[', u8"°"}, {'\\', u8"ç"}, {']', u8"§"},
    {'{', u8"é"}, {'|', u8"ù"}, {'}', u8"è"}, {'~', u8"¨"},
};
constexpr Replacement kItalian[] = {
    {'#', u8"£"}, {'@', u8"§"}, {'[', u8"°"}, {'\\', u8"ç"}, {']', u8"é"},
    {'`', u8"ù"}, {'{', u8"à"}, {'|', u8"ò"}, {'}', u8"è"},  {'~', u8"ì"},
};
constexpr Replacement kSpanish[] = {
    {'#', u8"£"}, {'@', u8"§"}, {'[', u8"¡"}, {'\\', u8"Ñ"}, {']', u8"¿"},
    {'{', u8"`"}, {'|', u8"°"}, {'}', u8"ñ"}, {'~', u8"ç"},
};
constexpr Replacement kPortuguese[] = {
    {'[', u8"Ã"}, {'\\', u8"Ç"}, {']', u8"Õ"}, {'{', u8"ã"}, {'|', u8"ç"}, {'}', u8"õ"},
};

// VT52 graphics. U+F87F after a character marks the variant form the view may draw
// differently (the scan lines in the upper and lower halves of a cell).
constexpr Replacement kVT52Graphics[] = {
    {'^', u8" "},        {'_', u8" "},        {'`', u8" "},        {'a', u8"█"}, {'b', u8"⅟"},
    {'c', u8"3⁄\uF87F"}, {'d', u8"5⁄\uF87F"}, {'e', u8"7⁄\uF87F"}, {'f', u8"°"}, {'g', u8"±"},
    {'h', u8"→"},        {'i', u8"…"},        {'j', u8"÷"},        {'k', u8"↓"}, {'l', u8"⎺"},
    {'m', u8"⎺\uF87F"},  {'n', u8"⎻"},        {'o', u8"⎻\uF87F"},  {'p', u8"─"}, {'q', u8"─\uF87F"},
    {'r', u8"⎼"},        {'s', u8"⎼\uF87F"},  {'t', u8"₀"},        {'u', u8"₁"}, {'v', u8"₂"},
    {'w', u8"₃"},        {'x', u8"₄"},        {'y', u8"₅"},        {'z', u8"₆"}, {'{', u8"₇"},
    {'|', u8"₈"},        {'}', u8"₉"},        {'~', u8"¶"},
};

// The length counts UTF-8 bytes without the terminating zero, not characters: "◆" gives 3, and the
// VT52 text for 'c' gives 7, one for the digit and three each for the slash and U+F87F.
TTTranslationEntry entry(const Replacement& r) {
    return {static_cast<uint8_t>(r.byte), reinterpret_cast<const uint8_t*>(r.text),
            static_cast<uint32_t>(std::char_traits<char8_t>::length(r.text)), r.custom};
}

// N is deduced from the table, so a row added there reaches the array, provided the array's
// declared size also comes from std::size.
template <size_t N>
std::array<TTTranslationEntry, N> entries(const Replacement (&replacements)[N]) {
    std::array<TTTranslationEntry, N> out{};
    for (size_t i = 0; i < N; ++i) out[i] = entry(replacements[i]);
    return out;
}

// Borrows the array's storage instead of copying it, so the set must outlive the vector and must
// not move; a temporary array passed here would leave a dangling pointer.
template <size_t N>
TTTranslationVector vector(char designator, const std::array<TTTranslationEntry, N>& set) {
    // Going through uint8_t first keeps a char above 0x7F from being sign-extended where char is
    // signed.
    return {static_cast<uint16_t>(static_cast<uint8_t>(designator)), set.data(), static_cast<uint32_t>(N)};
}

// A set without replacements: no entries and a count of zero. It still has a designator, so
// looking up 'B' finds a vector, whereas an unknown designator gives a null pointer.
TTTranslationVector identity(char designator) {
    return {static_cast<uint16_t>(static_cast<uint8_t>(designator)), nullptr, 0};
}

// Owns the entry arrays and the vectors that point into them. A copy would have vectors still
// pointing at the original's arrays, which is why the object is handed out by reference only.
// Member initialisers run before the constructor body, so the arrays are filled when the body uses
// them.
struct Tables {
    Tables() {
        specialGraphicsVariant = specialGraphics;
        // Relies on '~' being the last row of the special graphics table; a row added after it
        // would be overwritten in its place.
        specialGraphicsVariant.back() = entry({'~', kVariantTilde});
        // Must stay in ascending order of designator byte, as the lookup is a binary search:
        // digits, then '=', capitals and '`'. Several designators share one array, such as '5' and
        // 'C' for the Finnish set or '6', 'E' and '`' for the Norwegian and Danish one.
        plain = {
            vector('0', specialGraphics),
            identity('1'),
            vector('2', specialGraphicsVariant),
            vector('4', dutch),
            vector('5', finnish),
            vector('6', norwegianDanish),
            vector('7', swedish),
            vector('=', swiss),
            vector('A', unitedKingdom),
            identity('B'),
            vector('C', finnish),
            vector('E', norwegianDanish),
            vector('H', swedish),
            vector('K', german),
            vector('Q', frenchCanadian),
            vector('R', french),
            vector('Y', italian),
            vector('Z', spanish),
            vector('`', norwegianDanish),
        };
        // Also ascending. The same byte means something else here: '5' selects special graphics,
        // while in the plain list it selects the Finnish set.
        percent = {vector('5', specialGraphics), vector('6', portuguese)};
        // Kept out of both lists, because its designator '0' already belongs to special graphics
        // in the plain one.
        vt52 = vector('0', vt52Graphics);
    }

    std::array<TTTranslationEntry, kSpecialGraphicsCount> specialGraphics = entries(kSpecialGraphics);
    std::array<TTTranslationEntry, kSpecialGraphicsCount> specialGraphicsVariant{};
    std::array<TTTranslationEntry, std::size(kDutch)> dutch = entries(kDutch);
    std::array<TTTranslationEntry, std::size(kFinnish)> finnish = entries(kFinnish);
    std::array<TTTranslationEntry, std::size(kNorwegianDanish)> norwegianDanish = entries(kNorwegianDanish);
    std::array<TTTranslationEntry, std::size(kSwedish)> swedish = entries(kSwedish);
    std::array<TTTranslationEntry, std::size(kSwiss)> swiss = entries(kSwiss);
    std::array<TTTranslationEntry, std::size(kUnitedKingdom)> unitedKingdom = entries(kUnitedKingdom);
    std::array<TTTranslationEntry, std::size(kGerman)> german = entries(kGerman);
    std::array<TTTranslationEntry, std::size(kFrenchCanadian)> frenchCanadian = entries(kFrenchCanadian);
    std::array<TTTranslationEntry, std::size(kFrench)> french = entries(kFrench);
    std::array<TTTranslationEntry, std::size(kItalian)> italian = entries(kItalian);
    std::array<TTTranslationEntry, std::size(kSpanish)> spanish = entries(kSpanish);
    std::array<TTTranslationEntry, std::size(kPortuguese)> portuguese = entries(kPortuguese);
    std::array<TTTranslationEntry, std::size(kVT52Graphics)> vt52Graphics = entries(kVT52Graphics);

    // The size must match the number of vectors listed in the constructor: spare elements would be
    // zero-filled at the end, with designator 0, and break the ascending order.
    std::array<TTTranslationVector, 19> plain{};
    std::array<TTTranslationVector, 2> percent{};
    TTTranslationVector vt52{};
};

const Tables& tables() {
    // Built once, on the first call; C++ makes this initialisation safe when several threads
    // arrive together.
    static const Tables built;
    return built;
}

}  // namespace

// The span views static storage, so callers may keep it without owning anything.
std::span<const TTTranslationVector> TTDesignationVectors(bool percent) {
    const Tables& t = tables();
    return percent ? std::span<const TTTranslationVector>(t.percent)
                   : std::span<const TTTranslationVector>(t.plain);
}

const TTTranslationVector* TTTranslationVectorForDesignator(uint8_t final, bool percent) {
    const std::span<const TTTranslationVector> vectors = TTDesignationVectors(percent);
    // Finds the first vector whose designator is not below the byte asked for, which need not be a
    // match.
    const auto found =
        std::lower_bound(vectors.begin(), vectors.end(), final,
                         [](const TTTranslationVector& v, uint8_t f) { return v.designator < f; });
    // For '3' the search stops at '4', and for '~' it runs to the end; both give null, hence the
    // two tests, with the end tested before the dereference.
    return found != vectors.end() && found->designator == final ? &*found : nullptr;
}

const TTTranslationVector& TTVT52GraphicsVector() { return tables().vt52; }
