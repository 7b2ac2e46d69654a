#pragma once
// TTVT100Emulator: the terminal of one session. Its decoder half turns the child's output (UTF-8
// from the byte-stream decoder) into operations on the session's screen and replies to the
// child; its encoder half turns key, mouse and focus events into bytes; both share the modes
// kept here.
//
// The decoder is a byte-driven state machine over constant action tables
// (TTVT100EmulatorTables): the current table maps each byte to an action number, one dispatch
// carries the action out. Sources by family: TTVT100Emulator.cpp (life cycle, observation,
// resets), ...Dispatch (the machine and printing), ...CSI (cursor, erase, scroll, tabs),
// ...Modes, ...SGR, ...Reports (replies and window operations), ...OSC, ...CharacterSets (sets,
// shifts, line sizes), ...VT52.
//
// Main thread only. Bytes from the child never throw and never assert: a sequence that makes no
// sense is cancelled or ignored, counts are clamped.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Vizadera/engine/TTCharacterSets.h"
#include "Vizadera/engine/TTEmulatorScreen.h"
#include "Vizadera/engine/TTEmulatorTabController.h"
#include "Vizadera/engine/TTOutputDecoder.h"
#include "Vizadera/engine/TTVT100Attributes.h"
#include "Vizadera/engine/TTVT100EmulatorTables.h"
#include "Vizadera/engine/TTVT100EventEncoding.h"
#include "host/foundation/TTIndexSet.h"
#include "host/foundation/TTNotification.h"
#include "host/foundation/TTObject.h"
#include "host/foundation/TTRange.h"

// Names of the emulator's notifications; the emulator is their object.
inline constexpr const char* TTEmulatorWillDecodeData = "TTEmulatorWillDecodeData";
inline constexpr const char* TTEmulatorDidDecodeData = "TTEmulatorDidDecodeData";
inline constexpr const char* TTEmulatorDidBeep = "TTEmulatorDidBeep";

using TTTranslationSets = std::array<std::array<const TTTranslationEntry*, 128>, 5>;

struct TTSavedCursorState {
    bool isSaved = false;
    uint32_t cursorRow = 0;  // relative to the region when origin mode was on
    uint32_t cursorColumn = 0;
    TTVT100Attributes attributes;
    bool scrollRegionOrigin = false;
    uint64_t rowCount = 0;
    TTTranslationSets translationTable{};
};

class TTVT100Emulator : public TTObject, public TTOutputDecoder, public TTVT100EventEncoding {
public:
    // Parameter slot markers.
    static constexpr int32_t kAbsent = -1;
    static constexpr int32_t kOverflow = -2;
    static constexpr uint32_t kMaxParameters = 32;
    // What one OSC collects at most; the rest of its text is dropped.
    static constexpr size_t kMaxOperatingSystemCommandLength = 64 * 1024;
    // Cap of the ICH and REP counts before the screen's own limits.
    static constexpr uint64_t kMaxRepeatCount = 10485760;

    // The screen is retained while observed; the profile (any object with the profile keys) is
    // retained; the controller (replies, window, geometry) is not, and may be null.
    TTVT100Emulator(TTEmulatorTabController* controller, std::shared_ptr<TTEmulatorScreen> screen,
                    std::shared_ptr<TTObject> profile);
    // With the controller's screen and profile; none when it has no screen.
    static std::unique_ptr<TTVT100Emulator> createWithController(TTEmulatorTabController& controller);
    ~TTVT100Emulator() override;
    TTVT100Emulator(const TTVT100Emulator&) = delete;
    TTVT100Emulator& operator=(const TTVT100Emulator&) = delete;

    static const TTKeyTable& keys();
    const TTKeyTable& keyTable() const override { return keys(); }

    const std::shared_ptr<TTObject>& profile() const { return _profile; }
    // Observes `ReverseLinewrap` and `Linewrap` on the new profile (taking them at once).
    void setProfile(std::shared_ptr<TTObject> profile);
    void setObserversForLogicalScreen(bool observe);
    TTEmulatorTabController* controller() const { return _controller; }
    void setController(TTEmulatorTabController* controller) { _controller = controller; }
    const std::shared_ptr<TTEmulatorScreen>& logicalScreen() const { return _logicalScreen; }

    // TTOutputDecoder. Returns nothing.
    std::vector<uint8_t> decodeData(std::span<uint8_t> data) override;
    void decodeData(std::span<const uint8_t> data);
    void softReset() override;
    void hardReset() override;

    void vt52EmulationMode(bool on);
    void saveCursorState();
    void restoreCursorState();

    // Mode flags shared with the encoder.
    bool isEncodingMouseEvents() const override { return _trackMouse; }
    bool applicationKeypadMode() const override { return _modes.applicationKeypad; }
    bool applicationCursorKeyMode() const override { return _modes.applicationCursor; }
    bool keyboardLocked() const { return _modes.keyboardAction; }
    bool autoRepeatMode() const { return _modes.autoRepeat; }
    bool insertMode() const { return _modes.insertMode; }
    bool linefeedNewlineMode() const { return _modes.linefeedNewline; }
    bool originMode() const { return _modes.scrollRegionOrigin; }
    bool autoWrapMode() const { return _modes.autoWrap; }
    bool reverseLineWrapMode() const { return _modes.reverseLineWrap; }
    bool localEchoMode() const { return _modes.localEcho; }
    bool allowsColumnChange() const { return _modes.allowDECCOLM; }
    bool tracksMouseDragged() const { return _trackMouseDragged; }
    bool tracksMouseMoved() const { return _trackMouseMoved; }
    int32_t mouseFormat() const { return _trackMouseFormat; }
    bool tracksFocusInOut() const { return _trackFocusInOut; }
    const TTVT100Attributes& currentAttributes() const { return _currentAttributes; }

    // Cursor and region, 1-based.
    uint64_t cursorRow() const { return rowForLine(_screen->cursorLine()); }
    uint64_t unshiftedCursorRow() const { return _screen->cursorLine() + 1; }
    void advanceCursorRow();
    void setCursorRow(uint64_t row) { setCursorRow(row, _screen->rowCount()); }
    uint64_t rowCount() const;
    uint64_t cursorColumn() const { return _screen->cursorColumn() + 1; }
    void setCursorColumn(uint64_t column) {
        const uint64_t screenColumn = column == 0 ? 0 : column - 1;
        _screen->setCursorColumn(screenColumn);
        _isCursorInMargin = false;
        // A column inside the screen is taken as given.
        _knownCursor.column = screenColumn;
        if (screenColumn >= _columnCount || !_screenHasColumns) _cursorKnown = false;
    }
    void setColumnCount(uint64_t columns);
    void setScrollRange(TTRange range);
    TTRange scrollRange() const { return _scrollRange; }
    bool isScrollRangeActive() const { return _isScrollRangeActive; }
    bool isCursorInMargin() const { return _isCursorInMargin; }
    // Every slot of the set its identity entry, then the vector's entries; none loads the identity.
    void loadTranslationVector(const TTTranslationVector* vector, uint32_t set);
    void resetTabStops();
    const TTIndexSet& tabStops() const { return _tabStops; }
    void performOperatingSystemCommand();

    void observeValueForKeyPath(const std::string& keyPath, TTObject* object, const TTKeyValueChange& change,
                                void* context) override;

    // Checks the emulator's own invariants against its screen; false names the first broken one.
    bool checkInvariants(std::string* failure = nullptr) const;

protected:
    // --- The encoder half's view of the session (TTVT100EmulatorEncoding.cpp) ---
    TTVT100EncoderModes encoderModes() const override;
    void writeEncodedBytes(std::span<const uint8_t> bytes) override;
    bool useOptionAsMetaKey() const override;
    bool strictVTKeypad() const override;
    bool deleteSendsBackspace() const override;
    uint64_t screenLineCount() const override;
    uint64_t screenRowCount() const override;
    void alertBeep() override;

private:
    struct ModeFlags {
        bool linefeedNewline = false;
        bool scrollRegionOrigin = false;
        bool autoWrap = false;
        bool reverseLineWrap = false;
        bool keyboardAction = false;
        bool autoRepeat = false;
        bool applicationKeypad = false;
        bool applicationCursor = false;
        bool localEcho = false;
        bool insertMode = false;
        bool allowDECCOLM = false;
    };

    // --- Dispatch (TTVT100EmulatorDispatch.cpp) ---
    // Carries out one action for the byte at `i`; returns the bytes consumed.
    size_t performAction(uint8_t action, const uint8_t* bytes, size_t i, size_t length);
    size_t printRun(const uint8_t* bytes, size_t i, size_t length);
    // The hot path of printRun: text in the ground state that prints as it is (no single shift,
    // an identity set); returns where the run ends.
    bool printsAsItIs() const { return _shiftCharSet == 0 && _identitySet[_currentCharSet]; }
    size_t printGroundRun(const uint8_t* bytes, size_t i, size_t length);
    void printTranslated(uint8_t byte);
    // Writes text at the cursor as printed text is written, and places the cursor after it.
    void writeText(const uint8_t* bytes, size_t length);
    // writeText, inlined into the printing paths of the dispatch.
    // ascii: the caller found every byte to be printable ASCII.
    void writeRun(const uint8_t* bytes, size_t length, bool ascii = false);
    // Adds printable ASCII to the pending text when it goes on from it (or starts it) and ends
    // before the last column, and places the cursor after it as writeRun would; false if not.
    bool addPendingText(const uint8_t* bytes, size_t length);
    // What text needs to go over the screen from the cursor as the pending text does: no insert
    // mode, no pending wrap, a screen with columns; and, from a known column, that it ends before
    // the last column with auto-wrap on.
    bool writesPlainlyAtCursor() const {
        return !_modes.insertMode && !_isCursorInMargin && _screenHasColumns;
    }
    bool endsBeforeLastColumn(uint64_t column, size_t length) {
        return column + length < _columnCount && screenAutoWrap();
    }
    // Gives the pending text to the screen and moves the screen's cursor after it. Every action
    // but text and SGR does this first, and so does the end of a chunk. An action that puts the
    // cursor somewhere without reading it (CR, CUP) need not have it moved first: the row written
    // is marked dirty either way.
    void flushPendingText(bool moveCursor = true) {
        if (_pendingRunCount != 0) flushPendingTextSlowly(moveCursor);
    }
    void flushPendingTextSlowly(bool moveCursor = true);
    TTDisplayPosition writeWithoutWrapping(const uint8_t* bytes, size_t length, TTDisplayPosition at);
    void handlePendingWrap();
    // Places the cursor after text written from the cursor on the given line.
    void placeCursor(TTDisplayPosition position, uint64_t cursorLine);
    void setStateTable(TTVT100State state) { _stateTable = &TTVT100StateTable(state); }
    void returnToGround() { _stateTable = _defaultBaseStateTable; }
    void clearParameters();
    // CSI: clears the parameters, enters the control state and collects the parameters that
    // follow; returns the bytes collected.
    size_t beginControlSequence(const uint8_t* bytes, size_t i, size_t length);
    // After ESC [: a whole SGR or CUP of short parameters carried out (the state left as after
    // it, the caller returning to the ground table); returns the bytes it took, 0 (nothing done)
    // for anything else.
    size_t shortControlSequence(const uint8_t* bytes, size_t i, size_t length);
    // The same for the commonest of them, a 256-colour SGR (38;5;n or 48;5;n), taken first; i is
    // the ESC's place here, and the bytes taken are those after the ESC "[".
    size_t extendedColorRendition(const uint8_t* bytes, size_t i, size_t length);
    // Right after text went into the pending text: 256-colour SGRs each followed by printable
    // ASCII that joins it, taken one after the other with the decoder's state held in locals and
    // stored once, as the steps one by one would leave it; returns where the first sequence it
    // does not take begins (i when none).
    // Whether a line of text that is not all ASCII, at column 0, ends before the last column as
    // written (and its width); out of line, to keep the plain lines' loop tight.
    [[gnu::noinline]] bool measuresBeforeLastColumn(const uint8_t* text, size_t length, uint64_t& width);
    size_t colouredWords(const uint8_t* bytes, size_t i, size_t length, size_t& prefetched);
    // Likewise for cursor positionings (CUP of short parameters) each followed by printable ASCII
    // that ends before the last column: each word goes to the screen when the next positioning
    // comes, as the pending text would (the words after the first pending one in batches).
    size_t cursorWords(const uint8_t* bytes, size_t i, size_t length, size_t& prefetched);
    static constexpr size_t kMostPlacedWords = 64;
    // Right after a CR in the ground state: plain lines, LF, printable ASCII and CR, one after
    // the other, as the loop's turns would take them; returns where it stops (i when no LF).
    size_t plainLines(const uint8_t* bytes, size_t i, size_t length, size_t& prefetched);
    // At an LF with the cursor at the bottom of the scroll region: two or more lines (LF, text
    // that ends before the last column, CR) that fit in the region, with one scroll of the region
    // for all of them instead of one each, then each line written into its row; returns where
    // they end (i when it takes none). Text that is not all ASCII is measured by the screen first
    // and must not begin with a mark.
    size_t scrollingLines(const uint8_t* bytes, size_t i, size_t length, size_t& prefetched);
    static constexpr size_t kMostScrollingLines = 64;
    // SGR ("m") or CUP ("H"), the finals the decoder carries out at once, with the parameters
    // collected.
    void renditionOrCursorPosition(uint8_t final);
    void parameterDigit(uint8_t digit);
    void nextParameter();
    void beep();
    // The column count the decoder works with, refreshed after every change of it.
    void refreshColumnCount();

    // --- Parameters ---
    int32_t parameter(uint32_t index) const { return index < _numParams ? _params[index] : kAbsent; }
    bool isGiven(uint32_t index) const { return parameter(index) >= 0; }
    // Parameter 1 with a marker or 0 read as 1.
    uint64_t countParameter() const;

    // --- Control functions (TTVT100EmulatorCSI.cpp) ---
    void carriageReturn() { setCursorColumn(1); }
    void lineFeed() {
        advanceCursorRow();
        if (_modes.linefeedNewline) setCursorColumn(1);
    }
    void backspace();
    void horizontalTab();
    void index();
    void reverseIndex();
    void nextLine();
    void cursorUp();
    void cursorDown();
    void cursorForward();
    void cursorBackward();
    // CUP and HVP; inline, as the dispatch carries out CUP itself.
    void cursorPosition() {
        const int32_t r = parameter(0);
        const int32_t c = parameter(1);
        const uint64_t row = r <= 0 ? 1 : static_cast<uint64_t>(r);
        const uint64_t column = c <= 0 ? 1 : static_cast<uint64_t>(c);
        const uint64_t screenRows = screenRowCount();
        const uint64_t rows = _modes.scrollRegionOrigin ? _scrollRange.length : screenRows;
        uint64_t line;
        if (!lineForCursorRow(std::min(row, std::max<uint64_t>(1, rows)), screenRows, line)) {
            setCursorColumn(std::min(column, _columnCount));
            _cursorKnown = false;
            return;
        }
        // Both coordinates in one screen call, as setCursorRow, then setCursorColumn would set them.
        const uint64_t screenColumn = std::min(column, _columnCount) - 1;
        _screen->setCursorPosition({line, screenColumn});
        _knownCursor = {line, screenColumn};
        _isCursorInMargin = false;
        // Both coordinates were set inside the screen.
        _cursorKnown = screenRows > 0 && _screenHasColumns;
    }
    void cursorNextLine();
    void cursorPreviousLine();
    void cursorHorizontalAbsolute();
    void cursorVerticalAbsolute();
    void cursorForwardTab();
    void cursorBackwardTab();
    void setTopBottomMargins(uint64_t top, uint64_t bottom);
    void setScrollRegionFromParameters();
    void resetScrollRegion();
    void scrollRegion(uint64_t direction);
    void eraseInDisplay();
    void eraseInLine();
    void deleteCharacters();
    void eraseCharacters();
    void insertCharacters();
    void insertOrDeleteLines(uint64_t direction);
    void repeatCharacter();
    void screenAlignment();
    void setTabStop();
    void clearTabStop();
    void setCursorStyleFromParameters();
    void shiftRegionRows(TTRange rows, uint64_t direction, uint64_t amount);
    void clearRowsFrom(uint64_t firstRow, uint64_t count);

    // --- Modes (TTVT100EmulatorModes.cpp) ---
    void setANSIModes(bool set);
    void setDECModes(int how);  // 1 set, 0 reset, 2 toggle
    void setDECMode(int32_t mode, int how);
    void setMouseTracking(bool track, bool dragged, bool moved);

    // --- Attributes (TTVT100EmulatorSGR.cpp) ---
    void selectGraphicRendition();

    // --- Reports (TTVT100EmulatorReports.cpp) ---
    void reply(const std::string& text);
    void deviceStatusReport();
    void deviceAttributes(bool fromEscape);
    void secondaryDeviceAttributes();
    void requestTerminalParameters();
    void windowOperation();

    // --- Operating-system commands (TTVT100EmulatorOSC.cpp) ---
    size_t collectOperatingSystemCommand(const uint8_t* bytes, size_t i, size_t length);
    void beginOperatingSystemCommand();
    void startOperatingSystemCommandText();

    // --- Character sets, line sizes (TTVT100EmulatorCharacterSets.cpp), VT52 (...VT52.cpp) ---
    void designateCharacterSet(uint32_t set);
    void loadDesignatedCharacterSet(uint8_t final);
    void singleShift(uint32_t set);
    void lockingShift(uint32_t set);
    void setLineSize(uint64_t size);
    void performVT52Action(uint8_t action, uint8_t byte);
    // The sets, shifts and VT52 state, for checkInvariants.
    bool checkCharacterSetInvariants(std::string* failure) const;

    TTSavedCursorState& activeSavedCursorState();
    // The row (relative to the region in origin mode) of a 0-based screen line.
    uint64_t rowForLine(uint64_t line) const {
        if (_modes.scrollRegionOrigin) {
            // A cursor above the region (moved there before origin mode) counts as its first row.
            return line + 1 >= _scrollRange.location ? line + 2 - _scrollRange.location : 1;
        }
        return line + 1;
    }
    bool screenAutoWrap() {
        if (!_autoWrapKnown) {
            _screenAutoWrap = _screen->autoWrap();
            _autoWrapKnown = true;
        }
        return _screenAutoWrap;
    }
    uint64_t screenRowCount() {
        if (!_rowCountKnown) {
            _screenRowCount = _screen->rowCount();
            _rowCountKnown = true;
        }
        return _screenRowCount;
    }
    void forgetScreenState() { _cursorKnown = _autoWrapKnown = _rowCountKnown = false; }
    // The screen line of a 1-based row on a screen of the given row count; false when there is
    // none (a row outside the region in origin mode).
    bool lineForCursorRow(uint64_t row, uint64_t screenRows, uint64_t& line) const {
        if (_modes.scrollRegionOrigin) {
            if (row == 0 || row > _scrollRange.length) return false;
            row = row + _scrollRange.location - 1;
        } else if (row == 0) {
            row = 1;
        }
        line = std::min(screenRows == 0 ? 0 : screenRows - 1, row - 1);
        return true;
    }
    // setCursorRow on a screen of the given row count; false when the cursor stays (a row outside
    // the region in origin mode).
    bool setCursorRow(uint64_t row, uint64_t screenRows) {
        uint64_t line;
        if (!lineForCursorRow(row, screenRows, line)) return false;
        _screen->setCursorLine(line);
        _knownCursor.line = line;
        if (screenRows == 0) _cursorKnown = false;
        return true;
    }

    // The last printed character, whole (a multi-byte or translated one too), for REP.
    void rememberLastCharacter(const uint8_t* bytes, size_t length, bool custom) {
        if (rememberLastASCIICharacter(bytes, length, custom)) return;
        rememberLastCharacterSlowly(bytes, length, custom);
    }
    // The same for text of the chunk being decoded. A run longer than the character can be
    // ends in a character of its own, whatever came before: it is taken only when the
    // character is needed (settleLastCharacter), or when the chunk ends. Most runs are
    // followed by another before that.
    void rememberLastCharacterOfChunk(const uint8_t* bytes, size_t length) {
        if (rememberLastASCIICharacter(bytes, length, false)) return;
        if (length > _lastPrintedCharacter.size()) {
            _pendingLastRun = bytes;
            _pendingLastRunLength = length;
            _lastPrintedCustom = false;
            _lastPrintedAttributes = _currentAttributes;
            return;
        }
        rememberLastCharacterSlowly(bytes, length, false);
    }
    bool rememberLastASCIICharacter(const uint8_t* bytes, size_t length, bool custom) {
        const uint8_t last = bytes[length - 1];
        if (last < 0x20 || last >= 0x7F) return false;
        // Printable ASCII takes no marks after it: it is the whole character.
        _pendingLastRun = nullptr;
        _lastPrintedCharacter[0] = last;
        _lastPrintedLength = 1;
        _lastPrintedCustom = custom;
        _lastPrintedAttributes = _currentAttributes;
        return true;
    }
    void rememberLastCharacterSlowly(const uint8_t* bytes, size_t length, bool custom);
    void settleLastCharacter() {
        if (_pendingLastRun) settleLastCharacterSlowly();
    }
    void settleLastCharacterSlowly();
    // Where the last character (a base with its combining marks) of UTF-8 text starts, and the
    // columns of its base.
    size_t lastCharacterStart(const uint8_t* bytes, size_t length, int* width) const;
    // Takes the combining marks off the start of a run (of text starting with a byte from 0x80
    // up) that are not written with it: joined to the character at the margin, or dropped.
    void stripLeadingMarks(const uint8_t*& run, size_t& length);
    // The bytes of zero-width characters at the start of text.
    size_t leadingMarksLength(const uint8_t* bytes, size_t length) const;
    // Joins combining marks to the character in the last column (see _marksJoinLastCharacter).
    void joinMarksToLastCharacter(const uint8_t* marks, size_t length);

    uint64_t _state = 2;
    std::shared_ptr<TTEmulatorScreen> _logicalScreen;
    TTEmulatorScreen* _screen = nullptr;  // _logicalScreen, kept while the emulator lives
    TTEmulatorTabController* _controller = nullptr;
    std::shared_ptr<TTObject> _profile;
    const TTVT100ActionTable* _stateTable = nullptr;
    const TTVT100ActionTable* _defaultBaseStateTable = nullptr;
    bool _screenSavedWrapState = false;
    bool _vt52Mode = false;
    uint32_t _numParams = 1;
    std::array<int32_t, kMaxParameters> _params{};
    std::string _operatingSystemCommand;
    bool _hasOperatingSystemCommand = false;
    TTRange _scrollRange{1, 0};
    bool _isScrollRangeActive = false;
    bool _isCursorInMargin = false;
    TTSavedCursorState _savedCursorState;
    TTSavedCursorState _alternateSavedCursorState;
    ModeFlags _modes;
    TTVT100Attributes _currentAttributes;
    std::array<TTTranslationEntry, 128> _baseTranslationTable{};
    std::unique_ptr<uint8_t[]> _baseTranslationString;
    TTTranslationSets _translationTable{};
    // Whether each set is the identity, so that printing skips the lookups.
    std::array<bool, 5> _identitySet{};
    uint32_t _currentCharSet = 0;
    uint32_t _savedCharSet = 0;
    uint32_t _selectedCharSet = 0;
    uint32_t _shiftCharSet = 0;
    uint32_t _savedCharSetForShift = 0;  // the set a single shift gives back
    std::vector<uint8_t> _translatedRun;
    bool _percentCharSet = false;
    bool _defaultTabStops = true;
    TTIndexSet _tabStops;
    std::array<uint8_t, 32> _lastPrintedCharacter{};  // with its combining marks
    uint8_t _lastPrintedLength = 0;
    // A run of the chunk whose last character is still to be taken into _lastPrintedCharacter.
    const uint8_t* _pendingLastRun = nullptr;
    size_t _pendingLastRunLength = 0;
    bool _lastPrintedCustom = false;
    TTVT100Attributes _lastPrintedAttributes;
    // The last print ended at the right margin and nothing else happened since: combining marks
    // that arrive next belong to the character in the last column, where the cursor still is.
    bool _marksJoinLastCharacter = false;
    // The cursor is right after the last printed character, with nothing done since: combining
    // marks that arrive next belong to it. Marks that follow anything else have no base of theirs
    // and are dropped.
    bool _lastPrintEndedAtCursor = false;
    bool _trackMouse = false;
    bool _trackMouseDragged = false;
    bool _trackMouseMoved = false;
    int32_t _trackMouseFormat = 0;
    // _didTrackMouseDown and the previous tracked cell are kept by TTVT100EventEncoding.
    bool _trackFocusInOut = false;

    // C: the column count the decoder works with.
    uint64_t _columnCount = 0;
    bool _screenHasColumns = false;
    // Where the screen's cursor is, while the decoder knows it: after text it placed, CR, LF or
    // CUP, until any other action or the end of the chunk. Saves asking the screen before each run
    // of text. It holds because a screen leaves its cursor alone while it writes text or moves
    // rows, and puts it exactly where asked inside the screen.
    TTDisplayPosition _knownCursor;
    bool _cursorKnown = false;
    // The screen's auto-wrap setting, likewise kept while only text, CR, LF, CUP and SGR run.
    bool _screenAutoWrap = false;
    bool _autoWrapKnown = false;
    // And its row count.
    uint64_t _screenRowCount = 0;
    bool _rowCountKnown = false;
    bool _observingScreen = false;

    // How far ahead of the decoder the chunk's bytes are fetched into the cache.
    static constexpr size_t kPrefetchDistance = 1024;

    // Printable ASCII that goes side by side on one row from _pendingAt on, with the attributes
    // of each run (SGR between the runs), given to the screen in one call when anything else
    // happens (flushPendingText). Until then the screen's cursor has not moved: _knownCursor is
    // where it will be. A lone run is read from the chunk; the second one copies both here.
    static constexpr size_t kPendingBytes = 512;
    static constexpr size_t kPendingRuns = 32;
    const uint8_t* _pendingBytes = nullptr;
    uint64_t _pendingLength = 0;
    uint32_t _pendingRunCount = 0;
    TTDisplayPosition _pendingAt;
    TTAttributeRun _pendingRuns[kPendingRuns];
    // With room past the end for a word copied as 16 bytes whatever its length.
    static constexpr size_t kPendingSlack = 16;
    uint8_t _pendingBuffer[kPendingBytes + kPendingSlack];
    // The lines scrollingLines takes and their widths, kept here so that no call clears a
    // kilobyte for them.
    TTRange _scrolledLines[kMostScrollingLines];
    uint64_t _scrolledWidths[kMostScrollingLines];
    // The words cursorWords hands over together, and their places.
    TTRange _placedWords[kMostPlacedWords];
    TTDisplayPosition _wordPlaces[kMostPlacedWords];
    // Posted around every chunk; made once.
    const TTNotification _willDecodeData{TTEmulatorWillDecodeData, this, {}};
    const TTNotification _didDecodeData{TTEmulatorDidDecodeData, this, {}};
};
