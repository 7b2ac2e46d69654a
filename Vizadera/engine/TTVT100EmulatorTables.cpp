/*
 * Builds the decoder's byte-to-action tables from short range strings while compiling. Each string
 * passes through parse, which fills one 129-entry array, and the arrays are then gathered into
 * TTVT100StateTables. TTVT100StateTable indexes that array by the state's enum value, so its order
 * must follow TTVT100State. The tables only choose action numbers and never change at run time;
 * moving to another state is left to the code that carries out an action.
 */
#include "Vizadera/engine/TTVT100EmulatorTables.h"

#include <string_view>

namespace {

// A table written as "aa-bb->n, cc->m, ...": every byte from aa to bb (hexadecimal) selects
// action n. Parsed at compile time, so the tables are constant data and read as the plan of the
// terminal reads them. An entry "80-FF" fills the high-byte entry.
constexpr int hexDigit(char c) {
    // Takes both letter cases but checks nothing, so the strings below must hold proper
    // hexadecimal digits.
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c - 'a' + 10;
}

// Bytes the text leaves out cancel. highByteAction stands for the high bytes unless the text has
// its own entry for them, and where entries overlap the later one wins.
constexpr TTVT100ActionTable parse(std::string_view text, uint8_t highByteAction) {
    TTVT100ActionTable table{};
    for (auto& entry : table) entry = TTActionCancel;
    table[128] = highByteAction;
    size_t i = 0;
    while (i < text.size()) {
        while (text[i] == ' ' || text[i] == ',') ++i;
        // Two digits make one byte: "1B" gives 1 * 16 + 11 = 27.
        int from = hexDigit(text[i]) * 16 + hexDigit(text[i + 1]);
        i += 2;
        int to = from;
        // A dash starts either a range or the arrow, and the next character tells which. In
        // "00-06->8" the first dash is followed by 0 and the second by >.
        if (text[i] == '-' && text[i + 1] != '>') {
            to = hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]);
            i += 3;
        }
        i += 2;  // "->"
        int action = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') action = action * 10 + (text[i++] - '0');
        // Bytes from 0x80 up all land on entry 128, so "80-FF" rewrites that one entry. An int
        // counter can pass 0xFF and end the loop, which a uint8_t could not.
        for (int b = from; b <= to; ++b) table[b < 0x80 ? b : 128] = static_cast<uint8_t>(action);
    }
    return table;
}

constexpr TTVT100ActionTable kGround = parse(
    "00-06->8, 07->13, 08->9, 09->10, 0A-0C->11, 0D->12, 0E->15, 0F->14, 10-1A->8, 1B->3, 1C-1F->8, 20-7E->0, 7F->2, 80-FF->0", 0);
// Control bytes keep Ground's actions, so a carriage return in the middle of a sequence still
// selects 12.
constexpr TTVT100ActionTable kEscape = parse(
    "00-06->8, 07->13, 08->9, 09->10, 0A-0C->11, 0D->12, 0E->15, 0F->14, 10-1A->8, 1B->3, 1C-1F->8, 20-22->2, 23->7, 24-27->2, 28->54, 29->55, 2A->56, 2B->57, 2C->2, 2D->55, 2E->56, 2F->57, 30-36->2, 37->33, 38->34, 39-3C->2, 3D->40, 3E->41, 3F-43->2, 44->30, 45->32, 46-47->2, 48->75, 49-4C->2, 4D->31, 4E->61, 4F->62, 50-59->2, 5A->50, 5B->4, 5C->2, 5D->91, 5E-62->2, 63->73, 64-6B->2, 6C->19, 6D->18, 6E->63, 6F->64, 70-7F->2, 80-FF->0", 0);
// Digits select 16 and the semicolon 17. Final bytes with one meaning share a number: H and f both
// give 27.
constexpr TTVT100ActionTable kControl = parse(
    "00-06->8, 07->13, 08->9, 09->10, 0A-0C->11, 0D->12, 0E->15, 0F->14, 10-1A->8, 1B->3, 1C-1F->8, 20->29, 21->6, 22-2F->8, 30-39->16, 3A->8, 3B->17, 3C-3D->8, 3E->51, 3F->5, 40->66, 41->23, 42->24, 43->25, 44->26, 45->67, 46->68, 47->69, 48->27, 49->71, 4A->42, 4B->43, 4C->47, 4D->48, 4E-4F->2, 50->45, 51-52->2, 53->21, 54->22, 55-57->2, 58->46, 59->2, 5A->72, 5B-5F->2, 60->69, 61->2, 62->101, 63->50, 64->70, 65->2, 66->27, 67->76, 68->35, 69-6B->2, 6C->36, 6D->44, 6E->49, 6F-71->2, 72->20, 73->2, 74->100, 75-77->2, 78->53, 79-7F->2, 80-FF->0", 0);
// Besides digits and the semicolon, only h, l and t lead on (37, 38, 39); other printable bytes
// cancel.
constexpr TTVT100ActionTable kPrivate = parse(
    "00-06->8, 07->13, 08->9, 09->10, 0A-0C->11, 0D->12, 0E->15, 0F->14, 10-1A->8, 1B->3, 1C-1F->8, 20-2F->2, 30-39->16, 3A->2, 3B->17, 3C-67->2, 68->37, 69-6B->2, 6C->38, 6D-73->2, 74->39, 75-7F->2, 80-FF->0", 0);
constexpr TTVT100ActionTable kSecondary = parse(
    "00-06->8, 07->13, 08->9, 09->10, 0A-0C->11, 0D->12, 0E->15, 0F->14, 10-1A->8, 1B->3, 1C-1F->8, 20-2F->2, 30-39->16, 3A->2, 3B->17, 3C-62->2, 63->52, 64-7F->2, 80-FF->0", 0);
constexpr TTVT100ActionTable kDesignate = parse(
    "00-06->8, 07->13, 08->9, 09->10, 0A-0C->11, 0D->12, 0E->15, 0F->14, 10-1A->8, 1B->3, 1C-1F->8, 20-24->2, 25->58, 26-2F->2, 30-32->59, 33->2, 34-37->59, 38-3C->2, 3D->59, 3E-40->2, 41-43->59, 44->2, 45->59, 46-47->2, 48->59, 49-4A->2, 4B->59, 4C-50->2, 51-52->59, 53-58->2, 59-5A->59, 5B-5F->2, 60->59, 61-7F->2, 80-FF->0", 0);
constexpr TTVT100ActionTable kDesignatePercent = parse(
    "00-06->8, 07->13, 08->9, 09->10, 0A-0C->11, 0D->12, 0E->15, 0F->14, 10-1A->8, 1B->3, 1C-1F->8, 20-34->2, 35-36->59, 37-5F->2, 60->59, 61-7F->2, 80-FF->0", 0);
// Only q completes this sequence; a further space selects 8, as NUL does.
constexpr TTVT100ActionTable kControlSpace = parse(
    "00-06->8, 07->13, 08->9, 09->10, 0A-0C->11, 0D->12, 0E->15, 0F->14, 10-20->8, 21-70->2, 71->28, 72-7E->2, 7F->8, 80-FF->0", 0);
constexpr TTVT100ActionTable kEscapeHash = parse(
    "00-06->8, 07->13, 08->9, 09->10, 0A-0C->11, 0D->12, 0E->15, 0F->14, 10-1A->8, 1B->3, 1C-1F->8, 20-32->2, 33->96, 34->97, 35->98, 36->99, 37->2, 38->65, 39-7F->2, 80-FF->0", 0);
constexpr TTVT100ActionTable kControlBang = parse(
    "00-06->8, 07->13, 08->9, 09->10, 0A-0C->11, 0D->12, 0E->15, 0F->14, 10-1A->8, 1B->3, 1C-1F->8, 20-6F->2, 70->74, 71-7F->2, 80-FF->0", 0);
// BEL selects 95 here instead of Ground's 13, and the semicolon selects 92.
constexpr TTVT100ActionTable kOSCParameter = parse(
    "00-06->8, 07->95, 08->9, 09->10, 0A-0C->11, 0D->12, 0E->15, 0F->14, 10-19->8, 1A->2, 1B->3, 1C-2F->8, 30-39->16, 3A->2, 3B->92, 3C-3F->8, 40-7F->2, 80-FF->0", 0);
// High bytes are text (93) here, overriding the 0 passed as the last argument, so UTF-8 titles
// reach collectOperatingSystemCommand. That function's run stops at the first byte with another
// action, such as BEL or ESC.
constexpr TTVT100ActionTable kOSCString = parse(
    "00-06->8, 07->95, 08->9, 09->10, 0A-0C->11, 0D->12, 0E->15, 0F->14, 10-19->8, 1A->95, 1B->94, 1C-1F->8, 20-7E->93, 7F->8, 80-FF->93", 0);
// A backslash after ESC selects 95, the same action as BEL in OSCString, so both endings are
// handled alike.
constexpr TTVT100ActionTable kOSCEscape = parse(
    "00-06->8, 07->13, 08->9, 09->10, 0A-0C->11, 0D->12, 0E->15, 0F->14, 10-20->8, 21-5B->2, 5C->95, 5D-7E->2, 7F->8, 80-FF->0", 0);
// The VT52 tables name bytes 0x00-0x7F only: a high byte prints in VT52Ground, as in Ground, and
// cancels a VT52 escape; the coordinate states take every byte alike.
constexpr TTVT100ActionTable kVT52Ground = parse(
    "00-06->8, 07->13, 08->9, 09->10, 0A->11, 0B-0C->8, 0D->12, 0E-1A->8, 1B->84, 1C-1F->8, 20-7E->0, 7F->2", 0);
constexpr TTVT100ActionTable kVT52Escape = parse(
    "00-06->8, 07->13, 08->9, 09->10, 0A-0C->11, 0D->12, 0E->15, 0F->14, 10-1A->8, 1B->84, 1C-1F->8, 20-22->2, 23->7, 24-2F->2, 30-39->16, 3A-3B->2, 3C->90, 3D->40, 3E-40->2, 41->31, 42->86, 43->85, 44->87, 45->8, 46->88, 47->89, 48->77, 49->31, 4A->81, 4B->82, 4C-58->2, 59->78, 5A->83, 5B-7F->2", TTActionCancel);
// Even ESC is taken as a coordinate here: performVT52Action turns any byte below 0x20 into 1, and
// 0x2A into 42 - 31 = 11.
constexpr TTVT100ActionTable kVT52Row = parse(
    "00-7F->79", 79);
constexpr TTVT100ActionTable kVT52Column = parse(
    "00-7F->80", 80);

// Samples that stop the build if parse or a string goes wrong: a single byte, a byte inside a
// range and the shared high-byte entry.
static_assert(kGround[0x41] == TTActionPrint && kGround[0x1B] == 3 && kGround[128] == TTActionPrint);
static_assert(kControl[0x62] == 101 && kOSCString[128] == TTActionOSCText && kVT52Row[0x20] == 79);

}  // namespace

// The declared size catches a missing table, but two swapped ones would still compile and give
// both states the wrong actions. constinit ensures the tables are ready before any run-time
// initialization of other static objects.
constinit const TTVT100ActionTable TTVT100StateTables[] = {
    kGround,       kEscape,     kControl,      kPrivate,   kSecondary,   kDesignate,
    kDesignatePercent, kControlSpace, kEscapeHash, kControlBang, kOSCParameter, kOSCString,
    kOSCEscape,    kVT52Ground, kVT52Escape,   kVT52Row,   kVT52Column,
};
