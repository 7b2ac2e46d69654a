/*
 * Turns points into cells; the guard keeps a zero cell size from dividing.
 */
#include "Vizadera/engine/TTStandInTabController.h"

TTSize TTStandInTabController::logicalContentSizeForRect(const TTRect& rect, const TTObject*) const {
    if (cellSize_.width <= 0 || cellSize_.height <= 0) return {};
    return {rect.width / cellSize_.width, rect.height / cellSize_.height};
}
