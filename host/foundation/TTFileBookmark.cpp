/*
 * Records a file's absolute path and stat fields as a property list, and later reads that record
 * back to find the path and compare the file now there with the one recorded. Both directions
 * build the stat fields through the same helper, so keys and number types match when compared.
 */
#include "host/foundation/TTFileBookmark.h"

#include <sys/stat.h>

#include <cstdlib>

#include "host/foundation/TTPropertyList.h"

namespace {

constexpr const char* kKind = "TTFileBookmark";
// A bookmark is a handful of fields; anything larger is not one of ours.
constexpr size_t kMaximumLength = 16 * 1024;

TTValue::Dictionary identity(const struct stat& info) {
    return {{"device", static_cast<int64_t>(info.st_dev)},
            {"inode", static_cast<int64_t>(info.st_ino)},
            {"size", static_cast<int64_t>(info.st_size)},
            {"modified", static_cast<int64_t>(info.st_mtim.tv_sec)}};
}

}  // namespace

std::filesystem::path TTFileBookmark::expandTilde(const std::string& path) {
    if (path == "~" || path.rfind("~/", 0) == 0) {
        const char* home = std::getenv("HOME");
        // For "~/x" the slash is dropped too: appending "/x", an absolute path, would replace the
        // home directory.
        if (home && *home) return std::filesystem::path(home) / path.substr(path.size() > 1 ? 2 : 1);
    }
    return path;
}

std::optional<TTValue::Data> TTFileBookmark::bookmarkDataForPath(const std::filesystem::path& path) {
    if (path.empty()) return std::nullopt;
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) return std::nullopt;
    struct stat info {};
    if (stat(absolute.c_str(), &info) != 0) return std::nullopt;
    TTValue::Dictionary record = identity(info);
    record["$kind"] = kKind;
    // Normalized as text only: symbolic links stay in the path, while stat followed them to the
    // target's identity.
    record["path"] = absolute.lexically_normal().string();
    return TTPropertyList::write(TTValue(std::move(record)));
}

std::optional<std::filesystem::path> TTFileBookmark::resolve(const TTValue::Data& data, bool* isStale) {
    if (data.size() > kMaximumLength) return std::nullopt;
    std::optional<TTValue> record = TTPropertyList::read(data);
    // The kind marker tells a bookmark from other property lists.
    if (!record || !record->isDictionary() || record->at("$kind") != TTValue(kKind)) return std::nullopt;
    const TTValue& path = record->at("path");
    if (!path.isString() || path.stringValue().empty()) return std::nullopt;
    if (isStale) {
        struct stat info {};
        bool same = stat(path.stringValue().c_str(), &info) == 0;
        if (same) {
            for (const auto& [key, value] : identity(info)) {
                // Edits change size and time, so only device and inode decide. A file replaced by
                // rename has another inode and counts as stale.
                if (key != "modified" && key != "size" && record->at(key) != value) same = false;
            }
        }
        *isStale = !same;
    }
    return std::filesystem::path(path.stringValue());
}
