/*
 * Keeps a raw tab pointer together with the tab's lifeline. The other methods get the tab through
 * tabController(), which checks the lifeline before giving the pointer out.
 */
#include "Vizadera/profiles/TTTemporaryProfile.h"

std::shared_ptr<TTTemporaryProfile> TTTemporaryProfile::create() {
    return std::make_shared<TTTemporaryProfile>();
}

// Both members must change together, because the lifeline vouches for this one pointer.
void TTTemporaryProfile::setTabController(TTObject* controller) {
    controller_ = controller;
    controllerLifeline_ = controller ? controller->lifeline() : nullptr;
}

TTObject* TTTemporaryProfile::tabController() const {
    if (!controller_ || !controllerLifeline_ || !controllerLifeline_->alive) return nullptr;
    return controller_;
}

std::shared_ptr<TTProfile> TTTemporaryProfile::copy() const {
    auto profile = create();
    profile->setProfile(*this);
    return profile;
}

// A tab that is gone and one that is not scriptable leave by the same exit, as dynamic_cast of a
// null pointer gives null.
std::optional<TTObjectSpecifier> TTTemporaryProfile::objectSpecifier() const {
    const auto* tab = dynamic_cast<const TTScriptable*>(tabController());
    if (!tab) return std::nullopt;
    auto tabSpecifier = tab->objectSpecifier();
    if (!tabSpecifier) return std::nullopt;
    TTObjectSpecifier specifier;
    specifier.form = TTObjectSpecifier::Form::Property;
    specifier.key = "profile";
    specifier.container = std::make_shared<const TTObjectSpecifier>(std::move(*tabSpecifier));
    return specifier;
}
