#pragma once
// Sixteen fixed terminal colours, made on first request and kept for the life of the process.

#include "Vizadera/profiles/TTColor.h"

namespace TTColorAdditions {

const TTColor& vtBlackColor();
const TTColor& vtRedColor();
const TTColor& vtGreenColor();
const TTColor& vtYellowColor();
const TTColor& vtBlueColor();
const TTColor& vtMagentaColor();
const TTColor& vtCyanColor();
const TTColor& vtWhiteColor();
const TTColor& vtBrightBlackColor();
const TTColor& vtBrightRedColor();
const TTColor& vtBrightGreenColor();
const TTColor& vtBrightYellowColor();
const TTColor& vtBrightBlueColor();
const TTColor& vtBrightMagentaColor();
const TTColor& vtBrightCyanColor();
const TTColor& vtBrightWhiteColor();

}  // namespace TTColorAdditions
