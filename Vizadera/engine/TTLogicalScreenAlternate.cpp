// The alternate screen: while a full-screen program runs, the main screen's rows wait at the end
// of the scrollback and the program draws on rows of its own, which are kept (with their titles
// and cursor) for the next entry unless the program leaves with clearing.

#include <algorithm>

#include "Vizadera/engine/TTLogicalScreen.h"
#include "host/foundation/TTURL.h"

void TTLogicalScreen::swapTitlesWithSaved() {
    std::string window = savedWindowTitle_;
    std::string tab = savedTabTitle_;
    std::shared_ptr<TTURL> represented = savedRepresentedURL_;
    std::shared_ptr<TTURL> directory = savedWorkingDirectoryURL_;
    savedWindowTitle_ = windowTitle_;
    savedTabTitle_ = tabTitle_;
    savedRepresentedURL_ = representedURL_;
    savedWorkingDirectoryURL_ = workingDirectoryURL_;
    // Through the setters, so that observers hear of every title that changes.
    setWindowTitle(window);
    setTabTitle(tab);
    setRepresentedURL(represented);
    setWorkingDirectoryURL(directory);
    // The texts are swapped as they are: parsing them again could give other URLs.
    if (savedRepresentedURLString_ != representedURLString_) {
        ChangeScope change(this, "representedURLString");
        std::swap(savedRepresentedURLString_, representedURLString_);
    }
    if (savedWorkingDirectoryURLString_ != workingDirectoryURLString_) {
        ChangeScope change(this, "workingDirectoryURLString");
        std::swap(savedWorkingDirectoryURLString_, workingDirectoryURLString_);
    }
}

void TTLogicalScreen::activateAlternateScreen(bool on, bool clearing) {
    if (on == isAlternateScreenActive_) return;
    ChangeScope change(this, "alternateScreenActive");
    uint64_t rows = rowCount();
    if (on) {
        // Kept as a distance from the end of the main rows' text, which a reflow does not change,
        // so that the cursor finds its character again should they be reflowed meanwhile.
        mainCursorOffset_ = reverseUnicharOffsetOfCursor();
        mainRowsUnicharLength_ =
            reverseUnicharOffsetForDisplayPosition(TTMakeDisplayPosition(scrollbackLineCount(), 0));
        mainRowCount_ = rows;
        mainRowsReflowed_ = false;
        // The main rows go to the scrollback before the flag is set.
        shiftLineRange(TTMakeRange(0, rows), TTShiftDirection::Up, rows, 0);
        if (clearing || !savedActiveStorage_) {
            bool wrapping = activeStorage_->isWrappingEnabled();
            savedActiveStorage_ = std::move(activeStorage_);
            activeStorage_ = TTActiveTextStorage::create(this, columnCount(), rows);
            activeStorage_->setWrappingEnabled(wrapping);
            savedWindowTitle_ = windowTitle_;
            savedTabTitle_ = tabTitle_;
            savedRepresentedURL_ = representedURL_;
            savedWorkingDirectoryURL_ = workingDirectoryURL_;
            savedRepresentedURLString_ = representedURLString_;
            savedWorkingDirectoryURLString_ = workingDirectoryURLString_;
            savedCursorPosition_ = TTDisplayPosition{};
        } else {
            std::swap(activeStorage_, savedActiveStorage_);
        }
        swapTitlesWithSaved();
        std::swap(cursorPosition_, savedCursorPosition_);
        // A kept cursor may come from before a resize.
        cursorPosition_.line = std::min(cursorPosition_.line, rows - 1);
        cursorPosition_.column = std::min(cursorPosition_.column, columnCount() - 1);
        isAlternateScreenActive_ = true;
    } else {
        std::swap(activeStorage_, savedActiveStorage_);
        swapTitlesWithSaved();
        TTDisplayPosition alternateCursor = cursorPosition_;
        if (clearing) {
            savedActiveStorage_.reset();
            savedWindowTitle_.clear();
            savedTabTitle_.clear();
            savedRepresentedURL_.reset();
            savedWorkingDirectoryURL_.reset();
            savedRepresentedURLString_.clear();
            savedWorkingDirectoryURLString_.clear();
            alternateCursor = TTDisplayPosition{};
        }
        const uint64_t mainCursorRow = savedCursorPosition_.line;
        TTDisplayPosition mainCursor = savedCursorPosition_;
        mainCursor.line = std::min(mainCursor.line, activeStorage_->rowCount() - 1);
        mainCursor.column = std::min(mainCursor.column, activeStorage_->columnCount() - 1);
        cursorPosition_ = mainCursor;
        savedCursorPosition_ = alternateCursor;

        TTSize current = logicalSize_;
        if (activeStorage_->rowCount() != rowCount() || activeStorage_->columnCount() != columnCount()) {
            storeLogicalSize(TTMakeSize(static_cast<double>(activeStorage_->columnCount()),
                                        static_cast<double>(activeStorage_->rowCount())));
            setRowCount(static_cast<uint64_t>(current.height), static_cast<uint64_t>(current.width));
        }
        if (mainRowsReflowed_) {
            // The main rows come back as at the end of a resize of their own.
            savedRowsBelowCursor_ = mainRowCount_ - 1 - std::min(mainCursorRow, mainRowCount_ - 1);
            savedCursorOffset_ = mainCursorOffset_;
            // The history reflow may have changed how many lines the parked rows take.
            pullMovedRowsKeepingCursor(parkedMainRowLines() == scrollbackLineCount());
        } else {
            pullLinesFromScrollback(rowCount(), activeStorage_.get(), 0);
        }
        isAlternateScreenActive_ = false;
    }
    truncateUnicharOffsetCacheAtLine(scrollbackLineCount());
    markLinesInRangeAsDirty(TTMakeRange(scrollbackLineCount(), rowCount()));
}
