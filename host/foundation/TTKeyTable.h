#pragma once
// TTKeyTable: the keys a TTObject class answers to by name, declared once per class.
//
// Each key may have a getter, a setter, a validator, the key paths it derives from (dependent
// keys) and whether setValueForKey announces the change itself (automatic, the default) or
// leaves it to the setter (manual: for setters that notify only when the value really
// changes). A table extends its base class's table; a key declared again overrides the base's.
//
//     const TTKeyTable& Tab::keys() {
//         static const TTKeyTable table = TTKeyTable(&TTObject::keys())
//             .property("title", &Tab::title, &Tab::setTitle)         // typed accessors
//             .property("profile", &Tab::profile)                       // read-only
//             .manual("title")
//             .dependent("effectiveTitle", {"title", "screen.windowTitle"});
//         return table;
//     }
//     const TTKeyTable& Tab::keyTable() const { return keys(); }

#include <functional>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/foundation/TTValue.h"
#include "host/foundation/TTValueConversion.h"

class TTObject;

class TTKeyTable {
public:
    using Getter = std::function<TTValue(const TTObject&)>;
    using Setter = std::function<void(TTObject&, const TTValue&)>;
    // May replace the value with an acceptable one; answers false (with a reason) to refuse it.
    using Validator = std::function<bool(const TTObject&, TTValue& value, std::string* error)>;
    // Indexed mutation of an array-valued (to-many) key.
    using Inserter = std::function<void(TTObject&, const TTValue& element, size_t index)>;
    using Remover = std::function<void(TTObject&, size_t index)>;
    using Replacer = std::function<void(TTObject&, size_t index, const TTValue& element)>;

    struct Key {
        Getter get;
        Setter set;
        Validator validate;
        std::vector<std::string> affectingKeyPaths;
        bool automaticNotification = true;
        Inserter insert;
        Remover remove;
        Replacer replace;
    };

    explicit TTKeyTable(const TTKeyTable* base = nullptr) : base_(base) {}

    // Untyped accessors, for keys that need conversions of their own.
    TTKeyTable& property(const std::string& key, Getter get, Setter set = {});

    // Typed accessors through member functions, converted with TTValueConversion.
    template <typename T, typename R>
    TTKeyTable& property(const std::string& key, R (T::*getter)() const) {
        return property(key, typedGetter(getter), Setter{});
    }
    template <typename T, typename R, typename A>
    TTKeyTable& property(const std::string& key, R (T::*getter)() const, void (T::*setter)(A)) {
        using Argument = std::remove_cvref_t<A>;
        return property(key, typedGetter(getter), [setter](TTObject& object, const TTValue& value) {
            (static_cast<T&>(object).*setter)(TTValueConversion<Argument>::fromValue(value));
        });
    }

    // Typed validator: fn(const T&, TTValue& value, std::string* error) -> bool.
    template <typename T, typename F>
    TTKeyTable& validator(const std::string& key, F fn) {
        entry(key).validate = [fn](const TTObject& object, TTValue& value, std::string* error) {
            return fn(static_cast<const T&>(object), value, error);
        };
        return *this;
    }

    // Indexed mutation of a to-many key (the getter answers the whole array):
    // insert(T&, const TTValue&, size_t), remove(T&, size_t) and optionally
    // replace(T&, size_t, const TTValue&). Without a replacer a replacement is a removal and an
    // insertion. See TTObject::insertValueAtIndex.
    template <typename T, typename Insert, typename Remove>
    TTKeyTable& toMany(const std::string& key, Insert insert, Remove remove) {
        Key& k = entry(key);
        k.insert = [insert](TTObject& o, const TTValue& element, size_t index) { insert(static_cast<T&>(o), element, index); };
        k.remove = [remove](TTObject& o, size_t index) { remove(static_cast<T&>(o), index); };
        return *this;
    }
    template <typename T, typename Insert, typename Remove, typename Replace>
    TTKeyTable& toMany(const std::string& key, Insert insert, Remove remove, Replace replace) {
        toMany<T>(key, insert, remove);
        entry(key).replace = [replace](TTObject& o, size_t index, const TTValue& element) {
            replace(static_cast<T&>(o), index, element);
        };
        return *this;
    }

    // Observers of `key` are told whenever one of these key paths (relative to the object) changes.
    TTKeyTable& dependent(const std::string& key, std::initializer_list<std::string> affectingKeyPaths);
    // setValueForKey does not announce this key; its setter does.
    TTKeyTable& manual(const std::string& key);

    // The key's entry here or in a base table, or null.
    const Key* find(const std::string& key) const;

private:
    template <typename T, typename R>
    static Getter typedGetter(R (T::*getter)() const) {
        return [getter](const TTObject& object) {
            return TTValueConversion<std::remove_cvref_t<R>>::toValue((static_cast<const T&>(object).*getter)());
        };
    }
    // The entry of this table, starting as a copy of the base's so that partial overrides keep
    // what the base declared.
    Key& entry(const std::string& key);

    const TTKeyTable* base_;
    std::unordered_map<std::string, Key> keys_;
};
