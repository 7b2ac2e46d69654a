/*
 * Lets the emulator work on a TTLogicalScreen through TTEmulatorScreen without knowing the
 * screen's own class. Text, cursor and modes stay in the wrapped screen and are read from it on
 * each call. The only state kept here besides the screen is the last row and column count seen,
 * which serves to tell which dimension a size change touched. Observation lasts exactly as long as
 * the object, from constructor to destructor.
 */
#pragma once
// The session's TTLogicalScreen as the emulator drives it. The screen announces its size as
// "contentSize"; this object turns that into the "rowCount" and "columnCount" changes the
// emulator observes.

#include <memory>

#include "Vizadera/engine/TTEmulatorScreen.h"
#include "Vizadera/engine/TTLogicalScreen.h"
#include "host/foundation/TTObject.h"

// Plays two roles as a TTObject: it observes the screen, and it is the object the emulator
// observes in turn.
class TTLogicalScreenEmulatorScreen final : public TTObject, public TTEmulatorScreen {
public:
    // Shares ownership of the screen, which must not be null because its size is read at once.
    explicit TTLogicalScreenEmulatorScreen(std::shared_ptr<TTLogicalScreen> screen);
    // Ends the observation while screen_ still holds the screen.
    ~TTLogicalScreenEmulatorScreen() override;
    // The screen knows its observer by address. A copy would sit at another address, never
    // registered, yet its destructor would try to unregister it. Deleting the copies also keeps
    // the compiler from supplying moves.
    TTLogicalScreenEmulatorScreen(const TTLogicalScreenEmulatorScreen&) = delete;
    TTLogicalScreenEmulatorScreen& operator=(const TTLogicalScreenEmulatorScreen&) = delete;

    // The reference is to the member itself, so copy the pointer to keep the screen beyond this
    // object's life.
    const std::shared_ptr<TTLogicalScreen>& logicalScreen() const { return screen_; }

    // Answers this object rather than the screen, because the rowCount and columnCount changes are
    // announced here.
    TTObject* observableScreen() override { return this; }
    // Runs when the screen announces contentSize, and passes notifications with a foreign context
    // to TTObject.
    void observeValueForKeyPath(const std::string& keyPath, TTObject* object, const TTKeyValueChange& change,
                                void* context) override;

    // The calls made for every run of text and every line are forwarded inline.
    uint64_t rowCount() const override { return s_->rowCount(); }
    // Reads the screen, not columns_, so it already gives the new width while columns_ still holds
    // the old one for comparison.
    uint64_t columnCount() const override { return s_->columnCount(); }
    uint64_t lineCount() const override;
    void setColumnCount(uint64_t columns) override;
    void setRowCountColumnCount(uint64_t rows, uint64_t columns) override;
    int logicalWidthForCharacter(char32_t character) const override;

    TTDisplayPosition cursorPosition() const override { return s_->cursorPosition(); }
    void setCursorLine(uint64_t line) override { s_->setCursorLine(line); }
    void setCursorColumn(uint64_t column) override { s_->setCursorColumn(column); }
    void setCursorPosition(TTDisplayPosition position) override { s_->setCursorPosition(position); }
    bool isCursorRowWrapped() const override;
    void setCursorRowWrapped(bool wrapped) override;
    void setCursorRowWrappedToNextRow(bool wrapped) override;
    uint64_t logicalWidthForRow(uint64_t row) const override;
    uint64_t cursorLineSize() const override;
    void setSizeForLine(uint64_t size, uint64_t line) override;

    // Since the class is final, a call made through this type can be bound at compile time and the
    // body merged into the caller. A call through TTEmulatorScreen normally still goes through the
    // virtual table.
    TTDisplayPosition overwriteUTF8Characters(const uint8_t* bytes, uint64_t length,
                                              const TTVT100Attributes& attributes,
                                              TTDisplayPosition position) override {
        return s_->overwriteUTF8Characters(bytes, length, attributes, position);
    }
    TTDisplayPosition overwritePrintableASCII(const uint8_t* bytes, uint64_t length,
                                              const TTVT100Attributes& attributes,
                                              TTDisplayPosition position) override {
        return s_->overwritePrintableASCII(bytes, length, attributes, position);
    }
    void overwritePrintableASCIIRuns(const uint8_t* bytes, uint64_t length, const TTAttributeRun* runs,
                                     uint64_t runCount, TTDisplayPosition position) override {
        s_->overwritePrintableASCIIRuns(bytes, length, runs, runCount, position);
    }
    void overwritePlainLines(const uint8_t* bytes, const TTRange* lines, uint64_t count,
                             const TTVT100Attributes& attributes, uint64_t row) override {
        s_->overwritePlainLines(bytes, lines, count, attributes, row);
    }
    void overwritePlacedWords(const uint8_t* bytes, const TTRange* words, const TTDisplayPosition* places,
                              uint64_t count, const TTVT100Attributes& attributes) override {
        s_->overwritePlacedWords(bytes, words, places, count, attributes);
    }
    // Unlike its neighbours, this asks the active storage instead of the screen, so its body sits
    // in the .cpp file, which includes the storage's header.
    uint64_t fittingTextLength(const uint8_t* bytes, uint64_t length, uint64_t columns,
                               uint64_t* width) const override;
    void overwriteMeasuredLines(const uint8_t* bytes, const TTRange* lines, const uint64_t* widths,
                                uint64_t count, const TTVT100Attributes& attributes, uint64_t row) override {
        s_->overwriteMeasuredLines(bytes, lines, widths, count, attributes, row);
    }
    TTDisplayPosition insertUTF8Characters(const uint8_t* bytes, uint64_t length,
                                           const TTVT100Attributes& attributes,
                                           TTDisplayPosition position) override;
    void eraseUTF8Characters(uint64_t count, const TTVT100Attributes& attributes,
                             TTDisplayPosition position) override;
    void deleteUTF8Characters(uint64_t count, TTDisplayPosition position,
                              uint64_t ansiBackgroundColor) override;
    void deleteUTF8CharactersInLineRange(TTRange rows, uint64_t ansiBackgroundColor) override;
    // A direction of 0 shifts up; any other value shifts down.
    void shiftLineRange(TTRange rows, uint64_t direction, uint64_t amount,
                        uint64_t ansiBackgroundColor) override;
    void clearScrollbackStorage() override;

    bool autoWrap() const override;
    void setAutoWrap(bool autoWrap) override;
    void setScrollRange(TTRange rows) override;
    bool isInverted() const override;
    void setInverted(bool inverted) override;
    bool isCursorVisible() const override;
    void setCursorVisible(bool visible) override;
    void setCursorStyle(uint64_t style) override;
    void setBracketedPasteMode(bool on) override;
    bool isAlternateScreenActive() const override;
    void activateAlternateScreen(bool activate, bool clearing) override;

    // For this and the next three setters, std::nullopt reaches the screen as an empty string.
    void setTabTitle(const std::optional<std::string>& title) override;
    void setWindowTitle(const std::optional<std::string>& title) override;
    void setRepresentedURLString(const std::optional<std::string>& text) override;
    void setWorkingDirectoryURLString(const std::optional<std::string>& text) override;

private:
    // Must stay declared ahead of s_, rows_ and columns_, because each is initialised from the one
    // before it or through s_.
    std::shared_ptr<TTLogicalScreen> screen_;
    // Borrowed from screen_, which keeps it alive; if screen_ were ever reassigned, this would
    // have to follow.
    TTLogicalScreen* s_;
    // The size as of the last notification, used only for comparison. Update it inside the
    // matching ChangeScope, or the next notification would announce the same change again.
    uint64_t rows_ = 0;
    uint64_t columns_ = 0;
};
