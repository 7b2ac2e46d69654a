/*
 * Puts a TTLogicalScreen behind the interface the emulator drives. Nearly every method hands its
 * arguments to the screen through s_; the few that adapt them turn a direction number into an
 * enum, a missing title or URL into an empty string, or reorder parameters. Size news flows the
 * other way: the constructor starts observing the screen, the observer method compares the new
 * size with rows_ and columns_ and announces what differs, and the destructor stops observing.
 */
#include "Vizadera/engine/TTLogicalScreenEmulatorScreen.h"

#include "Vizadera/engine/TTActiveTextStorage.h"
#include "Vizadera/engine/TTLogicalScreen.h"

namespace {

// Only the address matters: it marks the notifications this file asked for. The value is never
// read.
char contentSizeContext;

}  // namespace

// Members are initialised in the order the class declares them, so screen_ is filled before s_
// reads it, and s_ before both counts are read. The screen must not be null, because the counts
// come through it. Starting from the real size means the first notification is compared with what
// the screen had, not with zero.
TTLogicalScreenEmulatorScreen::TTLogicalScreenEmulatorScreen(std::shared_ptr<TTLogicalScreen> screen)
    : screen_(std::move(screen)), s_(screen_.get()), rows_(s_->rowCount()), columns_(s_->columnCount()) {
    s_->addObserver(this, "contentSize", TTKeyValueObservingOptionNone, &contentSizeContext);
}

TTLogicalScreenEmulatorScreen::~TTLogicalScreenEmulatorScreen() {
    // Uses the same observer, key path and context as the registration. The screen is still alive
    // here, since screen_ lets go of it only after this body has run.
    s_->removeObserver(this, "contentSize", &contentSizeContext);
}

void TTLogicalScreenEmulatorScreen::observeValueForKeyPath(const std::string& keyPath, TTObject* object,
                                                           const TTKeyValueChange& change, void* context) {
    // A notification registered under another context belongs to the base class, so it goes there
    // untouched.
    if (context != &contentSizeContext) {
        TTObject::observeValueForKeyPath(keyPath, object, change, context);
        return;
    }
    // The size is read from the screen itself, so the change record is not needed.
    const uint64_t rows = s_->rowCount();
    const uint64_t columns = s_->columnCount();
    // Each dimension is announced only if it differs: going from 80x24 to 100x24 announces
    // columnCount alone. The screen can also announce contentSize with no new size, as rewrapLines
    // does, and then neither branch runs.
    if (columns != columns_) {
        ChangeScope announce(this, "columnCount");
        columns_ = columns;
    }
    if (rows != rows_) {
        ChangeScope announce(this, "rowCount");
        rows_ = rows;
    }
}

uint64_t TTLogicalScreenEmulatorScreen::lineCount() const { return s_->lineCount(); }
// The screen clamps a changed width to 20 through 2048, so asking for 10 gives 20. Read
// columnCount() afterwards rather than assuming the request was met.
void TTLogicalScreenEmulatorScreen::setColumnCount(uint64_t columns) { s_->setColumnCount(columns); }
// Both dimensions change inside one resize, so the text is reflowed once and contentSize is
// announced once, where two separate calls could do each twice.
void TTLogicalScreenEmulatorScreen::setRowCountColumnCount(uint64_t rows, uint64_t columns) {
    s_->setRowCount(rows, columns);
}
int TTLogicalScreenEmulatorScreen::logicalWidthForCharacter(char32_t character) const {
    return s_->logicalWidthForCharacter(character);
}

uint64_t TTLogicalScreenEmulatorScreen::fittingTextLength(const uint8_t* bytes, uint64_t length,
                                                          uint64_t columns, uint64_t* width) const {
    // The storage takes the length before the bytes, the reverse of this method's order.
    return s_->activeStorage()->truncateLength(length, bytes, columns, width);
}

bool TTLogicalScreenEmulatorScreen::isCursorRowWrapped() const { return s_->isCursorRowWrapped(); }
void TTLogicalScreenEmulatorScreen::setCursorRowWrapped(bool wrapped) { s_->setCursorRowWrapped(wrapped); }
void TTLogicalScreenEmulatorScreen::setCursorRowWrappedToNextRow(bool wrapped) {
    s_->setCursorRowWrappedToNextRow(wrapped);
}
uint64_t TTLogicalScreenEmulatorScreen::logicalWidthForRow(uint64_t row) const {
    return s_->logicalWidthForRow(row);
}
uint64_t TTLogicalScreenEmulatorScreen::cursorLineSize() const { return s_->cursorLineSize(); }
void TTLogicalScreenEmulatorScreen::setSizeForLine(uint64_t size, uint64_t line) { s_->setSize(size, line); }

TTDisplayPosition TTLogicalScreenEmulatorScreen::insertUTF8Characters(const uint8_t* bytes, uint64_t length,
                                                                      const TTVT100Attributes& attributes,
                                                                      TTDisplayPosition position) {
    return s_->insertUTF8Characters(bytes, length, attributes, position);
}
void TTLogicalScreenEmulatorScreen::eraseUTF8Characters(uint64_t count, const TTVT100Attributes& attributes,
                                                        TTDisplayPosition position) {
    s_->eraseUTF8Characters(count, attributes, position);
}
void TTLogicalScreenEmulatorScreen::deleteUTF8Characters(uint64_t count, TTDisplayPosition position,
                                                         uint64_t ansiBackgroundColor) {
    s_->deleteUTF8Characters(count, position, ansiBackgroundColor);
}
void TTLogicalScreenEmulatorScreen::deleteUTF8CharactersInLineRange(TTRange rows,
                                                                    uint64_t ansiBackgroundColor) {
    s_->deleteUTF8CharactersInLineRange(rows, ansiBackgroundColor);
}
void TTLogicalScreenEmulatorScreen::shiftLineRange(TTRange rows, uint64_t direction, uint64_t amount,
                                                   uint64_t ansiBackgroundColor) {
    // Zero means up and every other value means down, so 1 and 7 act alike.
    s_->shiftLineRange(rows, direction == 0 ? TTShiftDirection::Up : TTShiftDirection::Down, amount,
                       ansiBackgroundColor);
}
void TTLogicalScreenEmulatorScreen::clearScrollbackStorage() { s_->clearScrollbackStorage(); }

bool TTLogicalScreenEmulatorScreen::autoWrap() const { return s_->autoWrap(); }
void TTLogicalScreenEmulatorScreen::setAutoWrap(bool autoWrap) { s_->setAutoWrap(autoWrap); }
void TTLogicalScreenEmulatorScreen::setScrollRange(TTRange rows) { s_->setScrollRange(rows); }
bool TTLogicalScreenEmulatorScreen::isInverted() const { return s_->isInverted(); }
void TTLogicalScreenEmulatorScreen::setInverted(bool inverted) { s_->setInverted(inverted); }
bool TTLogicalScreenEmulatorScreen::isCursorVisible() const { return s_->isCursorVisible(); }
void TTLogicalScreenEmulatorScreen::setCursorVisible(bool visible) { s_->setCursorVisible(visible); }
void TTLogicalScreenEmulatorScreen::setCursorStyle(uint64_t style) { s_->setCursorStyle(style); }
void TTLogicalScreenEmulatorScreen::setBracketedPasteMode(bool on) { s_->setBracketedPasteMode(on); }
bool TTLogicalScreenEmulatorScreen::isAlternateScreenActive() const { return s_->isAlternateScreenActive(); }
void TTLogicalScreenEmulatorScreen::activateAlternateScreen(bool activate, bool clearing) {
    s_->activateAlternateScreen(activate, clearing);
}

// The screen receives a plain string, so a missing title and an empty one look the same to it. The
// three setters below do likewise.
void TTLogicalScreenEmulatorScreen::setTabTitle(const std::optional<std::string>& title) {
    s_->setTabTitle(title.value_or(std::string()));
}
void TTLogicalScreenEmulatorScreen::setWindowTitle(const std::optional<std::string>& title) {
    s_->setWindowTitle(title.value_or(std::string()));
}
void TTLogicalScreenEmulatorScreen::setRepresentedURLString(const std::optional<std::string>& text) {
    s_->setRepresentedURLString(text.value_or(std::string()));
}
void TTLogicalScreenEmulatorScreen::setWorkingDirectoryURLString(const std::optional<std::string>& text) {
    s_->setWorkingDirectoryURLString(text.value_or(std::string()));
}
