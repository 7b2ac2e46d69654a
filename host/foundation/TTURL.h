#pragma once
// TTURL: an immutable URL (scheme, host, path) with two extras other parts hang on it:
//
// Associated values: caches a part keeps with one URL object, read and written under the
// object's own lock, so that every holder of the same object sees the same cache.
//
// Added properties: keys a part adds to every URL (a getter and the key paths the value derives
// from), so that they can be read and observed by key like the URL's own. Register them before
// anyone observes them.
//
//     auto url = TTURL::fileURLWithPath("/tmp/notes/", true);   // "file:///tmp/notes/"
//     url->withAssociatedValues([](TTValue::Dictionary& values) { values["seen"] = true; });

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "host/foundation/TTObject.h"

class TTURL : public TTObject {
public:
    // Null for an empty text or one that is not a URL with a scheme.
    static std::shared_ptr<TTURL> URLWithString(std::string_view text);
    // An absolute path (a relative one is taken from the working directory); a directory URL
    // ends in "/". Null for an empty path.
    static std::shared_ptr<TTURL> fileURLWithPath(std::string_view path, bool isDirectory);

    // The encoded text form.
    const std::string& absoluteString() const { return absoluteString_; }
    // Lower case; empty when none.
    const std::string& scheme() const { return scheme_; }
    // Decoded; empty when none.
    const std::string& host() const { return host_; }
    // Decoded path.
    const std::string& path() const { return path_; }
    bool isFileURL() const { return scheme_ == "file"; }
    bool hasDirectoryPath() const { return !path_.empty() && path_.back() == '/'; }
    // The last non-empty component of the path ("/" for the root, empty for no path).
    std::string lastPathComponent() const;

    // Equal texts.
    bool isEqual(const TTObject& other) const override;
    std::string description() const override { return absoluteString_; }

    // Runs fn(TTValue::Dictionary&) on the associated values, holding the object's lock.
    template <typename F>
    decltype(auto) withAssociatedValues(F&& fn) const {
        std::lock_guard<std::mutex> lock(associatedLock_);
        return fn(associatedValues_);
    }

    using AddedGetter = std::function<TTValue(const TTURL&)>;
    static void addProperty(const std::string& key, AddedGetter getter,
                            std::vector<std::string> affectingKeyPaths = {});

    TTValue valueForUndefinedKey(const std::string& key) const override;
    std::vector<std::string> keyPathsForValuesAffectingValueForKey(const std::string& key) const override;

private:
    TTURL() = default;
    static std::shared_ptr<TTURL> make(std::string absolute, std::string scheme, std::string host,
                                       std::string path);

    std::string absoluteString_;
    std::string scheme_;
    std::string host_;
    std::string path_;
    mutable std::mutex associatedLock_;
    mutable TTValue::Dictionary associatedValues_;
};
