#include "Vizadera/profiles/TTProfileRoles.h"

namespace {

std::shared_ptr<TTProfileRoles>& installed() {
    static std::shared_ptr<TTProfileRoles> roles;
    return roles;
}

}  // namespace

TTProfileRoles& TTProfileRoles::shared() {
    auto& roles = installed();
    if (!roles) roles = std::make_shared<TTProfileRolesStandIn>();
    return *roles;
}

void TTProfileRoles::setShared(std::shared_ptr<TTProfileRoles> roles) { installed() = std::move(roles); }
