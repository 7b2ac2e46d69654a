#pragma once
// What the profile manager needs of the open tabs: when a managed profile leaves the store,
// every tab showing it switches to the default profile. The application installs the real
// one (the tabs of every window of its current window group); without one, nothing switches.

#include <memory>
#include <vector>

class TTProfile;

class TTProfileTab {
public:
    virtual ~TTProfileTab() = default;
    // The tab's own (temporary) profile.
    virtual std::shared_ptr<TTProfile> profile() const = 0;
    // Shows the tab with another profile (through its split view).
    virtual void setSelectedProfile(const std::shared_ptr<TTProfile>& profile) = 0;
};

class TTOpenTabs {
public:
    virtual ~TTOpenTabs() = default;
    // Every tab of every window of the current window group, in window and tab order.
    virtual std::vector<TTProfileTab*> openTabs() = 0;
};
