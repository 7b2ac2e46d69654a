/*
 * Decides whether a file URL points at this machine and which name to show for it, without
 * blocking the caller on disk or network state. The first question about a URL marks it pending,
 * answers false and starts a check on the global queue; the result is stored on the main queue
 * inside a change scope, so that observers ask again. The display name follows the same path, but
 * only once the URL is known to be valid. Both answers live in the URL's associated values, which
 * are the only state kept per URL.
 */
#include "Vizadera/engine/TTTerminalURLValidation.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <strings.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "host/foundation/TTDispatchQueue.h"
#include "host/foundation/TTMainQueue.h"
#include "host/foundation/TTURL.h"

namespace {

// Under this key a URL has no value before the first question, then kPending, then a boolean. The
// functions below tell these stages apart by the type of the value.
constexpr const char* kValidityKey = "TTTerminalURLValidation.validity";
constexpr const char* kNameKey = "TTTerminalURLValidation.name";
constexpr const char* kPending = "pending";

std::shared_ptr<TTURL> sharedURL(const TTURL& url) {
    return std::static_pointer_cast<TTURL>(const_cast<TTURL&>(url).sharedFromThis());
}

bool equalIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

std::string firstLabel(const std::string& name) { return name.substr(0, name.find('.')); }

// "studio" matches "studio.lan", but "studio.lan" does not match "studio.home": with a domain on
// both sides the full names must agree. An empty name matches nothing, so a failed machineHostName
// cannot make a host look local.
bool sameHostName(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    if (equalIgnoringCase(a, b)) return true;
    // A short name stands for the machine in its own domain.
    bool aShort = a.find('.') == std::string::npos;
    bool bShort = b.find('.') == std::string::npos;
    return (aShort != bShort) && equalIgnoringCase(firstLabel(a), firstLabel(b));
}

// The buffer has one byte more than gethostname is told about, so a name cut off at 256 bytes
// still ends in a zero.
std::string machineHostName() {
    char name[257] = {};
    if (gethostname(name, 256) != 0) return "";
    name[256] = '\0';
    return name;
}

// The canonical text of an address literal ("[::1]" too), or empty when the text is none.
std::string normalizedAddress(std::string text) {
    // Brackets come off only when something stands between them. Then "[0:0:0:0:0:0:0:1]" and
    // "::1" both end as "::1" and can be compared as plain strings.
    if (text.size() > 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
    char buffer[INET6_ADDRSTRLEN] = {};
    in_addr v4;
    in6_addr v6;
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return inet_ntop(AF_INET, &v4, buffer, sizeof buffer);
    if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) return inet_ntop(AF_INET6, &v6, buffer, sizeof buffer);
    return "";
}

// Addresses are written by inet_ntop, as in normalizedAddress, so the two can be compared as text.
// Loopback addresses are included, and a failure gives an empty list.
std::vector<std::string> interfaceAddresses() {
    std::vector<std::string> addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return addresses;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // getifaddrs may report an interface without an address.
        if (!entry->ifa_addr) continue;
        char buffer[INET6_ADDRSTRLEN] = {};
        if (entry->ifa_addr->sa_family == AF_INET) {
            auto* in = reinterpret_cast<sockaddr_in*>(entry->ifa_addr);
            if (inet_ntop(AF_INET, &in->sin_addr, buffer, sizeof buffer)) addresses.emplace_back(buffer);
        } else if (entry->ifa_addr->sa_family == AF_INET6) {
            auto* in = reinterpret_cast<sockaddr_in6*>(entry->ifa_addr);
            if (inet_ntop(AF_INET6, &in->sin6_addr, buffer, sizeof buffer)) addresses.emplace_back(buffer);
        }
    }
    freeifaddrs(list);
    return addresses;
}

struct HostsEntry {
    std::string address;
    std::vector<std::string> names;
};

// A file that cannot be opened gives no entries, and lines that do not start with an address
// literal are skipped.
std::vector<HostsEntry> hostsFile() {
    std::vector<HostsEntry> entries;
    std::ifstream file("/etc/hosts");
    std::string line;
    while (std::getline(file, line)) {
        // Without a "#", find returns npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        HostsEntry entry;
        if (!(words >> entry.address)) continue;
        entry.address = normalizedAddress(entry.address);
        if (entry.address.empty()) continue;
        std::string name;
        while (words >> name) entry.names.push_back(name);
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
    for (const std::string& item : list)
        if (item == value) return true;
    return false;
}

// Whether a host name or address names this machine, from local knowledge only: the host name,
// the interface addresses and /etc/hosts. No lookup leaves the machine.
bool namesThisMachine(const std::string& host, const std::string& hostName) {
    if (sameHostName(host, hostName)) return true;
    std::vector<std::string> addresses = interfaceAddresses();
    std::vector<HostsEntry> hosts = hostsFile();
    for (const HostsEntry& entry : hosts) {
        for (const std::string& name : entry.names) {
            if (sameHostName(name, hostName) && !contains(addresses, entry.address))
                addresses.push_back(entry.address);
        }
    }
    std::string address = normalizedAddress(host);
    // An address literal is settled by the address list alone and is never compared with the names
    // in the hosts file.
    if (!address.empty()) return contains(addresses, address);
    for (const HostsEntry& entry : hosts) {
        if (!contains(addresses, entry.address)) continue;
        for (const std::string& name : entry.names)
            if (equalIgnoringCase(name, host)) return true;
    }
    return false;
}

bool check(const std::string& host, const std::string& path) {
    std::error_code error;
    // The error_code overload returns false instead of throwing when the path cannot be examined.
    if (host.empty() || host == "localhost") return std::filesystem::exists(path, error);
    std::string hostName = machineHostName();
    // An exact match saves reading the interfaces and the hosts file.
    if (!hostName.empty() && host == hostName) return true;
    return namesThisMachine(host, hostName);
}

// The name the file system shows for a file; empty when it cannot say.
std::string displayName(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return "";
    std::filesystem::path p(path);
    // A trailing slash leaves no file name, so "/tmp/dir/" is first reduced to "/tmp/dir" and
    // shows as "dir". The root has no name and gives an empty string.
    if (!p.has_filename()) p = p.parent_path();
    return p.filename().string();
}

}  // namespace

namespace TTTerminalURLValidation {

// Runs its body once however often it is called. The property names must be spelled as in the
// change scopes below, and the last argument names the property whose change affects this one.
void registerProperties() {
    static std::once_flag once;
    std::call_once(once, [] {
        TTURL::addProperty("isValidLocalHostFileURL", [](const TTURL& url) {
            std::shared_ptr<TTURL> shared = sharedURL(url);
            return TTValue(shared ? isValidLocalHostFileURL(shared) : false);
        });
        TTURL::addProperty("isValidatingLocalHostFileURL",
                           [](const TTURL& url) { return TTValue(isValidatingLocalHostFileURL(url)); },
                           {"isValidLocalHostFileURL"});
        TTURL::addProperty("validatedLocalHostFileURLLocalizedName",
                           [](const TTURL& url) {
                               std::shared_ptr<TTURL> shared = sharedURL(url);
                               return TTValue(shared ? validatedLocalHostFileURLLocalizedName(shared)
                                                     : url.lastPathComponent());
                           },
                           {"isValidLocalHostFileURL"});
    });
}

// Does the whole check on the calling thread and stores nothing, so it may wait for the disk.
bool checkLocalHostFileURL(const TTURL& url) { return url.isFileURL() && check(url.host(), url.path()); }

// False means either not valid or not known yet; isValidatingLocalHostFileURL tells the two apart.
// No function here clears a stored answer, so a file created later does not change it.
bool isValidLocalHostFileURL(const std::shared_ptr<TTURL>& url) {
    if (!url) return false;
    registerProperties();
    bool start = false;
    bool answer = url->withAssociatedValues([&](TTValue::Dictionary& values) {
        auto found = values.find(kValidityKey);
        if (found == values.end()) {
            // Marked in the same step that finds no entry, so later questions see kPending and do
            // not start a second check.
            values[kValidityKey] = kPending;
            start = true;
            return false;
        }
        return found->second.isBoolean() && found->second.boolValue();
    });
    if (!start) return answer;
    // The task keeps only what it reads and a weak reference, so a URL nobody wants goes at once.
    std::weak_ptr<TTURL> weak = url;
    bool isFile = url->isFileURL();
    std::string host = url->host();
    std::string path = url->path();
    TTDispatchQueue::global().async([weak, isFile, host, path] {
        bool valid = isFile && check(host, path);
        TTMainQueue::async([weak, valid] {
            std::shared_ptr<TTURL> target = weak.lock();
            if (!target) return;
            // Opened before the write and closed at the end of the task, so the new value is in
            // place when the change ends.
            TTObject::ChangeScope change(target.get(), "isValidLocalHostFileURL");
            target->withAssociatedValues(
                [valid](TTValue::Dictionary& values) { values[kValidityKey] = valid; });
        });
    });
    return false;
}

// Also true when no check was ever asked for, and it does not start one.
bool isValidatingLocalHostFileURL(const TTURL& url) {
    return url.withAssociatedValues([](TTValue::Dictionary& values) {
        auto found = values.find(kValidityKey);
        return found == values.end() || !found->second.isBoolean();
    });
}

std::string validatedLocalHostFileURLLocalizedName(const std::shared_ptr<TTURL>& url) {
    if (!url) return "";
    std::string component = url->lastPathComponent();
    // This call may itself start the check. Until it succeeds the plain last component is returned
    // and no name is fetched.
    if (!isValidLocalHostFileURL(url)) return component;
    bool start = false;
    std::string name = url->withAssociatedValues([&](TTValue::Dictionary& values) {
        auto found = values.find(kNameKey);
        if (found != values.end()) return found->second.stringValue();
        // The component serves as a provisional name and also marks the fetch as started. If the
        // fetch yields nothing, it stays and no new attempt follows.
        values[kNameKey] = component;
        start = true;
        return component;
    });
    if (!start) return name;
    std::weak_ptr<TTURL> weak = url;
    std::string path = url->path();
    TTDispatchQueue::global().async([weak, path] {
        std::string fetched = displayName(path);
        if (fetched.empty()) return;
        TTMainQueue::async([weak, fetched] {
            std::shared_ptr<TTURL> target = weak.lock();
            if (!target) return;
            TTObject::ChangeScope change(target.get(), "validatedLocalHostFileURLLocalizedName");
            target->withAssociatedValues(
                [&fetched](TTValue::Dictionary& values) { values[kNameKey] = fetched; });
        });
    });
    return component;
}

std::set<std::string> keyPathsForValuesAffectingIsValidatingLocalHostFileURL() {
    return {"isValidLocalHostFileURL"};
}

std::set<std::string> keyPathsForValuesAffectingValidatedLocalHostFileURLLocalizedName() {
    return {"isValidLocalHostFileURL"};
}

}  // namespace TTTerminalURLValidation
