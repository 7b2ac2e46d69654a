/*
 * Holds the process-wide font catalogue, creating the fontconfig one when it is first needed.
 */
#include "Vizadera/profiles/TTFontCatalog.h"

#include "Vizadera/profiles/TTFontconfigCatalog.h"

namespace {

std::shared_ptr<const TTFontCatalog>& installedCatalog() {
    static std::shared_ptr<const TTFontCatalog> catalog;
    return catalog;
}

}  // namespace

const TTFontCatalog& TTFontCatalog::shared() {
    auto& catalog = installedCatalog();
    if (!catalog) catalog = std::make_shared<TTFontconfigCatalog>();
    return *catalog;
}

std::shared_ptr<const TTFontCatalog> TTFontCatalog::setShared(std::shared_ptr<const TTFontCatalog> catalog) {
    // The copy keeps the old catalogue alive for the caller; it is null if none had been installed
    // or requested yet.
    auto previous = installedCatalog();
    installedCatalog() = std::move(catalog);
    return previous;
}
