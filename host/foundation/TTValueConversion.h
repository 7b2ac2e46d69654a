/*
 * Maps C++ property types to and from TTValue at compile time, through specializations that each
 * pair a toValue with a fromValue. Integers, floating types and pointers to TTObject classes are
 * matched as families by enable_if, the other types exactly. Apart from the TTValue case,
 * fromValue goes through the TTValue readers, so a mismatched kind gives an empty result, not an
 * error.
 */
#pragma once
// Conversions between C++ property types and TTValue, used by TTKeyTable's typed accessors.
// A value of another kind converts leniently (as TTValue's readers do: 0, "", false, null).
//
// Supported: TTValue, bool, integral types, floating types, std::string, TTDate, TTValue::Data,
// TTValue::Array, TTValue::Dictionary, std::shared_ptr<T> of a TTObject class (owning), T* of a
// TTObject class (weak: for back-pointers that are not retained).

#include <memory>
#include <string>
#include <type_traits>

#include "host/foundation/TTValue.h"

// Left undefined, so a property type without a specialization fails to compile. The second
// parameter gives enable_if a place to remove a family that does not match.
template <typename T, typename = void>
struct TTValueConversion;

template <>
struct TTValueConversion<TTValue> {
    static TTValue toValue(const TTValue& v) { return v; }
    static TTValue fromValue(const TTValue& v) { return v; }
};

template <>
struct TTValueConversion<bool> {
    static TTValue toValue(bool v) { return TTValue(v); }
    static bool fromValue(const TTValue& v) { return v.boolValue(); }
};

// bool is excluded because it is an integral type too, and would otherwise match here as well as
// its own specialization.
template <typename T>
struct TTValueConversion<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static TTValue toValue(T v) {
        // TTValue has no constructor for unsigned 64-bit types, so the other branch must be
        // discarded at compile time for them.
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(int64_t)) return TTValue::unsignedInteger(v);
        else return TTValue(v);
    }
    // The reader saturates at the int64_t range only. The cast then narrows to T: 300 read as a
    // uint8_t gives 44.
    static T fromValue(const TTValue& v) { return static_cast<T>(v.integerValue()); }
};

template <typename T>
struct TTValueConversion<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static TTValue toValue(T v) { return TTValue(static_cast<double>(v)); }
    static T fromValue(const TTValue& v) { return static_cast<T>(v.realValue()); }
};

template <>
struct TTValueConversion<std::string> {
    static TTValue toValue(const std::string& v) { return TTValue(v); }
    static std::string fromValue(const TTValue& v) { return v.stringValue(); }
};

template <>
struct TTValueConversion<TTDate> {
    static TTValue toValue(TTDate v) { return TTValue(v); }
    static TTDate fromValue(const TTValue& v) { return v.dateValue(); }
};

template <>
struct TTValueConversion<TTValue::Data> {
    static TTValue toValue(const TTValue::Data& v) { return TTValue(v); }
    static TTValue::Data fromValue(const TTValue& v) { return v.dataValue(); }
};

template <>
struct TTValueConversion<TTValue::Array> {
    static TTValue toValue(const TTValue::Array& v) { return TTValue(v); }
    static TTValue::Array fromValue(const TTValue& v) { return v.arrayValue(); }
};

template <>
struct TTValueConversion<TTValue::Dictionary> {
    static TTValue toValue(const TTValue::Dictionary& v) { return TTValue(v); }
    static TTValue::Dictionary fromValue(const TTValue& v) { return v.dictionaryValue(); }
};

template <typename T>
struct TTValueConversion<std::shared_ptr<T>, std::enable_if_t<std::is_base_of_v<TTObject, T>>> {
    static TTValue toValue(const std::shared_ptr<T>& v) { return TTValue(v); }
    static std::shared_ptr<T> fromValue(const TTValue& v) {
        // The result shares ownership with the value's object, and is null when that object is not
        // a T.
        return std::dynamic_pointer_cast<T>(v.sharedObjectValue());
    }
};

template <typename T>
struct TTValueConversion<T*, std::enable_if_t<std::is_base_of_v<TTObject, T>>> {
    static TTValue toValue(T* v) { return TTValue::weakObject(v); }
    // Null covers three cases: no object, an object already destroyed, and an object that is not a
    // T.
    static T* fromValue(const TTValue& v) { return v.objectValueAs<T>(); }
};
