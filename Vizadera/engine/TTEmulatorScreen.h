#pragma once
// The screen as the emulator drives it: the screen operations the decoder's actions call, named
// and shaped as the logical screen's own. TTLogicalScreen is reached through an adapter of this
// interface; tests may use a small stand-in.
//
// Rows, lines and columns here are the screen's: 0-based, lines of the active area.

#include <cstdint>
#include <optional>
#include <string>

#include "Vizadera/engine/TTDisplayPosition.h"
#include "Vizadera/engine/TTVT100Attributes.h"
#include "host/foundation/TTRange.h"

class TTObject;

class TTEmulatorScreen {
public:
    virtual ~TTEmulatorScreen() = default;

    // The observable object behind the screen: its "rowCount" and "columnCount" are announced.
    virtual TTObject* observableScreen() = 0;

    // Sizes.
    virtual uint64_t rowCount() const = 0;
    virtual uint64_t columnCount() const = 0;
    // Scrollback lines plus rows.
    virtual uint64_t lineCount() const = 0;
    virtual void setColumnCount(uint64_t columns) = 0;
    virtual void setRowCountColumnCount(uint64_t rows, uint64_t columns) = 0;
    // Columns of a code point that is not printable ASCII (0, 1 or 2).
    virtual int logicalWidthForCharacter(char32_t character) const = 0;

    // Cursor.
    virtual TTDisplayPosition cursorPosition() const = 0;
    uint64_t cursorLine() const { return cursorPosition().line; }
    uint64_t cursorColumn() const { return cursorPosition().column; }
    virtual void setCursorLine(uint64_t line) = 0;
    virtual void setCursorColumn(uint64_t column) = 0;
    virtual void setCursorPosition(TTDisplayPosition position) = 0;
    virtual bool isCursorRowWrapped() const = 0;
    virtual void setCursorRowWrapped(bool wrapped) = 0;
    virtual void setCursorRowWrappedToNextRow(bool wrapped) = 0;
    virtual uint64_t logicalWidthForRow(uint64_t row) const = 0;
    virtual uint64_t cursorLineSize() const = 0;
    // An absolute line.
    virtual void setSizeForLine(uint64_t size, uint64_t line) = 0;

    // Writing; both return the position after the text (column = column count past the end).
    virtual TTDisplayPosition overwriteUTF8Characters(const uint8_t* bytes, uint64_t length,
                                                      const TTVT100Attributes& attributes,
                                                      TTDisplayPosition position) = 0;
    virtual TTDisplayPosition insertUTF8Characters(const uint8_t* bytes, uint64_t length,
                                                   const TTVT100Attributes& attributes,
                                                   TTDisplayPosition position) = 0;
    // Overwriting with bytes the caller found to be printable ASCII (0x20-0x7E), one column each:
    // a screen may skip measuring them.
    virtual TTDisplayPosition overwritePrintableASCII(const uint8_t* bytes, uint64_t length,
                                                      const TTVT100Attributes& attributes,
                                                      TTDisplayPosition position) {
        return overwriteUTF8Characters(bytes, length, attributes, position);
    }
    // Runs of printable ASCII, each with its attributes, written one after the other from the
    // position on; together they end before the last column. As overwritePrintableASCII of each
    // run in turn, in one call.
    virtual void overwritePrintableASCIIRuns(const uint8_t* bytes, uint64_t length,
                                             const TTAttributeRun* runs, uint64_t runCount,
                                             TTDisplayPosition position) {
        for (uint64_t i = 0; i < runCount; ++i) {
            overwritePrintableASCII(bytes, runs[i].length, runs[i].attributes, position);
            bytes += runs[i].length;
            position.column += runs[i].length;
        }
    }
    // Lines of printable ASCII, each a range of the bytes, one per row from the row on, each
    // from the first column and ending before the last, all with the same attributes: as
    // overwritePrintableASCIIRuns of each line as one run, in one call.
    virtual void overwritePlainLines(const uint8_t* bytes, const TTRange* lines, uint64_t count,
                                     const TTVT100Attributes& attributes, uint64_t row) {
        for (uint64_t k = 0; k < count; ++k) {
            const TTAttributeRun run{lines[k].length, attributes};
            overwritePrintableASCIIRuns(bytes + lines[k].location, lines[k].length, &run, 1, {row + k, 0});
        }
    }
    // Words of printable ASCII, each a range of the bytes, each at its place and ending before
    // the last column, all with the same attributes: as overwritePrintableASCIIRuns of each word
    // as one run, in turn, in one call.
    virtual void overwritePlacedWords(const uint8_t* bytes, const TTRange* words,
                                      const TTDisplayPosition* places, uint64_t count,
                                      const TTVT100Attributes& attributes) {
        for (uint64_t k = 0; k < count; ++k) {
            const TTAttributeRun run{words[k].length, attributes};
            overwritePrintableASCIIRuns(bytes + words[k].location, words[k].length, &run, 1, places[k]);
        }
    }
    // How many bytes of the text from its start take at most `columns` columns, and their width,
    // as writing it measures it (a mark with the character before it).
    virtual uint64_t fittingTextLength(const uint8_t* bytes, uint64_t length, uint64_t columns,
                                       uint64_t* width) const;
    // Lines of text as overwritePlainLines takes them, each with the width fittingTextLength gave
    // it (all of it fits before the last column): as overwriteUTF8Characters of each line.
    virtual void overwriteMeasuredLines(const uint8_t* bytes, const TTRange* lines, const uint64_t* widths,
                                        uint64_t count, const TTVT100Attributes& attributes, uint64_t row) {
        (void)widths;
        for (uint64_t k = 0; k < count; ++k)
            overwriteUTF8Characters(bytes + lines[k].location, lines[k].length, attributes, {row + k, 0});
    }
    virtual void eraseUTF8Characters(uint64_t count, const TTVT100Attributes& attributes,
                                     TTDisplayPosition position) = 0;
    virtual void deleteUTF8Characters(uint64_t count, TTDisplayPosition position,
                                      uint64_t ansiBackgroundColor) = 0;
    virtual void deleteUTF8CharactersInLineRange(TTRange rows, uint64_t ansiBackgroundColor) = 0;
    // Direction 0 moves rows up, 1 down.
    virtual void shiftLineRange(TTRange rows, uint64_t direction, uint64_t amount,
                                uint64_t ansiBackgroundColor) = 0;
    virtual void clearScrollbackStorage() = 0;

    // Modes.
    virtual bool autoWrap() const = 0;
    virtual void setAutoWrap(bool autoWrap) = 0;
    virtual void setScrollRange(TTRange rows) = 0;
    virtual bool isInverted() const = 0;
    virtual void setInverted(bool inverted) = 0;
    virtual bool isCursorVisible() const = 0;
    virtual void setCursorVisible(bool visible) = 0;
    virtual void setCursorStyle(uint64_t style) = 0;
    virtual void setBracketedPasteMode(bool on) = 0;
    virtual bool isAlternateScreenActive() const = 0;
    virtual void activateAlternateScreen(bool activate, bool clearing) = 0;

    // Titles and URLs; none clears.
    virtual void setTabTitle(const std::optional<std::string>& title) = 0;
    virtual void setWindowTitle(const std::optional<std::string>& title) = 0;
    virtual void setRepresentedURLString(const std::optional<std::string>& text) = 0;
    virtual void setWorkingDirectoryURLString(const std::optional<std::string>& text) = 0;
};
