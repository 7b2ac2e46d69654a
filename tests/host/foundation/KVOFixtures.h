/*
 * Gives the key-value tests an object graph to observe and a record of what observers were told.
 * Node's setters open a ChangeScope before touching the field, so the change begins while the old
 * value is in place and ends, at the closing brace, with the new one. The key table maps string
 * keys to these same accessors, so a write by key and a direct setter call end in the same code.
 * Recorder stores a notice before running its react hook, so a hook that throws or alters
 * registrations still leaves the notice behind.
 */
#pragma once
// Small observable classes and a recording observer shared by the key-value tests.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/foundation/TTKeyTable.h"
#include "host/foundation/TTObject.h"

namespace kvotest {

// A node with a name, a count, a child, a back-pointer to its parent, a to-many list of
// items, a dependent key and a manual key.
class Node : public TTObject {
public:
    std::string name() const { return name_; }
    void setName(const std::string& name) {
        ChangeScope change(this, "name");
        name_ = name;
    }
    int64_t count() const { return count_; }
    void setCount(int64_t count) {
        ChangeScope change(this, "count");
        count_ = count;
    }
    std::shared_ptr<Node> child() const { return child_; }
    void setChild(std::shared_ptr<Node> child) {
        ChangeScope change(this, "child");
        child_ = std::move(child);
    }
    Node* parent() const { return parent_; }
    // Opens no ChangeScope, so a direct call announces nothing by itself. The parent is not owned,
    // which keeps parent and child from owning each other, and nothing here clears the pointer
    // when the parent dies.
    void setParent(Node* parent) { parent_ = parent; }
    // "displayName" derives from name and child.name.
    std::string displayName() const { return name_ + "/" + (child_ ? child_->name() : std::string("-")); }
    // "quiet" announces only real changes (manual key).
    std::string quiet() const { return quiet_; }
    void setQuiet(const std::string& value) {
        // An equal value returns before the scope opens, so no change is begun and observers hear
        // nothing.
        if (value == quiet_) return;
        ChangeScope change(this, "quiet");
        quiet_ = value;
    }

    TTValue::Array items() const { return items_; }
    void insertItem(const TTValue& item, size_t index) {
        // The index may equal the size, which appends; the caller must not pass a larger one.
        ChangeScope change(this, TTKeyValueChangeKind::Insertion, TTIndexSet(index), "items");
        items_.insert(items_.begin() + static_cast<ptrdiff_t>(index), item);
    }
    void removeItem(size_t index) {
        // The scope has to open while the element is still in the list, since only then can its
        // old value be read.
        ChangeScope change(this, TTKeyValueChangeKind::Removal, TTIndexSet(index), "items");
        items_.erase(items_.begin() + static_cast<ptrdiff_t>(index));
    }
    void replaceItem(size_t index, const TTValue& item) {
        ChangeScope change(this, TTKeyValueChangeKind::Replacement, TTIndexSet(index), "items");
        items_[index] = item;
    }
    void setItems(const TTValue::Array& items) {
        ChangeScope change(this, "items");
        items_ = items;
    }

    static const TTKeyTable& keys() {
        // Built on the first call and shared by all nodes. displayName gets no setter, which makes
        // it read-only by key.
        static const TTKeyTable table =
            TTKeyTable(&TTObject::keys())
                .property("name", &Node::name, &Node::setName)
                .property("count", &Node::count, &Node::setCount)
                .property("child", &Node::child, &Node::setChild)
                .property("parent", &Node::parent, &Node::setParent)
                .property("displayName", &Node::displayName)
                .property("quiet", &Node::quiet, &Node::setQuiet)
                .property("items", &Node::items, &Node::setItems)
                .toMany<Node>(
                    "items", [](Node& n, const TTValue& item, size_t index) { n.insertItem(item, index); },
                    [](Node& n, size_t index) { n.removeItem(index); })
                .manual("quiet")
                .dependent("displayName", {"name", "child.name"})
                .validator<Node>("count", [](const Node&, TTValue& value, std::string* error) {
                    // Takes the value by reference so it can replace it: -1 is refused with
                    // "negative", 500 is accepted as 100. The error pointer may be null.
                    if (value.integerValue() < 0) {
                        if (error) *error = "negative";
                        return false;
                    }
                    if (value.integerValue() > 100) value = 100;
                    return true;
                });
        return table;
    }
    const TTKeyTable& keyTable() const override { return keys(); }

private:
    std::string name_;
    int64_t count_ = 0;
    std::shared_ptr<Node> child_;
    Node* parent_ = nullptr;
    std::string quiet_;
    TTValue::Array items_;
};

struct Notice {
    std::string keyPath;
    TTObject* object;
    TTKeyValueChange change;
    void* context;
};

// Records every notice; `react` runs after recording.
class Recorder : public TTKeyValueObserver {
public:
    void observeValueForKeyPath(const std::string& keyPath, TTObject* object, const TTKeyValueChange& change,
                                void* context) override {
        notices.push_back({keyPath, object, change, context});
        // The hook gets a reference into notices, so a hook that clears the vector or causes
        // another notice here must not use its argument afterwards.
        if (react) react(notices.back());
    }
    std::vector<Notice> notices;
    std::function<void(const Notice&)> react;
};

inline std::shared_ptr<Node> makeNode(const std::string& name) {
    auto node = std::make_shared<Node>();
    node->setName(name);
    return node;
}

}  // namespace kvotest
