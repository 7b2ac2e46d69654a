// TTObject: indexed changes of to-many keys.
#include "host/foundation/TTObject.h"
#include "host/foundation/TTRange.h"

namespace {

enum class Edit { Insert, Remove, Replace };

void checkIndex(const TTObject& object, const std::string& key, size_t index, size_t count, Edit edit) {
    // An insertion may also name the end: with 3 elements, inserting at 3 appends, while removing
    // or replacing at 3 throws.
    bool outside = edit == Edit::Insert ? index > count : index >= count;
    if (outside)
        throw TTRangeException(object.description() + ": index " + std::to_string(index) + " beyond bounds [0 .. " +
                               std::to_string(count) + ") of \"" + key + "\"");
}

// The value holding the object that holds the last key of "a.b.c", and that key.
TTValue holderOf(TTObject* root, const std::string& keyPath, std::string& key) {
    // For "a.b.c" the key is "c" and the holder is the value at "a.b"; for plain "c" the holder is
    // the root itself.
    size_t last = keyPath.rfind('.');
    if (last == std::string::npos) {
        key = keyPath;
        return TTValue::weakObject(root);
    }
    key = keyPath.substr(last + 1);
    return root->valueForKeyPath(keyPath.substr(0, last));
}

void edit(TTObject* root, const std::string& keyPath, Edit edit, size_t index, const TTValue& element) {
    std::string key;
    TTValue holder = holderOf(root, keyPath, key);
    TTObject* object = holder.objectValue();
    // A path that leads to no object ends the edit quietly, before the index is checked.
    if (!object) return;
    TTValue current = object->valueForKey(key);
    checkIndex(*object, key, index, current.arrayValue().size(), edit);

    const TTKeyTable::Key* entry = object->keyTable().find(key);
    // Both insert and remove are needed to edit in place; replace is optional, as apply can build
    // it from the two.
    bool accessors = entry && entry->insert && entry->remove;
    if (!accessors) {
        // Without accessors a copy of the array is edited and set whole. No ChangeScope is opened
        // here, so this function announces no indexes.
        TTValue::Array array = current.arrayValue();
        auto at = array.begin() + static_cast<ptrdiff_t>(index);
        if (edit == Edit::Insert) array.insert(at, element);
        else if (edit == Edit::Remove) array.erase(at);
        else *at = element;
        object->setValueForKey(TTValue(std::move(array)), key);
        return;
    }
    auto apply = [&] {
        if (edit == Edit::Insert) entry->insert(*object, element, index);
        else if (edit == Edit::Remove) entry->remove(*object, index);
        else if (entry->replace) entry->replace(*object, index, element);
        else {
            // The index stays valid between the two steps: replacing at 2 of 3 leaves 2 elements,
            // and inserting at 2 appends.
            entry->remove(*object, index);
            entry->insert(*object, element, index);
        }
    };
    // For a key with manual notification, sending notices is left to the accessors.
    if (!object->automaticallyNotifiesObserversForKey(key)) {
        apply();
        return;
    }
    TTKeyValueChangeKind kind = edit == Edit::Insert   ? TTKeyValueChangeKind::Insertion
                                : edit == Edit::Remove ? TTKeyValueChangeKind::Removal
                                                       : TTKeyValueChangeKind::Replacement;
    // Must be constructed before apply() and outlive it: the constructor announces the change, the
    // destructor completes it, or abandons it if an accessor throws. A replacement made of two
    // accessor calls is thus one change.
    TTObject::ChangeScope change(object, kind, TTIndexSet(index), key);
    apply();
}

}  // namespace

void TTObject::insertValueAtIndex(const TTValue& element, size_t index, const std::string& keyPath) {
    edit(this, keyPath, Edit::Insert, index, element);
}

void TTObject::removeValueAtIndex(size_t index, const std::string& keyPath) {
    // The empty value only fills the parameter; a removal never reads it.
    edit(this, keyPath, Edit::Remove, index, TTValue());
}

void TTObject::replaceValueAtIndex(size_t index, const TTValue& element, const std::string& keyPath) {
    edit(this, keyPath, Edit::Replace, index, element);
}
