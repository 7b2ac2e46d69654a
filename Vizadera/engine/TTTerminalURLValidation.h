#pragma once
// Properties added to every TTURL: whether a file URL named by terminal output (a title's file,
// a session's working directory) lies on this machine, and the name to show for it. Both are
// found on the default background queue, cached on the URL object (shared by all its holders)
// and announced on the main thread to observers of the URL's keys "isValidLocalHostFileURL",
// "isValidatingLocalHostFileURL" and "validatedLocalHostFileURLLocalizedName".
//
// The host is compared with this machine's host name, its interface addresses and /etc/hosts,
// never through a network lookup: terminal output, even from a remote machine, names it.

#include <memory>
#include <set>
#include <string>

class TTURL;

namespace TTTerminalURLValidation {

// Registers the three keys on TTURL (done by every call below as well).
void registerProperties();

// The cached answer; false while unknown or pending (the first call starts the check).
bool isValidLocalHostFileURL(const std::shared_ptr<TTURL>& url);
// True until a boolean answer is cached.
bool isValidatingLocalHostFileURL(const TTURL& url);
// The last path component until the URL is known valid and its display name has been fetched.
std::string validatedLocalHostFileURLLocalizedName(const std::shared_ptr<TTURL>& url);

std::set<std::string> keyPathsForValuesAffectingIsValidatingLocalHostFileURL();
std::set<std::string> keyPathsForValuesAffectingValidatedLocalHostFileURLLocalizedName();

// The check itself, synchronous (run on the background queue by isValidLocalHostFileURL).
bool checkLocalHostFileURL(const TTURL& url);

}  // namespace TTTerminalURLValidation
