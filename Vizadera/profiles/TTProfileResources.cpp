// The default key-mapping resource.

#include <cstdlib>
#include <system_error>
#include <vector>

#include "Vizadera/profiles/TTProfileDefaults.h"
#include "host/foundation/TTLog.h"
#include "host/foundation/TTPropertyList.h"

namespace {

// Finds the property list of default key mappings and loads it. The search takes the first
// existing file among a directory from the environment, one relative to the executable and, if
// compiled in, a source directory. Loading never fails outright: an unreadable file is logged and
// gives an empty dictionary.
constexpr const char* kKeyMappingsFile = "keyMappings.plist";

// On Linux this link points to the running binary; if it cannot be read, the empty path makes the
// caller skip this candidate.
std::filesystem::path executableDirectory() {
    std::error_code error;
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : executable.parent_path();
}

}  // namespace

namespace TTProfileDefaults {

std::filesystem::path keyMappingsResourcePath() {
    std::vector<std::filesystem::path> candidates;
    if (const char* resources = std::getenv("HALVEX_RESOURCES"); resources && *resources) {
        candidates.push_back(std::filesystem::path(resources) / "vizadera" / kKeyMappingsFile);
    }
    if (auto directory = executableDirectory(); !directory.empty()) {
        // For a binary in /opt/halvex/bin this leads to /opt/halvex/share/halvex/vizadera.
        candidates.push_back(directory / ".." / "share" / "halvex" / "vizadera" / kKeyMappingsFile);
    }
#ifdef VIZADERA_SOURCE_RESOURCES
    candidates.push_back(std::filesystem::path(VIZADERA_SOURCE_RESOURCES) / kKeyMappingsFile);
#endif
    for (const auto& candidate : candidates) {
        // With an error code the check reports trouble as false instead of throwing, so the search
        // moves on.
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error)) return candidate;
    }
    // When no file exists, the preferred location is returned, so the error logged by
    // loadKeyMappings names it.
    return candidates.empty() ? std::filesystem::path(kKeyMappingsFile) : candidates.front();
}

TTValue::Dictionary loadKeyMappings(const std::filesystem::path& file, bool keyStripAvailable) {
    std::string error;
    std::optional<TTValue> list = TTPropertyList::readFile(file, &error);
    if (!list || !list->isDictionary()) {
        TTLog(TTLogLevel::Error, "cannot read the default key mappings %s: %s", file.c_str(),
              list ? "not a dictionary" : error.c_str());
        return {};
    }
    TTValue::Dictionary mappings = list->dictionaryValue();
    if (!keyStripAvailable) {
        for (const char* key : {"#F704", "#F705", "#F706", "#F707"}) {
            auto found = mappings.find(key);
            if (found != mappings.end()) mappings.erase(found);
        }
    }
    return mappings;
}

}  // namespace TTProfileDefaults
