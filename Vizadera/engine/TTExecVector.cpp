/*
 * Keeps the strings and a parallel array of pointers into them in one heap block, so both stay
 * valid together and data() can go straight to exec.
 */
#include "Vizadera/engine/TTExecVector.h"

TTExecVector::TTExecVector() : TTExecVector(std::vector<std::string>()) {}

TTExecVector::TTExecVector(std::vector<std::string> strings) : storage_(std::make_unique<Storage>()) {
    storage_->strings = std::move(strings);
    storage_->pointers.reserve(storage_->strings.size() + 1);
    // Taken after the strings have reached their final place, as short ones may hold their
    // characters inside the object.
    for (auto& s : storage_->strings) storage_->pointers.push_back(s.data());
    storage_->pointers.push_back(nullptr);
}

char* const* TTExecVector::data() const {
    static char* const empty[] = {nullptr};
    return storage_ ? storage_->pointers.data() : empty;
}

const std::vector<std::string>& TTExecVector::strings() const {
    static const std::vector<std::string> empty;
    return storage_ ? storage_->strings : empty;
}
