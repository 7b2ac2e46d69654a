/*
 * Constant tables that tie together the numberings of a text encoding: the string-encoding number
 * a profile stores, the core identifier, and the names that ICU and LANG use. A stored number
 * leads either straight to a convertible entry or, through its core identifier, to the codeset
 * name. The tables are searched from the front and never change, so the functions share no mutable
 * state and need no order of calls. The small numbers stand both in the entry table and in a table
 * of their own, and the two must agree.
 */
#include "Vizadera/engine/TTStringEncodings.h"

#include <array>

namespace {

// Numbers with this bit carry a core identifier in their low 31 bits.
constexpr uint64_t kCoreEncodingFlag = 0x80000000;

// The identifier has to be below 0x80000000, because the OR would swallow a high bit that is
// already set. core(0x020F) gives 0x8000020F.
constexpr uint64_t core(uint32_t identifier) { return kCoreEncodingFlag | identifier; }

// Where ICU has no converter of the same name we take the nearest one it has: the Torvane
// Japanese encoding is decoded as Shift JIS with the yen sign at 5C, the Torvane Chinese and
// Korean encodings as the EUC and Big5 forms they extend.
constexpr TTStringEncodingEntry kEncodings[] = {
    // Unicode
    {TTStringEncodingUTF8, TTCoreEncodingUTF8, "UTF-8", "Unicode (UTF-8)"},
    {10, 0x00000100, "UTF-16", "Unicode (UTF-16)"},
    {0x90000100, 0x10000100, "UTF-16BE", "Unicode (UTF-16BE)"},
    {0x94000100, 0x14000100, "UTF-16LE", "Unicode (UTF-16LE)"},
    {0x8C000100, 0x0C000100, "UTF-32", "Unicode (UTF-32)"},
    {0x98000100, 0x18000100, "UTF-32BE", "Unicode (UTF-32BE)"},
    {0x9C000100, 0x1C000100, "UTF-32LE", "Unicode (UTF-32LE)"},
    {0x84000100, 0x04000100, "UTF-7", "Unicode (UTF-7)"},
    // Western and Central European
    {30, 0x0000, "windows-10000", "Western (Torvane Roman)"},
    {1, 0x0600, "US-ASCII", "Western (ASCII)"},
    {7, 0x0201, "ISO-8859-1", "Western (ISO Latin 1)"},
    {core(0x020F), 0x020F, "ISO-8859-15", "Western (ISO Latin 9)"},
    {core(0x020E), 0x020E, "ISO-8859-14", "Celtic (ISO Latin 8)"},
    {core(0x0203), 0x0203, "ISO-8859-3", "Western (ISO Latin 3)"},
    {12, 0x0500, "windows-1252", "Western (Windows Latin 1)"},
    {core(0x0400), 0x0400, "IBM437", "Latin-US (DOS)"},
    {core(0x0410), 0x0410, "IBM850", "Western (DOS Latin 1)"},
    {core(0x0415), 0x0415, "IBM860", "Portuguese (DOS)"},
    {core(0x0416), 0x0416, "IBM861", "Icelandic (DOS)"},
    {core(0x0418), 0x0418, "IBM863", "Canadian French (DOS)"},
    {core(0x041A), 0x041A, "IBM865", "Nordic (DOS)"},
    {9, 0x0202, "ISO-8859-2", "Central European (ISO Latin 2)"},
    {core(0x0204), 0x0204, "ISO-8859-4", "Central European (ISO Latin 4)"},
    {core(0x020A), 0x020A, "ISO-8859-10", "Nordic (ISO Latin 6)"},
    {core(0x020D), 0x020D, "ISO-8859-13", "Baltic (ISO Latin 7)"},
    {15, 0x0501, "windows-1250", "Central European (Windows Latin 2)"},
    {core(0x0507), 0x0507, "windows-1257", "Baltic (Windows)"},
    {core(0x001D), 0x001D, "windows-10029", "Central European (Torvane)"},
    {core(0x0412), 0x0412, "IBM852", "Central European (DOS Latin 2)"},
    {core(0x0406), 0x0406, "IBM775", "Baltic (DOS)"},
    // Cyrillic
    {core(0x0205), 0x0205, "ISO-8859-5", "Cyrillic (ISO 8859-5)"},
    {11, 0x0502, "windows-1251", "Cyrillic (Windows)"},
    {core(0x041B), 0x041B, "IBM866", "Cyrillic (DOS)"},
    {core(0x0413), 0x0413, "IBM855", "Cyrillic (DOS 855)"},
    {core(0x0A02), 0x0A02, "KOI8-R", "Cyrillic (KOI8-R)"},
    {core(0x0A08), 0x0A08, "KOI8-U", "Ukrainian (KOI8-U)"},
    {core(0x0007), 0x0007, "windows-10007", "Cyrillic (Torvane)"},
    // Greek, Turkish, Hebrew, Arabic, Thai, Vietnamese
    {core(0x0207), 0x0207, "ISO-8859-7", "Greek (ISO 8859-7)"},
    {13, 0x0503, "windows-1253", "Greek (Windows)"},
    {core(0x0006), 0x0006, "windows-10006", "Greek (Torvane)"},
    {core(0x0405), 0x0405, "IBM737", "Greek (DOS)"},
    {core(0x041C), 0x041C, "IBM869", "Greek (DOS Greek 2)"},
    {core(0x0209), 0x0209, "ISO-8859-9", "Turkish (ISO Latin 5)"},
    {14, 0x0504, "windows-1254", "Turkish (Windows Latin 5)"},
    {core(0x0023), 0x0023, "windows-10081", "Turkish (Torvane)"},
    {core(0x0414), 0x0414, "IBM857", "Turkish (DOS)"},
    {core(0x0208), 0x0208, "ISO-8859-8", "Hebrew (ISO 8859-8)"},
    {core(0x0505), 0x0505, "windows-1255", "Hebrew (Windows)"},
    {core(0x0417), 0x0417, "IBM862", "Hebrew (DOS)"},
    {core(0x0206), 0x0206, "ISO-8859-6", "Arabic (ISO 8859-6)"},
    {core(0x0506), 0x0506, "windows-1256", "Arabic (Windows)"},
    {core(0x0419), 0x0419, "IBM864", "Arabic (DOS)"},
    {core(0x020B), 0x020B, "ISO-8859-11", "Thai (ISO 8859-11)"},
    {core(0x041D), 0x041D, "windows-874", "Thai (Windows, DOS)"},
    {core(0x0508), 0x0508, "windows-1258", "Vietnamese (Windows)"},
    // Japanese
    {TTStringEncodingEUCJP, TTCoreEncodingEUCJP, "EUC-JP", "Japanese (EUC)"},
    {TTStringEncodingShiftJIS, TTCoreEncodingDOSJapanese, "ibm-943_P15A-2003", "Japanese (Windows, DOS)"},
    {TTStringEncodingCoreShiftJIS, TTCoreEncodingShiftJIS, "ibm-943_P130-1999", "Japanese (Shift JIS)"},
    {TTStringEncodingISO2022JP, 0x0820, "JIS7", "Japanese (ISO 2022-JP)"},
    {core(0x0822), 0x0822, "ISO-2022-JP-1", "Japanese (ISO 2022-JP-1)"},
    {core(0x0821), 0x0821, "ISO-2022-JP-2", "Japanese (ISO 2022-JP-2)"},
    {core(0x0001), 0x0001, "ibm-943_P130-1999", "Japanese (Torvane)"},
    // Chinese
    {core(0x0930), 0x0930, "EUC-CN", "Simplified Chinese (GB 2312)"},
    {core(0x0631), 0x0631, "GBK", "Simplified Chinese (GBK)"},
    {core(0x0632), 0x0632, "GB18030", "Simplified Chinese (GB 18030)"},
    {core(0x0421), 0x0421, "windows-936-2000", "Simplified Chinese (Windows, DOS)"},
    {core(0x0A05), 0x0A05, "HZ", "Simplified Chinese (HZ GB 2312)"},
    {core(0x0830), 0x0830, "ISO-2022-CN", "Simplified Chinese (ISO 2022-CN)"},
    {core(0x0831), 0x0831, "ISO-2022-CN-EXT", "Simplified Chinese (ISO 2022-CN-EXT)"},
    {core(0x0019), 0x0019, "EUC-CN", "Simplified Chinese (Torvane)"},
    {core(0x0A03), 0x0A03, "Big5", "Traditional Chinese (Big 5)"},
    {core(0x0A06), 0x0A06, "Big5-HKSCS", "Traditional Chinese (Big 5 HKSCS)"},
    {core(0x0423), 0x0423, "windows-950-2000", "Traditional Chinese (Windows, DOS)"},
    {core(0x0931), 0x0931, "EUC-TW", "Traditional Chinese (EUC)"},
    {core(0x0002), 0x0002, "Big5", "Traditional Chinese (Torvane)"},
    // Korean
    {core(0x0940), 0x0940, "EUC-KR", "Korean (EUC)"},
    {core(0x0422), 0x0422, "windows-949-2000", "Korean (Windows, DOS)"},
    {core(0x0840), 0x0840, "ISO-2022-KR", "Korean (ISO 2022-KR)"},
    {core(0x0003), 0x0003, "EUC-KR", "Korean (Torvane)"},
};

// The small string-encoding numbers and their core identifiers; every other number is
// kCoreEncodingFlag plus the identifier. 2, 5 and 6 are encodings ICU does not have.
struct SmallNumber {
    // Below 0x80000000 in each row, so a flagged number can be told apart before this table is
    // searched.
    uint64_t stringEncoding;
    uint32_t coreEncoding;
};
// No number and no identifier occurs twice, which lets the table be read in both directions.
// Numbers 2, 5 and 6 translate to an identifier, yet TTStringEncodingEntryFor returns nullptr for
// them.
constexpr SmallNumber kSmallNumbers[] = {
    {1, 0x0600},  {2, 0x0B01},  {3, 0x0920},  {4, TTCoreEncodingUTF8},
    {5, 0x0021},  {6, 0x0BFF},  {7, 0x0201},  {8, TTCoreEncodingDOSJapanese},
    {9, 0x0202},  {10, 0x0100}, {11, 0x0502}, {12, 0x0500},
    {13, 0x0503}, {14, 0x0504}, {15, 0x0501}, {21, 0x0820},
    {30, 0x0000},
};

// Several identifiers can share one name, so this maps from identifier to name and not back.
struct Codeset {
    uint32_t coreEncoding;
    std::string_view name;
};
// Rows are grouped by name, not sorted by identifier, so a binary search would not work here.
// Windows Latin 1 (0x0500) shares a name with ISO Latin 1 (0x0201), while 0x0501 has no row and so
// no codeset.
constexpr Codeset kCodesets[] = {
    {0x0001, "SJIS"},
    {0x0420, "SJIS"},
    {0x0A01, "SJIS"},
    {0x0002, "Big5"},
    {0x0423, "Big5"},
    {0x0A03, "Big5"},
    {0x0003, "eucKR"},
    {0x0940, "eucKR"},
    {0x0019, "eucCN"},
    {0x0930, "eucCN"},
    {0x0201, "ISO8859-1"},
    {0x0500, "ISO8859-1"},
    {0x0202, "ISO8859-2"},
    {0x0204, "ISO8859-4"},
    {0x0205, "ISO8859-5"},
    {0x0207, "ISO8859-7"},
    {0x0209, "ISO8859-9"},
    {0x020D, "ISO8859-13"},
    {0x020F, "ISO8859-15"},
    {0x041B, "CP866"},
    {0x0421, "GBK"},
    {0x0631, "GBK"},
    {0x0422, "CP949"},
    {0x0502, "CP1251"},
    {0x0600, "US-ASCII"},
    {0x0632, "GB18030"},
    {0x0920, "eucJP"},
    {0x0A02, "KOI8-R"},
    {0x0A06, "Big5HKSCS"},
    {0x0A08, "KOI8-U"},
    {TTCoreEncodingUTF8, "UTF-8"},
};

}  // namespace

// The span views the constant table itself, so it stays valid for the whole run. Converter names
// repeat, for instance EUC-CN for 0x0930 and 0x0019, so tell entries apart by their number and not
// by icuName.
std::span<const TTStringEncodingEntry> TTAvailableStringEncodings() { return kEncodings; }

// The match is exact: 0x80000600 finds nothing, although its low bits name ASCII, because that
// entry is stored under 1. The pointer leads into the constant table and must not be freed.
const TTStringEncodingEntry* TTStringEncodingEntryFor(uint64_t stringEncoding) {
    for (const auto& entry : kEncodings) {
        if (entry.stringEncoding == stringEncoding) return &entry;
    }
    return nullptr;
}

// Flagged numbers are unpacked and small ones looked up: 0x80000A01 gives 0x0A01, 8 gives 0x0420,
// and 0 has no row and gives TTCoreEncodingInvalid.
uint32_t TTStringEncodingToCoreEncoding(uint64_t stringEncoding) {
    // Without this test 0x180000A01 would pass the flag test below and lose its upper half in the
    // cast, coming out as 0x0A01.
    if (stringEncoding > 0xFFFFFFFF) return TTCoreEncodingInvalid;
    // The low bits are returned without a look at the tables, so a result does not prove that the
    // encoding can be converted. It is below 0x80000000 and cannot be mistaken for
    // TTCoreEncodingInvalid.
    if (stringEncoding & kCoreEncodingFlag) return static_cast<uint32_t>(stringEncoding & ~kCoreEncodingFlag);
    for (const auto& small : kSmallNumbers) {
        if (small.stringEncoding == stringEncoding) return small.coreEncoding;
    }
    return TTCoreEncodingInvalid;
}

// Gives the form under which kEncodings stores an encoding. A flagged number whose identifier also
// has a small number therefore does not survive a round trip: 0x80000600 becomes 0x0600 and then
// 1.
uint64_t TTCoreEncodingToStringEncoding(uint32_t coreEncoding) {
    // This also catches TTCoreEncodingInvalid, so a failed translation passed on to here ends as
    // 0.
    if (coreEncoding & kCoreEncodingFlag) return 0;  // not a core identifier
    // The search has to come before the flag is added, else UTF-8 would become 0x88000100 and miss
    // its entry, which is stored under 4.
    for (const auto& small : kSmallNumbers) {
        if (small.coreEncoding == coreEncoding) return small.stringEncoding;
    }
    return core(coreEncoding);
}

// The key is the core identifier, so a profile's number must be translated first: 8 becomes
// 0x0420, which gives "SJIS". The names are literals, so the view stays valid.
std::string_view TTLocaleCodesetForCoreEncoding(uint32_t coreEncoding) {
    for (const auto& codeset : kCodesets) {
        if (codeset.coreEncoding == coreEncoding) return codeset.name;
    }
    // The data pointer of this view is null, so test for empty before passing it to a C function.
    return {};
}
