#pragma once
// A moment in time as seconds since 1970-01-01 00:00 UTC (fractions allowed).

#include <compare>

struct TTDate {
    // Seconds between 1970-01-01 and 2001-01-01, the epoch property lists count from.
    static constexpr double kSecondsFrom1970To2001 = 978307200.0;

    double secondsSince1970 = 0;

    static TTDate now();
    static TTDate fromSecondsSince2001(double seconds) { return TTDate{seconds + kSecondsFrom1970To2001}; }
    double secondsSince2001() const { return secondsSince1970 - kSecondsFrom1970To2001; }

    friend auto operator<=>(const TTDate&, const TTDate&) = default;
};
