// Life cycle, observation, resets and the cursor and region operations of the emulator.

#include "Vizadera/engine/TTVT100Emulator.h"

#include <algorithm>
#include <new>

#include "host/foundation/TTCriticalAssertion.h"
#include "host/foundation/TTNotificationCenter.h"

namespace {

// Only the addresses of these four matter: each marks one observed key, and removing an observer
// passes the same address as adding it.
char reverseLinewrapContext;
char linewrapContext;
char rowCountContext;
char columnCountContext;

}  // namespace

// The order matters. The profile and the base translation table must be in place before softReset,
// which reads the wrap settings from the one and fills the character sets from the other. The
// saved wrap state is read last, so it holds what softReset gave the screen.
TTVT100Emulator::TTVT100Emulator(TTEmulatorTabController* controller,
                                 std::shared_ptr<TTEmulatorScreen> screen, std::shared_ptr<TTObject> profile)
    : _logicalScreen(std::move(screen)), _controller(controller) {
    TTCriticalAssert(_logicalScreen != nullptr, "an emulator needs a screen");
    _screen = _logicalScreen.get();
    _columnCount = _screen->columnCount();
    _defaultBaseStateTable = &TTVT100StateTable(TTVT100State::Ground);
    _stateTable = _defaultBaseStateTable;
    _params.fill(kAbsent);
    setProfile(std::move(profile));

    _baseTranslationString.reset(new (std::nothrow) uint8_t[128]);
    if (!_baseTranslationString) TTCriticalAllocationFailure("_baseTranslationString");
    for (int i = 0; i < 128; ++i) {
        _baseTranslationString[i] = static_cast<uint8_t>(i);
        // Each entry points at its own byte in the string, so both arrays must live as long as any
        // set that refers to them.
        _baseTranslationTable[i] = {static_cast<uint8_t>(i), &_baseTranslationString[i], 1, false};
    }
    softReset();
    setObserversForLogicalScreen(true);
    _screenSavedWrapState = _screen->autoWrap();
}

std::unique_ptr<TTVT100Emulator> TTVT100Emulator::createWithController(TTEmulatorTabController& controller) {
    std::shared_ptr<TTEmulatorScreen> screen = controller.emulatorScreen();
    if (!screen) return nullptr;
    return std::make_unique<TTVT100Emulator>(&controller, std::move(screen), controller.profile());
}

// Both calls take this object off the lists of the screen and the profile, which may outlive it.
TTVT100Emulator::~TTVT100Emulator() {
    setObserversForLogicalScreen(false);
    setProfile(nullptr);
}

const TTKeyTable& TTVT100Emulator::keys() {
    static const TTKeyTable table = [] {
        TTKeyTable t(&TTObject::keys());
        // Declared manual because changes are announced by hand, with a ChangeScope around the
        // assignments as in softReset.
        t.property("encodingMouseEvents", &TTVT100Emulator::isEncodingMouseEvents)
            .manual("encodingMouseEvents");
        return t;
    }();
    return table;
}

void TTVT100Emulator::setProfile(std::shared_ptr<TTObject> profile) {
    // Setting the same profile again does nothing, so observers are never added twice. Null just
    // detaches from the old profile.
    if (profile == _profile) return;
    if (_profile) {
        _profile->removeObserver(this, "ReverseLinewrap", &reverseLinewrapContext);
        _profile->removeObserver(this, "Linewrap", &linewrapContext);
    }
    _profile = std::move(profile);
    if (_profile) {
        // The initial option delivers the current values during addObserver, so both mode flags
        // are up to date when this returns.
        const auto options = TTKeyValueObservingOptionNew | TTKeyValueObservingOptionInitial;
        _profile->addObserver(this, "ReverseLinewrap", options, &reverseLinewrapContext);
        _profile->addObserver(this, "Linewrap", options, &linewrapContext);
    }
}

void TTVT100Emulator::setObserversForLogicalScreen(bool observe) {
    // Keeps adding and removing in balance: a repeated request is ignored. The flag changes even
    // when the screen offers no observable object.
    if (observe == _observingScreen) return;
    TTObject* observable = _screen->observableScreen();
    _observingScreen = observe;
    if (!observable) return;
    if (observe) {
        observable->addObserver(this, "rowCount", TTKeyValueObservingOptionNone, &rowCountContext);
        observable->addObserver(this, "columnCount", TTKeyValueObservingOptionNone, &columnCountContext);
    } else {
        observable->removeObserver(this, "rowCount", &rowCountContext);
        observable->removeObserver(this, "columnCount", &columnCountContext);
    }
}

void TTVT100Emulator::observeValueForKeyPath(const std::string& keyPath, TTObject* object,
                                             const TTKeyValueChange& change, void* context) {
    if (context == &reverseLinewrapContext) {
        _modes.reverseLineWrap = !change.newValue.isNull() && change.newValue.boolValue();
    } else if (context == &linewrapContext) {
        _modes.autoWrap = !change.newValue.isNull() && change.newValue.boolValue();
    } else if (context == &rowCountContext) {
        _rowCountKnown = false;
        // An active region stays, unless the screen no longer holds it: a region below the last
        // row would never scroll again, and output would pile up on the bottom row.
        const uint64_t rows = _screen->rowCount();
        // The sum is the region's last row. A region of rows 5 to 20 has length 16, so 5 + 16 - 1
        // = 20: it survives a change to 22 rows, but at 18 rows it gives way to the whole screen.
        if (!_isScrollRangeActive || _scrollRange.location + _scrollRange.length - 1 > rows) {
            setScrollRange({1, rows});
            _isScrollRangeActive = false;
        }
    } else if (context == &columnCountContext) {
        refreshColumnCount();
        // The character printed at the old margin is not in the last column now: marks that
        // come next have no character of theirs to join.
        if (_marksJoinLastCharacter) _marksJoinLastCharacter = _lastPrintEndedAtCursor = false;
        // Stops are laid out afresh only while they are still the default ones; otherwise the
        // existing stops stay.
        if (_defaultTabStops) resetTabStops();
    } else {
        TTObject::observeValueForKeyPath(keyPath, object, change, context);
    }
}

void TTVT100Emulator::refreshColumnCount() {
    const uint64_t columns = _screen->columnCount();
    // At least 1, so that code subtracting 1 from a clamped column cannot wrap below zero. Whether
    // the screen really has columns is kept separately.
    _columnCount = std::max<uint64_t>(1, columns);
    _screenHasColumns = columns > 0;
    forgetScreenState();
}

void TTVT100Emulator::softReset() {
    vt52EmulationMode(false);
    _currentAttributes = TTVT100DefaultAttributes;
    _state = 2;
    _stateTable = _defaultBaseStateTable;
    _numParams = 1;
    // Only the active screen's saved cursor is dropped here; hardReset clears both.
    activeSavedCursorState().isSaved = false;

    const bool linewrap = _profile && _profile->valueForKey("Linewrap").boolValue();
    const bool reverseLinewrap = _profile && _profile->valueForKey("ReverseLinewrap").boolValue();
    // Replacing the whole struct turns every mode off, including the two the profile decides, so
    // those are read first and put back. Without a profile both stay off.
    _modes = ModeFlags{};
    _modes.autoWrap = linewrap;
    _modes.reverseLineWrap = reverseLinewrap;
    _modes.autoRepeat = true;
    // The screen wraps as the mode says again, whatever DECAWM left it at.
    _screen->setAutoWrap(_modes.autoWrap);

    setScrollRange({1, _screen->rowCount()});
    _isScrollRangeActive = false;

    _screen->setInverted(false);
    _screen->setCursorVisible(true);
    _screen->setCursorStyle(0);
    _screen->setBracketedPasteMode(false);

    {
        // The inner block ends the scope right after the last assignment, so observers of the key
        // see the tracking flags changed together.
        ChangeScope change(this, "encodingMouseEvents");
        _trackMouse = _trackMouseDragged = _trackMouseMoved = false;
        _trackMouseFormat = 0;
        _trackFocusInOut = false;
    }
    resetTabStops();
    // Sets 0 to 3 become the identity, which lets printing skip the lookups; set 4 holds the VT52
    // graphics.
    for (uint32_t set = 0; set < 4; ++set) loadTranslationVector(nullptr, set);
    loadTranslationVector(&TTVT52GraphicsVector(), 4);
    _currentCharSet = _savedCharSet = _selectedCharSet = _shiftCharSet = 0;
    // The pointer refers to bytes of the chunk being decoded, so it is dropped together with the
    // character it stood for. A REP right after a reset repeats a space.
    _pendingLastRun = nullptr;
    _lastPrintedCharacter[0] = 0x20;
    _lastPrintedLength = 1;
    _lastPrintedCustom = false;
    // Marks that come next have no character of theirs: the one remembered is now the space.
    _marksJoinLastCharacter = _lastPrintEndedAtCursor = false;
}

void TTVT100Emulator::hardReset() {
    // Runs first because the wrap mode it takes from the profile is applied again below.
    softReset();
    // No cursor stays saved on either screen, not only on the one active now.
    _savedCursorState.isSaved = _alternateSavedCursorState.isSaved = false;
    _screen->activateAlternateScreen(true, false);
    _screen->activateAlternateScreen(false, true);
    // The main screen keeps a wrap setting of its own.
    _screen->setAutoWrap(_modes.autoWrap);
    _screen->setWorkingDirectoryURLString(std::nullopt);
    _screen->setRepresentedURLString(std::nullopt);
    // The count stays the same; the call is made for its side effects, which are emptying every
    // row and moving the cursor to the top left.
    setColumnCount(_screen->columnCount());
}

TTSavedCursorState& TTVT100Emulator::activeSavedCursorState() {
    return _screen->isAlternateScreenActive() ? _alternateSavedCursorState : _savedCursorState;
}

void TTVT100Emulator::saveCursorState() {
    TTSavedCursorState& saved = activeSavedCursorState();
    saved.attributes = _currentAttributes;
    // With origin mode on, this row counts from the top of the region, so the mode is saved with
    // it. The screen's row count is kept to allow for a resize before the restore.
    saved.cursorRow = static_cast<uint32_t>(cursorRow());
    saved.cursorColumn = static_cast<uint32_t>(cursorColumn());
    saved.scrollRegionOrigin = _modes.scrollRegionOrigin;
    saved.rowCount = _screen->rowCount();
    saved.translationTable = _translationTable;
    saved.isSaved = true;
}

void TTVT100Emulator::restoreCursorState() {
    TTSavedCursorState& saved = activeSavedCursorState();
    // With nothing saved the cursor goes to row 1, column 1, and attributes, origin mode and
    // character sets stay as they are.
    if (!saved.isSaved) {
        setCursorRow(1);
        setCursorColumn(1);
        return;
    }
    _currentAttributes = saved.attributes;
    // Must come before setCursorRow, which reads the row relative to the region or to the screen
    // according to this mode.
    _modes.scrollRegionOrigin = saved.scrollRegionOrigin;
    const int64_t rows = static_cast<int64_t>(_screen->rowCount());
    // Keeps the distance from the bottom row. Row 20 saved on 24 rows becomes 26 on 30 rows and 6
    // on 10 rows; on 3 rows the result is -1, raised to 1. The arithmetic is signed for that
    // reason.
    const int64_t row = std::clamp<int64_t>(rows + saved.cursorRow - static_cast<int64_t>(saved.rowCount), 1,
                                            std::max<int64_t>(rows, 1));
    setCursorRow(static_cast<uint64_t>(row));
    setCursorColumn(saved.cursorColumn);
    _translationTable = saved.translationTable;
    // The identity flags are not saved, so they are worked out again: a set is the identity when
    // all its entries lie in the base table. A stale flag would make printing skip a needed
    // translation.
    for (size_t set = 0; set < _translationTable.size(); ++set) {
        _identitySet[set] =
            std::all_of(_translationTable[set].begin(), _translationTable[set].end(),
                        [this](const TTTranslationEntry* e) {
                            return e >= &_baseTranslationTable[0] && e <= &_baseTranslationTable[127];
                        });
    }
}

// --- Cursor and region ---------------------------------------------------------------------------

uint64_t TTVT100Emulator::rowCount() const {
    return _modes.scrollRegionOrigin ? _scrollRange.length : _screen->rowCount();
}

void TTVT100Emulator::advanceCursorRow() {
    // Asks the screen only when the position is not already known, which saves a call for each
    // line feed in a stretch of plain output.
    if (!_cursorKnown) {
        _knownCursor = _screen->cursorPosition();
        _cursorKnown = true;
    }
    const uint64_t line = _knownCursor.line;
    if (line + 1 == _scrollRange.location + _scrollRange.length - 1) {
        // Moving rows leaves the screen's cursor where it is, as writing text does.
        shiftRegionRows({_scrollRange.location - 1, _scrollRange.length}, 0, 1);
    } else {
        // Outside the bottom row of the region the cursor just moves down. On the screen's last
        // row, below a region, the clamp in setCursorRow holds it there without scrolling.
        setCursorRow(rowForLine(line) + 1, screenRowCount());
    }
    // Moving to another row cancels a wrap still pending at the right margin.
    _isCursorInMargin = false;
}

void TTVT100Emulator::setScrollRange(TTRange range) {
    _scrollRange = range;
    // The emulator counts rows from 1 and the screen from 0: {5, 16} is passed on as {4, 16}.
    // Location 0 is kept at 0, since subtracting would wrap around.
    _screen->setScrollRange({range.location == 0 ? 0 : range.location - 1, range.length});
}

void TTVT100Emulator::setColumnCount(uint64_t columns) {
    _screen->setColumnCount(columns);
    // Called directly because a screen without an observable object sends no notification. It also
    // forgets the known cursor, so moving the screen's cursor below leaves no stale position
    // behind.
    refreshColumnCount();
    _screen->deleteUTF8CharactersInLineRange({0, _screen->rowCount()}, 0);
    _screen->setCursorPosition({0, 0});
    _isCursorInMargin = false;
}

void TTVT100Emulator::resetTabStops() {
    _tabStops.removeAllIndexes();
    const uint64_t columns = _screen->columnCount();
    // Stops are 1-based and 8 apart: 20 columns give 20 / 8 = 2 stops, at columns 9 and 17. Fewer
    // than 8 columns give none.
    for (uint64_t k = 1; k <= columns / 8; ++k) _tabStops.addIndex(8 * k + 1);
    _defaultTabStops = true;
}

// Checks run in order and stop at the first that fails; the text is written only when the caller
// passed somewhere to put it.
bool TTVT100Emulator::checkInvariants(std::string* failure) const {
    auto fail = [failure](const char* what) {
        if (failure) *failure = what;
        return false;
    };
    const uint64_t rows = _screen->rowCount();
    if (_numParams < 1 || _numParams > kMaxParameters) return fail("parameter count out of range");
    for (uint32_t i = 0; i < _numParams; ++i) {
        // The overflow marker, -2, is the lowest value a slot may hold; -1 means absent.
        if (_params[i] < kOverflow) return fail("parameter below the markers");
    }
    if (_scrollRange.location < 1 || _scrollRange.length < 1 ||
        _scrollRange.location + _scrollRange.length - 1 > rows) {
        return fail("scroll region outside the screen");
    }
    // Only one direction is an error: an inactive region must cover the whole screen, while an
    // active one may happen to.
    if (_isScrollRangeActive != !(_scrollRange.location == 1 && _scrollRange.length == rows)) {
        // A region set before the screen shrank may stay active while covering all rows.
        if (!_isScrollRangeActive) return fail("inactive scroll region that is not the whole screen");
    }
    if (_columnCount != std::max<uint64_t>(1, _screen->columnCount())) return fail("stale column count");
    if (_operatingSystemCommand.size() > kMaxOperatingSystemCommandLength)
        return fail("command text past its cap");
    if (_currentCharSet > 4 || _selectedCharSet > 3) return fail("character set out of range");
    if (!checkCharacterSetInvariants(failure)) return false;
    // Asks the screen itself, not the remembered cursor position, and compares 0-based values, so
    // equality with a count is already outside.
    if (_screen->cursorLine() >= rows || _screen->cursorColumn() >= _screen->columnCount()) {
        return fail("cursor outside the screen");
    }
    return true;
}
