// What tabs and views pay for profiles: reads through a tab's chain of profiles, and a change
// of a shared profile reaching the observers of many tabs.

#include <benchmark/benchmark.h>

#include <vector>

#include "Vizadera/profiles/TTProfile.h"
#include "Vizadera/profiles/TTTemporaryProfile.h"

namespace {

// Times reads and change notices through a TTTemporaryProfile whose parent is a shared TTProfile,
// the arrangement each benchmark sets up first. Listener only counts, which keeps the receiving
// side cheap. In the fan-out case, listeners are attached to the tabs while the change is made on
// the parent, so a notice has to cross that link.
struct Listener : TTKeyValueObserver {
    int heard = 0;
    void observeValueForKeyPath(const std::string&, TTObject*, const TTKeyValueChange&, void*) override {
        ++heard;
    }
};

void TypedReadThroughTabChain(benchmark::State& state) {
    auto managed = TTProfile::create();
    auto tab = TTTemporaryProfile::create();
    tab->setParentProfile(managed);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tab->colorForKey("ANSIRedColor"));
        benchmark::DoNotOptimize(tab->boolForKey("UseBoldFonts"));
        benchmark::DoNotOptimize(tab->rowCount());
    }
}
BENCHMARK(TypedReadThroughTabChain);

void SharedProfileChangeReachesTabs(benchmark::State& state) {
    auto managed = TTProfile::create();
    std::vector<std::shared_ptr<TTTemporaryProfile>> tabs;
    // Sized up front because the tabs are given the elements' addresses.
    std::vector<Listener> listeners(static_cast<size_t>(state.range(0)));
    for (auto& listener : listeners) {
        auto tab = TTTemporaryProfile::create();
        tab->setParentProfile(managed);
        tab->addObserver(&listener, "BackgroundColor",
                         TTKeyValueObservingOptionNew | TTKeyValueObservingOptionOld);
        tabs.push_back(tab);
    }
    TTValue colors[] = {TTColor::deviceRGB(0, 0, 0.2).value(), TTColor::deviceRGB(0, 0, 0.3).value()};
    int flip = 0;
    // The index goes 1, 0, 1, so successive writes differ and each is a real change.
    for (auto _ : state) managed->setValueForKey(colors[flip ^= 1], "BackgroundColor");
    // Done while tabs and listeners both still exist.
    for (size_t i = 0; i < tabs.size(); ++i) tabs[i]->removeObserver(&listeners[i], "BackgroundColor");
}
BENCHMARK(SharedProfileChangeReachesTabs)->Arg(1)->Arg(16)->Arg(128);

void EqualityOfTabAndParent(benchmark::State& state) {
    auto managed = TTProfile::create();
    auto tab = TTTemporaryProfile::create();
    tab->setParentProfile(managed);
    // Gives both the same name, so a differing name cannot decide the comparison.
    tab->setName(managed->name());
    for (auto _ : state) benchmark::DoNotOptimize(tab->isEqual(*managed));
}
BENCHMARK(EqualityOfTabAndParent);

}  // namespace

BENCHMARK_MAIN();
