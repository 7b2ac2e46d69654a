#pragma once
// The profile a tab uses: a child of the profile the tab was opened with, holding the tab's own
// overrides. It points at its tab without keeping it alive; once the tab is gone the pointer
// reads as none, so a script that kept the profile never reaches a destroyed tab.

#include <memory>

#include "Vizadera/profiles/TTProfile.h"

class TTTemporaryProfile : public TTProfile {
public:
    static std::shared_ptr<TTTemporaryProfile> create();

    // The owning tab controller, or none. Not retained.
    void setTabController(TTObject* controller);
    TTObject* tabController() const;

    // A temporary profile as well (same parent, own values and name), without a tab.
    std::shared_ptr<TTProfile> copy() const override;
    // The property "profile" of the tab's own specifier; none without a live, scriptable tab.
    std::optional<TTObjectSpecifier> objectSpecifier() const override;

private:
    TTObject* controller_ = nullptr;
    TTLifelineRef controllerLifeline_;
};
