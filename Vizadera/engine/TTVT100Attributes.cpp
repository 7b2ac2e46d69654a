/*
 * Builds the attribute runs that accompany a buffer of UTF-8 text, and prints them for people to
 * read. Lengths count bytes, so whoever appends text must append runs of the same total length;
 * the line-end function does both for its LF when given both buffers.
 */
#include "Vizadera/engine/TTVT100Attributes.h"

#include "Vizadera/engine/TTBuffer.h"

void TTAttributeRunAppend(TTBuffer* runs, uint64_t length, const TTVT100Attributes& attributes) {
    if (length == 0) return;
    auto* last = static_cast<TTAttributeRun*>(TTBufferLastObject(runs));
    // Five bold bytes followed by three bold bytes become one run of 8, while two equal tab runs
    // stay two runs. A null last run leads to a new one.
    if (last && TTAttributesMerge(last->attributes, attributes)) {
        last->length += length;
        return;
    }
    auto* run = static_cast<TTAttributeRun*>(TTBufferAppendObjects(runs, 1));
    *run = TTAttributeRun{length, attributes};
}

void TTAppendLineEnd(TTBuffer* chars, TTBuffer* runs, uint64_t backgroundColor) {
    if (chars) *static_cast<uint8_t*>(TTBufferAppendObjects(chars, 1)) = '\n';
    // The LF takes the erase attributes, not those of the text before it, so bold text is followed
    // by a separate run of length 1.
    if (runs) TTAttributeRunAppend(runs, 1, TTVT100EraseAttributes(backgroundColor));
}

std::string TTVT100AttributesDescription(const TTVT100Attributes& attributes) {
    std::string items;
    auto add = [&items](const std::string& item) {
        if (!items.empty()) items += ",";
        items += item;
    };
    if (attributes.bold) add("bold");
    if (attributes.underline) add("underline");
    if (attributes.inverted) add("inverted");
    if (attributes.blink) add("blink");
    if (attributes.invisible) add("invisible");
    if (attributes.tab) add("tab");
    if (attributes.dim) add("dim");
    if (attributes.italic) add("italic");
    // Code 0, the profile's own colour, is left out, so default attributes print as "{}".
    if (attributes.ansiBackgroundColor != 0) add("back " + std::to_string(attributes.ansiBackgroundColor));
    if (attributes.ansiForegroundColor != 0) add("fore " + std::to_string(attributes.ansiForegroundColor));
    return "{" + items + "}";
}

std::string TTAttributeRunsDescription(const TTBuffer* runs) {
    std::string text;
    const auto* run = TTBufferElements<const TTAttributeRun>(runs);
    for (uint64_t i = 0; i < runs->count; ++i) {
        if (i > 0) text += ", ";
        text += "{len=" + std::to_string(run[i].length) +
                ", attributes=" + TTVT100AttributesDescription(run[i].attributes) + "}";
    }
    return text;
}
