#pragma once
// Scroll-wheel amounts shared by the view and the event encoder.

// The scroll-wheel multiplier of the user defaults (key "ScrollWheelMultiplier"), read once per
// process; a value of 0 or less, or none, counts as 1.
double TTScrollWheelMultiplier();

// A wheel movement in lines, as TTEvent carries it, from what a device reports: a wheel's angle
// in eighths of a degree (120 per notch, one line each) when it gives one, else a touchpad's
// pixels over the height of a line. Devices differ by two orders of magnitude in the second, so
// nobody downstream may take pixels for lines.
double TTScrollWheelLines(double angleDelta, double pixelDelta, double pixelsPerLine);
