#pragma once
// What an observer is told about one change of an observed key path.

#include <optional>

#include "host/foundation/TTIndexSet.h"
#include "host/foundation/TTValue.h"

// Registration options; combine with |.
using TTKeyValueObservingOptions = unsigned;
inline constexpr TTKeyValueObservingOptions TTKeyValueObservingOptionNone = 0;
// The change carries the value after the change.
inline constexpr TTKeyValueObservingOptions TTKeyValueObservingOptionNew = 1u << 0;
// The change carries the value before the change (captured at the outermost will-change).
inline constexpr TTKeyValueObservingOptions TTKeyValueObservingOptionOld = 1u << 1;
// One notice is sent at once, during registration, with the current value as the new one.
inline constexpr TTKeyValueObservingOptions TTKeyValueObservingOptionInitial = 1u << 2;
// A notice is also sent before each change (isPrior set, no new value).
inline constexpr TTKeyValueObservingOptions TTKeyValueObservingOptionPrior = 1u << 3;

enum class TTKeyValueChangeKind {
    Setting = 1,      // the whole value was replaced
    Insertion = 2,    // elements were inserted into a to-many key at `indexes`
    Removal = 3,      // elements at `indexes` were removed
    Replacement = 4,  // elements at `indexes` were replaced
};

struct TTKeyValueChange {
    TTKeyValueChangeKind kind = TTKeyValueChangeKind::Setting;
    // With the new option (never in a prior notice). For a to-many change, an array of the
    // elements now at `indexes` (insertion, replacement).
    TTValue newValue;
    // With the old option. For a to-many change, an array of the elements that were at
    // `indexes` (removal, replacement).
    TTValue oldValue;
    // The affected indexes of a to-many change; none for a setting.
    std::optional<TTIndexSet> indexes;
    // True for the notice sent before the change (prior option).
    bool isPrior = false;
};
