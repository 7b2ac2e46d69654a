#include "host/foundation/TTKeyPathObservation.h"

#include "host/foundation/TTObject.h"

namespace {

TTValue valueOrNull(const TTObject& object, const std::string& key) {
    try {
        return object.valueForKey(key);
    } catch (const TTUndefinedKeyException&) {
        return TTValue();
    }
}

}  // namespace

class TTKeyPathObservation::Link : public TTKeyValueObserver {
public:
    Link(std::weak_ptr<TTKeyPathObservation> chain, size_t level, TTObject* object)
        : chain_(std::move(chain)), level_(level), object_(object), objectLifeline_(object->lifeline()) {}

    void observeValueForKeyPath(const std::string&, TTObject*, const TTKeyValueChange& change, void*) override {
        if (auto chain = chain_.lock()) chain->linkChanged(level_, change);
    }

    void cut(const std::string& key) {
        chain_.reset();
        if (objectLifeline_->alive) object_->removeObserver(this, key, nullptr);
    }
    TTObject* object() const { return object_; }

private:
    std::weak_ptr<TTKeyPathObservation> chain_;
    size_t level_;
    TTObject* object_;
    TTLifelineRef objectLifeline_;
};

TTKeyPathObservation::TTKeyPathObservation(TTObject& root, std::string keyPath, TTKeyValueObserver* observer,
                                           TTKeyValueObservingOptions options, void* context)
    : root_(root),
      keyPath_(std::move(keyPath)),
      observer_(observer),
      observerLifeline_(observer->lifeline()),
      observerShared_(!observer->weak_from_this().expired()),
      options_(options),
      context_(context) {
    size_t start = 0;
    for (;;) {
        size_t dot = keyPath_.find('.', start);
        keys_.push_back(keyPath_.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
}

TTKeyPathObservation::~TTKeyPathObservation() { detach(); }

void TTKeyPathObservation::attach() { attachFrom(0, TTValue::weakObject(&root_)); }

void TTKeyPathObservation::detach() { detachFrom(0); }

void TTKeyPathObservation::attachFrom(size_t level, TTValue value) {
    detachFrom(level);
    // `value` holds each object while its link is made, so that an object a getter made just
    // now cannot vanish in between; one that nothing else holds dies afterwards, and the
    // chain simply ends there.
    for (TTObject* object = value.objectValue(); object && level < keys_.size(); ++level) {
        bool last = level + 1 == keys_.size();
        auto link = std::make_shared<Link>(weak_from_this(), level, object);
        links_.push_back(link);
        pending_.push_back(0);
        // The last link asks for the observer's own values; every link needs the notice before
        // a change, to count the changes in progress and capture the old value of the path.
        TTKeyValueObservingOptions options =
            (last ? options_ & (TTKeyValueObservingOptionNew | TTKeyValueObservingOptionOld) : 0) |
            TTKeyValueObservingOptionPrior;
        object->addObserver(link.get(), keys_[level], options, nullptr);
        if (last) break;
        value = valueOrNull(*object, keys_[level]);
        object = value.objectValue();
    }
}

void TTKeyPathObservation::detachFrom(size_t level) {
    while (links_.size() > level) {
        std::shared_ptr<Link> link = std::move(links_.back());
        links_.pop_back();
        // A change begun on an object we let go of will not send us its end.
        depth_ -= pending_.back();
        pending_.pop_back();
        link->cut(keys_[links_.size()]);
    }
}

TTValue TTKeyPathObservation::pathValue() const {
    try {
        return root_.valueForKeyPath(keyPath_);
    } catch (const TTUndefinedKeyException&) {
        return TTValue();
    }
}

void TTKeyPathObservation::sendInitial() {
    TTKeyValueChange initial;
    if (options_ & TTKeyValueObservingOptionNew) initial.newValue = pathValue();
    tell(initial);
}

void TTKeyPathObservation::linkChanged(size_t level, const TTKeyValueChange& change) {
    if (level >= links_.size()) return;
    bool last = level + 1 == keys_.size();
    if (change.isPrior) {
        ++pending_[level];
        if (depth_++ > 0) return;
        // The outermost change of the path: the whole path's old value is captured now.
        if (last) {
            oldValue_ = change.oldValue;
            if (options_ & TTKeyValueObservingOptionPrior) tell(change);
            return;
        }
        if (options_ & TTKeyValueObservingOptionOld) oldValue_ = pathValue();
        if (options_ & TTKeyValueObservingOptionPrior) {
            TTKeyValueChange prior;
            prior.isPrior = true;
            prior.oldValue = oldValue_;
            tell(prior);
        }
        return;
    }
    // An object in the middle has a new value for its key: follow it. This lets go of the
    // objects below, and of any change begun there (its end will not reach us).
    if (!last) attachFrom(level + 1, valueOrNull(*links_[level]->object(), keys_[level]));
    if (pending_[level] > 0) {
        --pending_[level];
        --depth_;
    } else if (depth_ > 0) {
        return;  // an end without a beginning, inside another change: that one tells
    }
    if (depth_ > 0) return;
    if (last) {
        // A change of the last key alone passes on as it came (kind, indexes, elements).
        oldValue_ = TTValue();
        tell(change);
        return;
    }
    TTKeyValueChange after;
    after.oldValue = std::move(oldValue_);
    oldValue_ = TTValue();
    if (options_ & TTKeyValueObservingOptionNew) after.newValue = pathValue();
    tell(after);
}

void TTKeyPathObservation::tell(const TTKeyValueChange& change) {
    if (!observerLifeline_->alive) return;
    std::shared_ptr<TTKeyValueObserver> keep;
    if (observerShared_) {
        keep = observer_->weak_from_this().lock();
        if (!keep) return;
    }
    TTKeyValueChange told = change;
    if (!(options_ & TTKeyValueObservingOptionNew)) told.newValue = TTValue();
    if (!(options_ & TTKeyValueObservingOptionOld)) told.oldValue = TTValue();
    observer_->observeValueForKeyPath(keyPath_, &root_, told, context_);
}
