// Cost of keyed access and change notices: the screen, the view and the profiles announce
// changes on every update, observed or not.
#include <benchmark/benchmark.h>

#include "host/foundation/TTNotificationCenter.h"
#include "host/foundation/TTObject.h"

namespace {

// Builds small chains of Item objects and times what announcing a change costs with no observer,
// with several, and through a key path. Item's setters open a ChangeScope around the store, and
// its key table lets the same fields be reached by name. Counter is the receiving end and does
// nearly nothing, so the timing is mostly delivery. The last benchmark posts by name through a
// TTNotificationCenter instead. Observers are removed before the function returns, while both
// sides still exist.
class Item : public TTObject {
public:
    int64_t count() const { return count_; }
    void setCount(int64_t count) {
        // Opened before the store and closed on return, so the old value is still in place at one
        // end and the new one at the other.
        ChangeScope change(this, "count");
        count_ = count;
    }
    std::shared_ptr<Item> child() const { return child_; }
    void setChild(std::shared_ptr<Item> child) {
        ChangeScope change(this, "child");
        child_ = std::move(child);
    }
    const TTKeyTable& keyTable() const override {
        // Built on the first call and shared by every Item. The names must match those given to
        // ChangeScope and used in the key paths.
        static const TTKeyTable table = TTKeyTable(&TTObject::keys())
                                            .property("count", &Item::count, &Item::setCount)
                                            .property("child", &Item::child, &Item::setChild);
        return table;
    }

private:
    int64_t count_ = 0;
    std::shared_ptr<Item> child_;
};

class Counter : public TTKeyValueObserver {
public:
    void observeValueForKeyPath(const std::string&, TTObject*, const TTKeyValueChange& change, void*) override {
        benchmark::DoNotOptimize(change.newValue);
        ++told;
    }
    int64_t told = 0;
};

void UnobservedSetter(benchmark::State& state) {
    auto item = std::make_shared<Item>();
    int64_t i = 0;
    for (auto _ : state) item->setCount(++i);
}
BENCHMARK(UnobservedSetter);

void ObservedSetter(benchmark::State& state) {
    auto item = std::make_shared<Item>();
    // Sized once and not grown afterwards, since the item is given the address of each element.
    std::vector<Counter> counters(static_cast<size_t>(state.range(0)));
    for (auto& counter : counters)
        item->addObserver(&counter, "count", TTKeyValueObservingOptionNew | TTKeyValueObservingOptionOld);
    int64_t i = 0;
    for (auto _ : state) item->setCount(++i);
    // Counts notices rather than sets: 1000 iterations with 8 observers are 8000 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // Locals die in reverse order, so the counters would go before the item that still refers to
    // them.
    for (auto& counter : counters) item->removeObserver(&counter, "count");
}
BENCHMARK(ObservedSetter)->Arg(1)->Arg(8);

void KeyedReadAndWrite(benchmark::State& state) {
    auto item = std::make_shared<Item>();
    int64_t i = 0;
    for (auto _ : state) {
        item->setValueForKey(++i, "count");
        benchmark::DoNotOptimize(item->valueForKey("count"));
    }
}
BENCHMARK(KeyedReadAndWrite);

void KeyPathLeafChange(benchmark::State& state) {
    auto root = std::make_shared<Item>();
    root->setChild(std::make_shared<Item>());
    root->child()->setChild(std::make_shared<Item>());
    Counter counter;
    // The path runs root, child, leaf: only the leaf's count changes below, two links away from
    // the observed object.
    root->addObserver(&counter, "child.child.count", TTKeyValueObservingOptionNew);
    auto leaf = root->child()->child();
    int64_t i = 0;
    for (auto _ : state) leaf->setCount(++i);
    root->removeObserver(&counter, "child.child.count");
}
BENCHMARK(KeyPathLeafChange);

void KeyPathMiddleChange(benchmark::State& state) {
    auto root = std::make_shared<Item>();
    Counter counter;
    // Registered while root has no child, so the first iteration goes from no child to a. Later
    // ones swap a and b, whose leaves both hold 0.
    root->addObserver(&counter, "child.child.count", TTKeyValueObservingOptionNew | TTKeyValueObservingOptionOld);
    auto a = std::make_shared<Item>(), b = std::make_shared<Item>();
    a->setChild(std::make_shared<Item>());
    b->setChild(std::make_shared<Item>());
    bool flip = false;
    for (auto _ : state) root->setChild((flip = !flip) ? a : b);
    root->removeObserver(&counter, "child.child.count");
}
BENCHMARK(KeyPathMiddleChange);

void NotificationPost(benchmark::State& state) {
    TTNotificationCenter center;
    std::vector<TTNotificationObserver> tokens;
    int64_t told = 0;
    // Even numbers register for DidDecode and odd ones for Other, so 8 of the 16 names match the
    // post.
    for (int i = 0; i < 16; ++i)
        tokens.push_back(center.addObserver(i % 2 ? "Other" : "DidDecode", nullptr, [&](const TTNotification&) { ++told; }));
    TTObject sender;
    for (auto _ : state) center.post("DidDecode", &sender);
    benchmark::DoNotOptimize(told);
}
BENCHMARK(NotificationPost);

}  // namespace
BENCHMARK_MAIN();
