#include "Vizadera/profiles/TTEncodingController.h"

#include <algorithm>

namespace {

std::unique_ptr<TTEncodingController>& installed() {
    static std::unique_ptr<TTEncodingController> controller;
    return controller;
}

}  // namespace

TTEncodingController& TTEncodingController::sharedEncodingController() {
    auto& controller = installed();
    if (!controller) controller = std::make_unique<TTEncodingControllerStandIn>();
    return *controller;
}

void TTEncodingController::setSharedEncodingController(std::unique_ptr<TTEncodingController> controller) {
    // Destroys the list held before, so references from sharedEncodingController must not be kept
    // across this call.
    installed() = std::move(controller);
}

void TTEncodingControllerStandIn::setTransientEncoding(uint32_t encoding) {
    if (transient_ == encoding) return;
    transient_ = encoding;
    // Earlier transient encodings stay listed: from {4}, setting 5 and then 4 leaves {4, 5}.
    if (std::find(enabled_.begin(), enabled_.end(), encoding) == enabled_.end()) enabled_.push_back(encoding);
}
