#include "Vizadera/profiles/TTInspectorController.h"

namespace {

std::unique_ptr<TTInspectorController>& installed() {
    static std::unique_ptr<TTInspectorController> controller;
    return controller;
}

}  // namespace

TTInspectorController& TTInspectorController::sharedInspectorController() {
    auto& controller = installed();
    if (!controller) controller = std::make_unique<TTInspectorControllerStandIn>();
    return *controller;
}

void TTInspectorController::setSharedInspectorController(std::unique_ptr<TTInspectorController> controller) {
    // The inspector held before is destroyed here, so a reference obtained earlier becomes
    // invalid.
    installed() = std::move(controller);
}
