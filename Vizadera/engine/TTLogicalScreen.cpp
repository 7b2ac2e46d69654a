/*
 * Joins the scrollback and the active rows into one line numbering, and keeps the cursor, modes,
 * titles and document URLs beside them. Line calls compare the absolute number with
 * scrollbackLineCount() and go to one store or the other. A write checks its row, marks dirty
 * lines and cuts the UTF-16 offset cache, then hands the text to the active storage; the order
 * matters because a write can scroll rows into the scrollback. Profile changes arrive through
 * observeValueForKeyPath and end in a resize, a wrap setting or a reflow, so the constructor
 * builds both stores before it starts observing.
 */
#include "Vizadera/engine/TTLogicalScreen.h"

#include <errno.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "Vizadera/engine/TTLogicalScreenAttributedString.h"
#include "Vizadera/engine/TTLogicalScreenString.h"
#include "Vizadera/engine/TTTerminalURLValidation.h"
#include "host/foundation/TTCriticalAssertion.h"
#include "host/foundation/TTLog.h"
#include "host/foundation/TTURL.h"
#include "host/foundation/TTUnicode.h"

namespace {

// Its address, not its value, identifies these observations: the same pointer goes to addObserver
// and removeObserver and is compared when a change arrives.
int profileKeyContext;

// A profile key read as a boolean; an object without the key answers false.
bool boolForKey(const TTObject* profile, const char* key) {
    if (!profile) return false;
    try {
        return profile->valueForKey(key).boolValue();
    } catch (const TTUndefinedKeyException&) {
        return false;
    }
}

TTValue sizeValue(TTSize size) { return TTValue::Dictionary{{"width", size.width}, {"height", size.height}}; }

}  // namespace

std::shared_ptr<TTLogicalScreen> TTLogicalScreen::create(std::shared_ptr<TTObject> profile,
                                                         uint64_t columnCount, uint64_t rowCount) {
    // The cursor code clamps to columnCount() - 1 and rowCount() - 1, which would wrap round to a
    // huge number if a count of 0 got through.
    if (columnCount == 0 || rowCount == 0) return nullptr;
    return std::shared_ptr<TTLogicalScreen>(new TTLogicalScreen(std::move(profile), columnCount, rowCount));
}

TTLogicalScreen::TTLogicalScreen(std::shared_ptr<TTObject> profile, uint64_t columnCount, uint64_t rowCount) {
    // Read before observing starts, so that a first notification with the same value returns early
    // from setIsEastAsianAmbiguousWide instead of reflowing.
    isEastAsianAmbiguousWide_ = boolForKey(profile.get(), "EastAsianAmbiguousWide");
    // The size must be in place before the storages are made: they receive this screen and can ask
    // it for columnCount().
    storeLogicalSize(TTMakeSize(static_cast<double>(columnCount), static_cast<double>(rowCount)));
    scrollbackStorage_ = TTScrollbackTextStorage::create(this);
    TTCriticalAssert(scrollbackStorage_ != nullptr, "%s", "no scrollback block");
    activeStorage_ = TTActiveTextStorage::create(this, columnCount, rowCount);
    // The argument is the size of one element: 64-bit line-end offsets, UTF-8 bytes, UTF-16 units
    // and attribute runs. The last three are scratch space reused between calls.
    unicharEndOfLineOffsetCache_.reset(TTBufferCreate(sizeof(uint64_t)));
    unicharOffsetCacheUTF8Buffer_.reset(TTBufferCreate(1));
    unicharOffsetCacheUTF16Buffer_.reset(TTBufferCreate(2));
    unicharOffsetCacheRunBuffer_.reset(TTBufferCreate(sizeof(TTAttributeRun)));
    if (!unicharEndOfLineOffsetCache_ || !unicharOffsetCacheUTF8Buffer_ || !unicharOffsetCacheUTF16Buffer_ ||
        !unicharOffsetCacheRunBuffer_) {
        TTCriticalAllocationFailure("the UTF-16 offset buffers");
    }
    TTTerminalURLValidation::registerProperties();
    // Comes last because a notification may reach activeStorage_ or start a reflow, which needs
    // the storages and the buffers above.
    setProfile(std::move(profile));
}

TTLogicalScreen::~TTLogicalScreen() {
    // Removes the observers while the members are still alive; the profile is shared and may
    // outlive this screen.
    setProfile(nullptr);
    // Views of the text may outlive the screen; they become empty.
    if (unicharOffsetCacheString_) unicharOffsetCacheString_->detachFromScreen();
}

const TTKeyTable& TTLogicalScreen::keys() {
    using S = TTLogicalScreen;
    // Built once, on the first call, on top of the base class's table. Keys given no setter, such
    // as contentSize, can be read but not set by key. The keys marked manual at the end are those
    // whose setters test for an equal value and announce a change themselves only when there is
    // one.
    static const TTKeyTable table =
        TTKeyTable(&TTObject::keys())
            .property("inverted", &S::isInverted, &S::setInverted)
            .property("cursorVisible", &S::isCursorVisible, &S::setCursorVisible)
            .property("cursorStyle", &S::cursorStyle, &S::setCursorStyle)
            .property("alternateScreenActive", &S::isAlternateScreenActive)
            .property("contentSize",
                      [](const TTObject& o) { return sizeValue(static_cast<const S&>(o).contentSize()); })
            .property("windowTitle", &S::windowTitle, &S::setWindowTitle)
            .property("tabTitle", &S::tabTitle, &S::setTabTitle)
            .property("representedURLString", &S::representedURLString, &S::setRepresentedURLString)
            .property("workingDirectoryURLString", &S::workingDirectoryURLString,
                      &S::setWorkingDirectoryURLString)
            .property(
                "representedURL",
                [](const TTObject& o) { return TTValue(static_cast<const S&>(o).representedURL()); },
                [](TTObject& o, const TTValue& v) {
                    // A value holding some other kind of object casts to null, which clears the
                    // URL. The matching string key is left as it was.
                    static_cast<S&>(o).setRepresentedURL(
                        std::dynamic_pointer_cast<TTURL>(v.sharedObjectValue()));
                })
            .property(
                "workingDirectoryURL",
                [](const TTObject& o) { return TTValue(static_cast<const S&>(o).workingDirectoryURL()); },
                [](TTObject& o, const TTValue& v) {
                    static_cast<S&>(o).setWorkingDirectoryURL(
                        std::dynamic_pointer_cast<TTURL>(v.sharedObjectValue()));
                })
            .manual("windowTitle")
            .manual("tabTitle")
            .manual("representedURLString")
            .manual("workingDirectoryURLString")
            .manual("representedURL")
            .manual("workingDirectoryURL");
    return table;
}

// --- Profile ----------------------------------------------------------------------------------

void TTLogicalScreen::setProfile(std::shared_ptr<TTObject> profile) {
    // Compares the pointers, not the contents. Setting the same object again would otherwise
    // remove and add the same observers.
    if (profile == profile_) return;
    if (profile_) {
        // The keys here must match the ones added below; a key added but not removed would leave
        // the old profile holding a pointer to this screen.
        for (const char* key : {"EastAsianAmbiguousWide", "Linewrap", "rowCount", "columnCount"})
            profile_->removeObserver(this, key, &profileKeyContext);
    }
    // Must be assigned before the observers are added: observeValueForKeyPath ignores an object
    // that is not profile_, so the initial width notification would be lost.
    profile_ = std::move(profile);
    if (!profile_) return;
    // Without the Initial option, a newly set profile's counts and Linewrap are not applied here;
    // they take effect when they next change. The width rule below is asked for at once.
    for (const char* key : {"rowCount", "columnCount", "Linewrap"})
        profile_->addObserver(this, key, TTKeyValueObservingOptionNew, &profileKeyContext);
    profile_->addObserver(this, "EastAsianAmbiguousWide",
                          TTKeyValueObservingOptionNew | TTKeyValueObservingOptionInitial,
                          &profileKeyContext);
}

void TTLogicalScreen::observeValueForKeyPath(const std::string& keyPath, TTObject* object,
                                             const TTKeyValueChange& change, void* context) {
    if (context != &profileKeyContext || object != profile_.get()) return;
    const TTValue& value = change.newValue;
    if (keyPath == "rowCount") {
        // Negative counts become 0 before the cast; -1 would otherwise turn into the largest
        // 64-bit number. A count told during a resize is dropped, so that a resize is not started
        // from inside another.
        if (!isResizing_) setRowCount(static_cast<uint64_t>(std::max<int64_t>(value.integerValue(), 0)));
    } else if (keyPath == "columnCount") {
        if (!isResizing_) setColumnCount(static_cast<uint64_t>(std::max<int64_t>(value.integerValue(), 0)));
    } else if (keyPath == "Linewrap") {
        activeStorage_->setWrappingEnabled(value.boolValue());
    } else if (keyPath == "EastAsianAmbiguousWide") {
        setIsEastAsianAmbiguousWide(value.boolValue());
    }
}

bool TTLogicalScreen::validateRowCount(TTValue&, std::string*) const { return true; }

// --- Cursor -----------------------------------------------------------------------------------

bool TTLogicalScreen::isRowWrapped(uint64_t row) const { return activeStorage_->wrappedFlagForLine(row); }

// A continuation flag decides whether the row above ends in LF: its text changes too.
void TTLogicalScreen::setCursorRowWrapped(bool wrapped) {
    uint64_t row = cursorPosition_.line;
    // An unchanged flag leaves the text as it was, so the cached offsets and their generation
    // number can stay.
    if (isRowWrapped(row) == wrapped) return;
    truncateUnicharOffsetCacheAtLine(scrollbackLineCount() + (row > 0 ? row - 1 : 0));
    activeStorage_->setWrappedFlag(wrapped, row);
}

void TTLogicalScreen::setCursorRowWrappedToNextRow(bool wrapped) {
    uint64_t row = cursorPosition_.line;
    // The flag belongs to the row below, so the last row has none to set. The text that changes is
    // the cursor row's own, which is why the cut below is at row and not row - 1.
    if (row + 1 >= rowCount() || isRowWrapped(row + 1) == wrapped) return;
    truncateUnicharOffsetCacheAtLine(scrollbackLineCount() + row);
    activeStorage_->setWrappedFlag(wrapped, row + 1);
}

// --- Lines ------------------------------------------------------------------------------------

void TTLogicalScreen::getLine(uint64_t line, TTBuffer* chars, TTBuffer* runs) const {
    // A line past the end leaves both buffers untouched, so a caller reusing a buffer must empty
    // it first or it will read the previous line again.
    uint64_t scrollbackLines = scrollbackLineCount();
    if (line < scrollbackLines) {
        scrollbackStorage_->getLine(line, chars, runs);
    } else if (line - scrollbackLines < rowCount()) {
        activeStorage_->getLine(line - scrollbackLines, chars, runs);
    }
}

uint64_t TTLogicalScreen::sizeForLine(uint64_t line) const {
    uint64_t scrollbackLines = scrollbackLineCount();
    return line < scrollbackLines ? scrollbackStorage_->sizeForLine(line)
                                  : activeStorage_->sizeForLine(line - scrollbackLines);
}

uint64_t TTLogicalScreen::markForLine(uint64_t line) const {
    uint64_t scrollbackLines = scrollbackLineCount();
    return line < scrollbackLines ? scrollbackStorage_->markForLine(line)
                                  : activeStorage_->markForLine(line - scrollbackLines);
}

void TTLogicalScreen::setSize(uint64_t size, uint64_t line) {
    uint64_t scrollbackLines = scrollbackLineCount();
    if (line < scrollbackLines) {
        scrollbackStorage_->setSize(size, line);
    } else {
        activeStorage_->setSize(size, line - scrollbackLines);
    }
    markLineAsDirty(line);
}

void TTLogicalScreen::setMark(uint64_t mark, uint64_t line) {
    uint64_t scrollbackLines = scrollbackLineCount();
    if (line < scrollbackLines) {
        scrollbackStorage_->setMark(mark, line);
    } else {
        activeStorage_->setMark(mark, line - scrollbackLines);
    }
    markLineAsDirty(line);
}

uint64_t TTLogicalScreen::cursorLineSize() const { return activeStorage_->sizeForLine(cursorPosition_.line); }

void TTLogicalScreen::setCursorPositionMarking(uint64_t line, uint64_t column, bool columnStays,
                                               bool lineStays) {
    // The row being left has to be marked before cursorPosition_.line is overwritten. When the
    // line stays, this one mark covers the change of column too.
    markRowAsDirty(cursorPosition_.line);
    // With 80 columns, a request for column 200 ends at column 79.
    if (!columnStays) cursorPosition_.column = std::min(column, columnCount() - 1);
    if (!lineStays) {
        cursorPosition_.line = std::min(line, rowCount() - 1);
        markRowAsDirty(cursorPosition_.line);
    }
}

void TTLogicalScreen::setCursorLineSize(uint64_t size) {
    activeStorage_->setSize(size, cursorPosition_.line);
    markRowAsDirty(cursorPosition_.line);
}

uint64_t TTLogicalScreen::cursorLineMark() const { return activeStorage_->markForLine(cursorPosition_.line); }

void TTLogicalScreen::setCursorLineMark(uint64_t mark) {
    setMark(mark, lineRangeForLine(scrollbackLineCount() + cursorPosition_.line).location);
}

namespace {

// Whether a line read in the line form ends a logical line.
bool endsWithLF(const TTBuffer* chars) { return chars->count > 0 && chars->bytes[chars->count - 1] == '\n'; }

}  // namespace

TTRange TTLogicalScreen::lineRangeForLine(uint64_t line) const {
    uint64_t lines = lineCount();
    if (line >= lines) return TTMakeRange(line, 0);
    // Borrows the shared UTF-8 scratch buffer although the method is const, so a caller must not
    // be keeping text in it across this call. It is emptied before each read and again afterwards.
    TTBuffer* chars = unicharOffsetCacheUTF8Buffer_.get();
    auto lineEnds = [&](uint64_t n) {
        chars->count = 0;
        getLine(n, chars, nullptr);
        bool ends = endsWithLF(chars);
        chars->count = 0;
        return ends;
    };
    // Walks down until a line ends in LF or the last line is reached. Each step reads a whole
    // line, so the cost grows with the length of the logical line.
    uint64_t last = line;
    while (last + 1 < lines && !lineEnds(last)) ++last;
    // Walks up by testing the line above: if that one has no LF, it belongs to the same logical
    // line.
    uint64_t first = line;
    while (first > 0 && !lineEnds(first - 1)) --first;
    return TTMakeRange(first, last - first + 1);
}

// Active rows keep their width with the row, so it is just looked up. Scrollback lines are read as
// bytes and measured character by character under the present width rule.
uint64_t TTLogicalScreen::logicalWidthForLine(uint64_t line) const {
    uint64_t scrollbackLines = scrollbackLineCount();
    if (line >= scrollbackLines) {
        const TTAttributedString* row = activeStorage_->attributedStringForLine(line - scrollbackLines);
        return row ? row->width() : 0;
    }
    TTBuffer* chars = unicharOffsetCacheUTF8Buffer_.get();
    chars->count = 0;
    scrollbackStorage_->getLine(line, chars, nullptr);
    uint64_t length = chars->count;
    // Leaves the closing LF out of the sum. Two letters, one CJK ideograph and LF take 2 + 3 + 1 =
    // 6 bytes; 5 are measured, giving a width of 1 + 1 + 2 = 4.
    if (endsWithLF(chars)) --length;
    uint64_t width = 0;
    for (uint64_t offset = 0; offset < length;) {
        // The decoder moves offset past the character it read; the loop has no step of its own.
        char32_t c = TTUnicodeNextUTF8(chars->bytes, length, offset);
        width += static_cast<uint64_t>((c >= 0x20 && c <= 0x7E) ? 1 : logicalWidthForCharacter(c));
    }
    chars->count = 0;
    return width;
}

uint64_t TTLogicalScreen::logicalWidthForRow(uint64_t row) const {
    return logicalWidthForLine(scrollbackLineCount() + row);
}

// --- Writing ----------------------------------------------------------------------------------

TTDisplayPosition TTLogicalScreen::insertUTF8Characters(const uint8_t* bytes, uint64_t length,
                                                        const TTVT100Attributes& attributes,
                                                        TTDisplayPosition position) {
    if (position.line >= rowCount()) return position;
    // Must come before the write, because it finds the absolute line from the present scrollback
    // count, and text that wraps at the bottom may push rows into the scrollback and raise that
    // count.
    willWriteRow(position.line);
    return activeStorage_->insertUTF8Characters(bytes, length, attributes, position);
}

void TTLogicalScreen::eraseUTF8Characters(uint64_t count, const TTVT100Attributes& attributes,
                                          TTDisplayPosition position) {
    uint64_t columns = columnCount();
    // The column test also guards the subtraction below: a column past the edge would make columns
    // - position.column wrap round.
    if (count == 0 || position.line >= rowCount() || position.column >= columns) return;
    willWriteRow(position.line);
    // With 80 columns, erasing 10 cells from column 75 writes 5 spaces, so the erasure stops at
    // the right edge. The cells are overwritten with spaces in the given attributes; nothing moves
    // left.
    uint64_t n = std::min(count, columns - position.column);
    std::string spaces(n, ' ');
    activeStorage_->overwriteUTF8Characters(reinterpret_cast<const uint8_t*>(spaces.data()), n, attributes,
                                            position);
}

void TTLogicalScreen::deleteUTF8Characters(uint64_t count, TTDisplayPosition position,
                                           uint64_t ansiBackgroundColor) {
    if (position.line >= rowCount()) return;
    willWriteRow(position.line);
    activeStorage_->deleteUTF8Characters(count, position, ansiBackgroundColor);
}

void TTLogicalScreen::deleteAndReverseWrapUTF8Characters(uint64_t count, TTDisplayPosition position) {
    if (position.line >= rowCount()) return;
    willWriteRow(position.line);
    activeStorage_->deleteAndReverseWrapUTF8Characters(count, position);
}

void TTLogicalScreen::deleteUTF8CharactersInLineRange(TTRange rows, uint64_t ansiBackgroundColor) {
    // Clips the range to the active rows: with 24 rows, location 20 and length 10 become rows 20
    // to 23. The result is in row numbers, so the scrollback count is added wherever an absolute
    // line is needed.
    TTRange valid = activeRowsOfLines(rows);
    if (valid.length == 0) return;
    // Remembered now because the deletion may change the flag, and the old value is needed for the
    // comparison afterwards.
    const bool continued = isRowWrapped(valid.location);
    truncateUnicharOffsetCacheAtLine(scrollbackLineCount() + valid.location);
    activeStorage_->deleteCharactersInLineRange(valid, ansiBackgroundColor);
    // The cut above began at the first deleted row. If that row no longer continues the one above,
    // or has started to, the row above changed its LF as well, and the cut moves up one line.
    cutAboveRowIfContinuationChanged(valid.location, continued);
    markLinesInRangeAsDirty(TTMakeRange(scrollbackLineCount() + valid.location, valid.length));
}

void TTLogicalScreen::shiftLineRange(TTRange rows, TTShiftDirection direction, uint64_t amount,
                                     uint64_t ansiBackgroundColor) {
    TTRange valid = activeRowsOfLines(rows);
    if (valid.length == 0 || amount == 0) return;
    uint64_t first = scrollbackLineCount() + valid.location;
    truncateUnicharOffsetCacheAtLine(first);
    // Done before the rows move, while first still refers to the present scrollback count.
    markLinesInRangeAsDirty(TTMakeRange(first, valid.length));
    if (direction == TTShiftDirection::Up && valid.location == 0 && !isAlternateScreenActive_) {
        // The storage would send these rows to the scrollback too: a line feed at the bottom of
        // the main screen, the usual scroll. Done here so that the storage need not ask back for
        // the scrollback and the marks.
        TTActiveTextStorage::ScrollbackShift shift = activeStorage_->shiftRowsToScrollback(
            valid, amount, ansiBackgroundColor, scrollbackStorage_.get());
        // An empty range ends the call before the blit flag is touched, so it keeps its earlier
        // value.
        if (shift.dirtyLines.length == 0) return;
        markLinesInRangeAsDirty(shift.dirtyLines);
        setBlitSafe(shift.blitSafe);
        return;
    }
    // This comparison is needed only on this path: the scrollback path starts at row 0, where
    // cutAboveRowIfContinuationChanged does nothing.
    const bool continued = isRowWrapped(valid.location);
    activeStorage_->shiftLineRange(valid, direction, amount, ansiBackgroundColor);
    cutAboveRowIfContinuationChanged(valid.location, continued);
}

// --- Modes ------------------------------------------------------------------------------------

void TTLogicalScreen::setInverted(bool inverted) {
    // The scope object lives until the setter returns, so the assignment happens inside the
    // announced change. There is no test for an equal value, so setting the same value again is
    // announced too.
    ChangeScope change(this, "inverted");
    isInverted_ = inverted;
}

void TTLogicalScreen::setCursorVisible(bool visible) {
    ChangeScope change(this, "cursorVisible");
    isCursorVisible_ = visible;
}

void TTLogicalScreen::setCursorStyle(uint64_t style) {
    ChangeScope change(this, "cursorStyle");
    cursorStyle_ = style;
}

// The flag is kept in the active storage, not in the screen; autoWrap() reads it back from there.
void TTLogicalScreen::setAutoWrap(bool wrap) { activeStorage_->setWrappingEnabled(wrap); }

void TTLogicalScreen::setIsEastAsianAmbiguousWide(bool wide) {
    if (wide == isEastAsianAmbiguousWide_) return;
    // Switched before the reflow, because logicalWidthForCharacter, which the reflow thread also
    // calls, reads this value.
    isEastAsianAmbiguousWide_ = wide;
    if (!activeStorage_) return;
    // Every row's stored width follows the new rule, kept alternate rows included; the reflow
    // below only rebuilds the rows it pulls back.
    recomputeRowWidths();
    rewrapLines();
    // Measured a second time because the reflow may have put different text into the rows since
    // the first pass.
    recomputeRowWidths();
}

void TTLogicalScreen::recomputeRowWidths() {
    for (TTActiveTextStorage* storage : {activeStorage_.get(), savedActiveStorage_.get()}) {
        if (!storage) continue;
        // Goes by the storage's own row count, not the screen's, since the saved storage is not
        // the one the screen's size describes.
        for (uint64_t row = 0; row < storage->rowCount(); ++row)
            storage->attributedStringForLine(row)->updateWidth();
    }
}

// --- Titles and URLs --------------------------------------------------------------------------

void TTLogicalScreen::setWindowTitle(const std::string& title) {
    // Programs often send the same title again; returning here keeps observers from being told
    // about it.
    if (title == windowTitle_) return;
    ChangeScope change(this, "windowTitle");
    windowTitle_ = title;
}

void TTLogicalScreen::setTabTitle(const std::string& title) {
    if (title == tabTitle_) return;
    ChangeScope change(this, "tabTitle");
    tabTitle_ = title;
}

namespace {

bool sameURL(const std::shared_ptr<TTURL>& a, const std::shared_ptr<TTURL>& b) {
    // When either is null, comparing the pointers is true only if both are null, and isEqual is
    // not called on a null URL.
    if (!a || !b) return a == b;
    return a->isEqual(*b);
}

// RFC 3986: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":".
bool hasScheme(const std::string& text) {
    size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    if (!std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    for (size_t i = 1; i < colon; ++i) {
        // The character functions are undefined for negative values, which a plain char can have
        // for non-ASCII bytes.
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

}  // namespace

void TTLogicalScreen::setRepresentedURL(std::shared_ptr<TTURL> url) {
    if (sameURL(url, representedURL_)) return;
    ChangeScope change(this, "representedURL");
    representedURL_ = std::move(url);
    if (representedURL_) TTTerminalURLValidation::isValidLocalHostFileURL(representedURL_);
}

void TTLogicalScreen::setWorkingDirectoryURL(std::shared_ptr<TTURL> url) {
    if (sameURL(url, workingDirectoryURL_)) return;
    ChangeScope change(this, "workingDirectoryURL");
    workingDirectoryURL_ = std::move(url);
    if (workingDirectoryURL_) TTTerminalURLValidation::isValidLocalHostFileURL(workingDirectoryURL_);
}

// Handles the text and the URL as two separate changes. The text is kept even when it gives no
// usable URL, and the URL step runs even when the text is unchanged, so sending the same text
// again restores a URL that was replaced in the meantime.
void TTLogicalScreen::setURLString(std::string& field, const char* key, const std::string& text,
                                   bool directory, bool represented) {
    if (text != field) {
        ChangeScope change(this, key);
        field = text;
    }
    // Goes through the public setters so that their equality test, notification and local-host
    // check apply here as well.
    auto setURL = [&](std::shared_ptr<TTURL> url) {
        if (represented) {
            setRepresentedURL(std::move(url));
        } else {
            setWorkingDirectoryURL(std::move(url));
        }
    };
    if (text.empty()) {
        setURL(nullptr);
        return;
    }
    std::shared_ptr<TTURL> url;
    // The scheme is tested first; text with neither a scheme nor a leading slash, such as
    // "docs/a.txt", leaves url null and ends at the test below.
    if (hasScheme(text)) {
        url = TTURL::URLWithString(text);
    } else if (text.front() == '/') {
        url = TTURL::fileURLWithPath(text, directory || text.back() == '/');
    }
    // Anything but an absolute file URL (a web address, a relative path) leaves the URL alone.
    if (!url || !url->isFileURL() || url->path().empty() || url->path().front() != '/') return;
    setURL(std::move(url));
}

void TTLogicalScreen::setRepresentedURLString(const std::string& text) {
    setURLString(representedURLString_, "representedURLString", text, false, true);
}

void TTLogicalScreen::setWorkingDirectoryURLString(const std::string& text) {
    std::string directory = text;
    // "/srv/data" is stored as "/srv/data/", so the getter returns the slash too. Empty text stays
    // empty; adding a slash would name the root directory instead of clearing the URL.
    if (!directory.empty() && directory.back() != '/') directory += '/';
    setURLString(workingDirectoryURLString_, "workingDirectoryURLString", directory, true, false);
}

const std::string& TTLogicalScreen::mainScreenWindowTitle() const {
    // The saved fields count as the main screen's only while the alternate screen is active. At
    // other times they may hold titles kept for its next entry, so this and the five getters below
    // must test the flag.
    return isAlternateScreenActive_ ? savedWindowTitle_ : windowTitle_;
}
const std::string& TTLogicalScreen::mainScreenTabTitle() const {
    return isAlternateScreenActive_ ? savedTabTitle_ : tabTitle_;
}
const std::shared_ptr<TTURL>& TTLogicalScreen::mainScreenRepresentedURL() const {
    return isAlternateScreenActive_ ? savedRepresentedURL_ : representedURL_;
}
const std::shared_ptr<TTURL>& TTLogicalScreen::mainScreenWorkingDirectoryURL() const {
    return isAlternateScreenActive_ ? savedWorkingDirectoryURL_ : workingDirectoryURL_;
}
const std::string& TTLogicalScreen::mainScreenRepresentedURLString() const {
    return isAlternateScreenActive_ ? savedRepresentedURLString_ : representedURLString_;
}
const std::string& TTLogicalScreen::mainScreenWorkingDirectoryURLString() const {
    return isAlternateScreenActive_ ? savedWorkingDirectoryURLString_ : workingDirectoryURLString_;
}

// --- Sample text ------------------------------------------------------------------------------

void TTLogicalScreen::insertSampleText() {
    // Writes at explicit places and leaves cursorPosition_ alone. The position returned is used to
    // place the next piece on the same row. Rows past the end of a small screen are skipped,
    // because insertUTF8Characters returns early for them.
    auto write = [this](std::string_view text, TTVT100Attributes attributes, uint64_t row, uint64_t column) {
        return insertUTF8Characters(reinterpret_cast<const uint8_t*>(text.data()), text.size(), attributes,
                                    TTMakeDisplayPosition(row, column));
    };
    TTVT100Attributes bold = TTVT100DefaultAttributes;
    bold.bold = 1;
    TTVT100Attributes inverted = TTVT100DefaultAttributes;
    inverted.inverted = 1;
    TTVT100Attributes tab = TTVT100DefaultAttributes;
    tab.tab = 1;
    // This name is a glibc global from errno.h; a string_view must not be built from a null
    // pointer.
    std::string_view name = program_invocation_short_name ? program_invocation_short_name : "";

    TTDisplayPosition end = write(name, bold, 0, 0);
    write("#", TTVT100DefaultAttributes, 0, end.column);

    end = write("COMMAND", inverted, 1, 0);
    // Spaces carrying the tab attribute form a tab run, which reads as one tab in the UTF-16 text.
    // COMMAND fills columns 0 to 6, so these eight cells start at 7 and the next heading at 15.
    end = write("        ", tab, 1, end.column);
    end = write("%CPU", inverted, 1, end.column);
    end = write("  ", tab, 1, end.column);
    write("RPRVT", inverted, 1, end.column);

    write("top           4.1%    231K", TTVT100DefaultAttributes, 2, 0);
    write("Brume         1.4%     78M", TTVT100DefaultAttributes, 3, 0);
    write("Lumenwick     0.0%     13M", TTVT100DefaultAttributes, 4, 0);
    write("sessionhost   0.0%      4M", TTVT100DefaultAttributes, 5, 0);

    // Row 6 stays empty between the table and this second prompt.
    end = write(name, bold, 7, 0);
    write("#", TTVT100DefaultAttributes, 7, end.column + 1);
}

// --- String views -----------------------------------------------------------------------------

std::shared_ptr<TTLogicalScreenString> TTLogicalScreen::string() {
    // The view gets a plain pointer to this screen, and the screen keeps a reference to the view
    // so that the destructor can detach it when others still hold it.
    if (!unicharOffsetCacheString_) unicharOffsetCacheString_ = TTLogicalScreenString::create(this);
    return unicharOffsetCacheString_;
}

std::shared_ptr<TTLogicalScreenAttributedString> TTLogicalScreen::attributedString() {
    // Built over the same string() view, so detaching that one string in the destructor is enough
    // for both.
    if (!attributedString_) attributedString_ = TTLogicalScreenAttributedString::create(string());
    return attributedString_;
}
