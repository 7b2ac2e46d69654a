#include "host/foundation/TTKeyValueObserver.h"

TTKeyValueObserver::TTKeyValueObserver() : lifeline_(std::make_shared<TTLifeline>()) {}

TTKeyValueObserver::TTKeyValueObserver(const TTKeyValueObserver&)
    : std::enable_shared_from_this<TTKeyValueObserver>(), lifeline_(std::make_shared<TTLifeline>()) {}

TTKeyValueObserver::~TTKeyValueObserver() { lifeline_->alive = false; }

void TTKeyValueObserver::observeValueForKeyPath(const std::string&, TTObject*, const TTKeyValueChange&, void*) {}
