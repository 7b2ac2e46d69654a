#pragma once
// A file bookmark: our own small record of a file, so that a setting can name a file and later
// find out whether it is still the same one. It holds the absolute path and what identifies the
// file there (device, inode, size, modification time), stored as a binary property list.

#include <filesystem>
#include <optional>

#include "host/foundation/TTValue.h"

class TTFileBookmark {
public:
    // The bookmark data of an existing file (a leading "~/" is not expanded here); none when
    // the file does not exist or the path is empty.
    static std::optional<TTValue::Data> bookmarkDataForPath(const std::filesystem::path& path);

    // The path the bookmark names, or none when the data is no bookmark. `isStale` tells
    // whether the file there is missing or no longer the one bookmarked.
    static std::optional<std::filesystem::path> resolve(const TTValue::Data& data, bool* isStale = nullptr);

    // A leading "~" or "~/" replaced by the home directory.
    static std::filesystem::path expandTilde(const std::string& path);
};
