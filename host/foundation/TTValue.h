#pragma once
// TTValue: the immutable value that keyed access, notifications and property lists carry.
//
// Kinds: null, string (UTF-8), integer (int64), real (double), boolean, date, data (bytes),
// array, dictionary (string keys, kept sorted by key, so iteration and descriptions are
// stable), and a reference to a TTObject, either owning (shared_ptr) or weak (cleared when the
// object is destroyed; for back-pointers that must not keep their target alive; read it on the
// thread the object belongs to).
//
// Equality is deep and keeps number kinds apart: integer 1, real 1.0 and boolean true are three
// different values. Reals compare by value, except that NaN equals NaN (a stored NaN setting is
// "unchanged" when written again). Objects compare with TTObject::isEqual.
//
// Copies are cheap: strings are held inline, data, arrays and dictionaries share one immutable
// payload. To change a collection, copy it out (arrayValue(), dictionaryValue()), edit the
// copy, and make a new value of it.
//
//     TTValue name = "Basic";                       // string
//     TTValue rows = 24;                            // integer
//     TTValue dict = TTValue::Dictionary{{"rowCount", 24}, {"name", "Basic"}};
//     dict.at("rowCount").integerValue();           // 24; a missing key answers null
//     TTValue(1) == TTValue(1.0);                   // false: different kinds

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "host/foundation/TTDate.h"
#include "host/foundation/TTLifeline.h"

class TTObject;

class TTValue {
public:
    enum class Kind { Null, String, Integer, Real, Boolean, Date, Data, Array, Dictionary, Object };

    using Data = std::vector<uint8_t>;
    using Array = std::vector<TTValue>;
    using Dictionary = std::map<std::string, TTValue, std::less<>>;

    TTValue() = default;
    TTValue(std::nullptr_t) {}
    TTValue(bool value) : storage_(value) {}
    // Every integral type but bool and the unsigned 64-bit ones (which may not fit) is an integer.
    template <typename T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                 (std::is_signed_v<T> || sizeof(T) < sizeof(int64_t)))
    TTValue(T value) : storage_(static_cast<int64_t>(value)) {}
    TTValue(double value) : storage_(value) {}
    TTValue(float value) : storage_(static_cast<double>(value)) {}
    TTValue(const char* value) : storage_(std::string(value ? value : "")) {}
    TTValue(std::string value) : storage_(std::move(value)) {}
    TTValue(std::string_view value) : storage_(std::string(value)) {}
    TTValue(TTDate value) : storage_(value) {}
    TTValue(Data value) : storage_(std::make_shared<const Data>(std::move(value))) {}
    TTValue(Array value) : storage_(std::make_shared<const Array>(std::move(value))) {}
    TTValue(Dictionary value) : storage_(std::make_shared<const Dictionary>(std::move(value))) {}
    // An owning reference; a null pointer makes a null value.
    template <typename T>
        requires std::is_base_of_v<TTObject, T>
    TTValue(std::shared_ptr<T> object) {
        if (object) storage_ = std::shared_ptr<TTObject>(std::move(object));
    }

    // A pointer would otherwise become a boolean: object references are made with a shared_ptr
    // or weakObject(), strings with const char*.
    template <typename T>
        requires(!std::is_same_v<std::remove_cv_t<T>, char>)
    TTValue(T*) = delete;

    // A reference that does not keep the object alive; it reads as null once the object is gone.
    static TTValue weakObject(TTObject* object);
    static TTValue data(const void* bytes, size_t length);
    // An unsigned 64-bit number: an integer when it fits, else a real.
    static TTValue unsignedInteger(uint64_t value);

    Kind kind() const;
    bool isNull() const { return kind() == Kind::Null; }
    bool isString() const { return std::holds_alternative<std::string>(storage_); }
    bool isInteger() const { return std::holds_alternative<int64_t>(storage_); }
    bool isReal() const { return std::holds_alternative<double>(storage_); }
    bool isBoolean() const { return std::holds_alternative<bool>(storage_); }
    // Integer, real or boolean.
    bool isNumber() const { return isInteger() || isReal() || isBoolean(); }
    bool isDate() const { return std::holds_alternative<TTDate>(storage_); }
    bool isData() const { return std::holds_alternative<std::shared_ptr<const Data>>(storage_); }
    bool isArray() const { return std::holds_alternative<std::shared_ptr<const Array>>(storage_); }
    bool isDictionary() const { return std::holds_alternative<std::shared_ptr<const Dictionary>>(storage_); }
    bool isObject() const { return kind() == Kind::Object; }
    bool isWeakObject() const { return std::holds_alternative<Weak>(storage_) && isObject(); }

    // Readers answer an empty or zero value for another kind. The number readers convert
    // between the three number kinds (real to integer truncates toward zero, saturating).
    const std::string& stringValue() const;
    int64_t integerValue() const;
    double realValue() const;
    bool boolValue() const;
    TTDate dateValue() const;
    const Data& dataValue() const;
    const Array& arrayValue() const;
    const Dictionary& dictionaryValue() const;
    // The referenced object (null when none or when a weak reference's object is gone).
    TTObject* objectValue() const;
    template <typename T>
    T* objectValueAs() const { return dynamic_cast<T*>(objectValue()); }
    // An owning pointer: the held one, or, for a weak reference, one taken from the object when
    // a shared_ptr owns it (else null).
    std::shared_ptr<TTObject> sharedObjectValue() const;

    // Element count of an array, dictionary, data or string; 0 otherwise.
    size_t count() const;
    // Dictionary entry or null.
    const TTValue& at(std::string_view key) const;
    // Array element or null.
    const TTValue& at(size_t index) const;

    // A readable form for logs: strings quoted, arrays (a, b), dictionaries {k = v; }.
    std::string description() const;

    friend bool operator==(const TTValue& a, const TTValue& b);

    static const TTValue& null();

private:
    struct Weak {
        TTLifelineRef lifeline;
        TTObject* object = nullptr;
    };
    std::variant<std::monostate, std::string, int64_t, double, bool, TTDate, std::shared_ptr<const Data>,
                 std::shared_ptr<const Array>, std::shared_ptr<const Dictionary>, std::shared_ptr<TTObject>, Weak>
        storage_;
};
