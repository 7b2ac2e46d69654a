/*
 * Builds URL objects from text or file paths and answers keyed access to properties registered for
 * every URL. Both factories hand their parts to make, which fills the private fields. Registered
 * properties sit in one process-wide map behind its own lock; the two key methods look there first
 * and then fall back to TTObject.
 */
#include "host/foundation/TTURL.h"

#include <QString>
#include <QUrl>
#include <filesystem>
#include <map>

namespace {

struct AddedProperty {
    TTURL::AddedGetter getter;
    std::vector<std::string> affectingKeyPaths;
};

// Created on first call, like the map below, so properties can be registered during static
// initialization.
std::mutex& addedLock() {
    static std::mutex lock;
    return lock;
}

std::map<std::string, AddedProperty>& addedProperties() {
    static std::map<std::string, AddedProperty> properties;
    return properties;
}

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace

std::shared_ptr<TTURL> TTURL::make(std::string absolute, std::string scheme, std::string host,
                                   std::string path) {
    // The constructor is private, which rules out std::make_shared.
    std::shared_ptr<TTURL> url(new TTURL());
    url->absoluteString_ = std::move(absolute);
    url->scheme_ = std::move(scheme);
    url->host_ = std::move(host);
    url->path_ = std::move(path);
    return url;
}

std::shared_ptr<TTURL> TTURL::URLWithString(std::string_view text) {
    if (text.empty()) return nullptr;
    QUrl url(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QUrl::TolerantMode);
    // A relative text such as "notes/a.txt" has no scheme and gives null.
    if (!url.isValid() || url.scheme().isEmpty()) return nullptr;
    return make(utf8(url.toString(QUrl::FullyEncoded)), utf8(url.scheme().toLower()),
                utf8(url.host(QUrl::FullyDecoded)), utf8(url.path(QUrl::FullyDecoded)));
}

std::shared_ptr<TTURL> TTURL::fileURLWithPath(std::string_view path, bool isDirectory) {
    if (path.empty()) return nullptr;
    std::string absolute(path);
    if (absolute.front() != '/') {
        std::error_code error;
        absolute = std::filesystem::absolute(std::filesystem::path(absolute), error).string();
        if (error || absolute.empty()) return nullptr;
    }
    // Added before the QUrl is built, so the path and the encoded text both end in the slash.
    if (isDirectory && absolute.back() != '/') absolute += '/';
    QUrl url =
        QUrl::fromLocalFile(QString::fromUtf8(absolute.data(), static_cast<qsizetype>(absolute.size())));
    return make(utf8(url.toString(QUrl::FullyEncoded)), "file", "", absolute);
}

std::string TTURL::lastPathComponent() const {
    if (path_.empty()) return "";
    // For "/tmp/notes/" end is 9 and the slash before it is at 4, so five characters from 5 give
    // "notes". A path of slashes only has no such end.
    size_t end = path_.find_last_not_of('/');
    if (end == std::string::npos) return "/";
    size_t start = path_.rfind('/', end);
    start = start == std::string::npos ? 0 : start + 1;
    return path_.substr(start, end - start + 1);
}

bool TTURL::isEqual(const TTObject& other) const {
    const auto* url = dynamic_cast<const TTURL*>(&other);
    return url && url->absoluteString_ == absoluteString_;
}

void TTURL::addProperty(const std::string& key, AddedGetter getter,
                        std::vector<std::string> affectingKeyPaths) {
    std::lock_guard<std::mutex> lock(addedLock());
    // Registering a key again replaces its getter and key paths.
    addedProperties()[key] = AddedProperty{std::move(getter), std::move(affectingKeyPaths)};
}

TTValue TTURL::valueForUndefinedKey(const std::string& key) const {
    AddedGetter getter;
    {
        std::lock_guard<std::mutex> lock(addedLock());
        auto found = addedProperties().find(key);
        if (found != addedProperties().end()) getter = found->second.getter;
    }
    // Called on a copy after the lock is released, so a getter may itself read added keys without
    // deadlock.
    if (getter) return getter(*this);
    return TTObject::valueForUndefinedKey(key);
}

std::vector<std::string> TTURL::keyPathsForValuesAffectingValueForKey(const std::string& key) const {
    {
        std::lock_guard<std::mutex> lock(addedLock());
        auto found = addedProperties().find(key);
        if (found != addedProperties().end()) return found->second.affectingKeyPaths;
    }
    return TTObject::keyPathsForValuesAffectingValueForKey(key);
}
