#pragma once
// TTObject: the root class of the objects that other parts read and observe by key.
//
// Keyed access. valueForKey/setValueForKey reach the keys the class declares in its
// TTKeyTable (override keyTable()); any other key goes to valueForUndefinedKey /
// setValueForUndefinedKey, which raise TTUndefinedKeyException unless a subclass answers it.
// Key paths ("windowController.selectedTabController.profile") walk through object values
// (and dictionary values when reading); a null in the middle reads as null and ignores writes.
//
// Change notices. A change of key K is announced with willChangeValueForKey(K) before and
// didChangeValueForKey(K) after (or the to-many forms with a kind and indexes). Pairs nest per
// key: only the outermost pair tells observers, the old value is captured at the outermost
// will and the new value read at the outermost did. setValueForKey wraps the setter in a pair
// unless the key is manual, so a setter that announces itself is still announced once. Typed
// setters called directly announce themselves; ChangeScope makes that one line.
//
// Observation. addObserver(observer, keyPath, options, context) registers; each registration
// is told separately (the same observer registered twice for a key hears twice), in
// registration order, synchronously on the thread that makes the change. Observers may add and
// remove registrations while being told: a registration removed during a delivery is not told
// again, one added is told from the next change on. Observers are held weakly: a destroyed
// observer's registrations are removed by its destructor, and one being destroyed is skipped
// (TTKeyValueObserver.h). Dotted key paths re-attach to the new objects when an object in the
// middle is replaced. Keys declared dependent in the key table are announced when the key
// paths they derive from change. To-many keys announce insertions, removals and replacements
// with the affected indexes (willChange/didChange, insertValueAtIndex and its siblings).
//
// Threads: an object, its observers and its changes belong to one thread, the main thread in
// the programs (a change announced elsewhere is logged once per key); background work hands
// its results to the main queue and changes there.
//
//     class Tab : public TTObject {
//     public:
//         std::string title() const { return title_; }
//         void setTitle(const std::string& t) { ChangeScope change(this, "title"); title_ = t; }
//         static const TTKeyTable& keys();   // .property("title", &Tab::title, &Tab::setTitle)
//         const TTKeyTable& keyTable() const override { return keys(); }
//     private:
//         std::string title_;
//     };
//
//     struct TitleWatcher : TTKeyValueObserver {
//         void observeValueForKeyPath(const std::string& keyPath, TTObject* object,
//                                     const TTKeyValueChange& change, void* context) override {
//             if (context != &kTitleContext) return;
//             use(change.oldValue.stringValue(), change.newValue.stringValue());
//         }
//     };
//     tab->addObserver(&watcher, "title", TTKeyValueObservingOptionNew | TTKeyValueObservingOptionOld, &kTitleContext);
//     tab->setValueForKey("Build", "title");     // watcher hears old and new title
//     tab->removeObserver(&watcher, "title");
//
// For a closure instead of an observer class, see TTKeyValueObservation.

#include <memory>
#include <string>
#include <vector>

#include "host/foundation/TTIndexSet.h"
#include "host/foundation/TTKeyTable.h"
#include "host/foundation/TTKeyValueChange.h"
#include "host/foundation/TTKeyValueObserver.h"
#include "host/foundation/TTLifeline.h"
#include "host/foundation/TTUndefinedKeyException.h"
#include "host/foundation/TTValue.h"

class TTKeyValueRegistry;

// Matches any context in removeObserver.
inline void* const TTKeyValueAnyContext = reinterpret_cast<void*>(~uintptr_t{0});

class TTObject : public TTKeyValueObserver {
public:
    TTObject();
    // A copy is a new object: it gets its own lifeline and no observers.
    TTObject(const TTObject&);
    TTObject& operator=(const TTObject&) { return *this; }
    ~TTObject() override;

    // Value equality for objects carried in TTValue; the default is identity.
    virtual bool isEqual(const TTObject& other) const { return this == &other; }
    // "<ClassName: 0x...>" by default.
    virtual std::string description() const;

    // An owning pointer to this object when a shared_ptr owns it, else null.
    std::shared_ptr<TTObject> sharedFromThis();

    // ---- Keyed access ----

    // The keys of this class; TTObject's own table is empty. Subclasses return their table,
    // built on their base's (see TTKeyTable).
    static const TTKeyTable& keys();
    virtual const TTKeyTable& keyTable() const;

    virtual TTValue valueForKey(const std::string& key) const;
    virtual void setValueForKey(const TTValue& value, const std::string& key);
    TTValue valueForKeyPath(const std::string& keyPath) const;
    void setValueForKeyPath(const TTValue& value, const std::string& keyPath);

    // Reached for keys the table does not declare (or declares without a setter). Both raise
    // TTUndefinedKeyException.
    virtual TTValue valueForUndefinedKey(const std::string& key) const;
    virtual void setValueForUndefinedKey(const TTValue& value, const std::string& key);

    // Indexed changes of a to-many (array-valued) key or key path. With the key table's to-many
    // accessors each is announced as an insertion, removal or replacement at the index (unless
    // the key is manual); without them the array is read, changed and set back whole (a
    // setting). An index beyond the array raises TTRangeException.
    void insertValueAtIndex(const TTValue& element, size_t index, const std::string& keyPath);
    void removeValueAtIndex(size_t index, const std::string& keyPath);
    void replaceValueAtIndex(size_t index, const TTValue& element, const std::string& keyPath);

    // Asks the key's validator; it may replace `value`. True when there is none. On refusal,
    // `error` (when given) gets the reason.
    virtual bool validateValueForKey(TTValue& value, const std::string& key, std::string* error = nullptr) const;
    // Validates against the object that holds the last key; true when the path ends in null.
    bool validateValueForKeyPath(TTValue& value, const std::string& keyPath, std::string* error = nullptr) const;

    // ---- Observation ----

    virtual void addObserver(TTKeyValueObserver* observer, const std::string& keyPath,
                             TTKeyValueObservingOptions options = TTKeyValueObservingOptionNone, void* context = nullptr);
    // Removes the most recent matching registration (any context with TTKeyValueAnyContext).
    // Removing one that does not exist is logged and ignored.
    virtual void removeObserver(TTKeyValueObserver* observer, const std::string& keyPath,
                                void* context = TTKeyValueAnyContext);

    // Whether setValueForKey announces the key; from the key table (true for undeclared keys).
    virtual bool automaticallyNotifiesObserversForKey(const std::string& key) const;
    // The key paths whose changes also change `key`; from the key table.
    virtual std::vector<std::string> keyPathsForValuesAffectingValueForKey(const std::string& key) const;

    void willChangeValueForKey(const std::string& key);
    void didChangeValueForKey(const std::string& key);
    // To-many changes of an array-valued key at the given indexes.
    void willChange(TTKeyValueChangeKind kind, const TTIndexSet& indexes, const std::string& key);
    void didChange(TTKeyValueChangeKind kind, const TTIndexSet& indexes, const std::string& key);

    // True when anything observes `key` (a plain key, not a path) on this object.
    bool hasObserversForKey(const std::string& key) const;

    // will/did around a scope; the did also runs when the scope ends by an exception.
    class ChangeScope {
    public:
        ChangeScope(TTObject* object, std::string key);
        ChangeScope(TTObject* object, TTKeyValueChangeKind kind, TTIndexSet indexes, std::string key);
        ~ChangeScope() noexcept(false);
        ChangeScope(const ChangeScope&) = delete;
        ChangeScope& operator=(const ChangeScope&) = delete;

    private:
        TTObject* object_;
        TTKeyValueChangeKind kind_;
        TTIndexSet indexes_;
        std::string key_;
        int exceptions_;
    };

private:
    friend class TTKeyValueRegistry;
    TTKeyValueRegistry& registry();

    std::unique_ptr<TTKeyValueRegistry> registry_;
};
