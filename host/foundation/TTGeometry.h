#pragma once
// Plain geometry values of the object library.

struct TTSize {
    double width = 0;
    double height = 0;

    friend bool operator==(const TTSize&, const TTSize&) = default;
};

inline TTSize TTMakeSize(double width, double height) { return TTSize{width, height}; }
