#include "Vizadera/engine/TTApp.h"

#include <atomic>

namespace {
std::atomic<TTApplicationServices*> installed{nullptr};
}

TTApplicationServices& TTApp() {
    static auto* standIn = new TTStandInApplicationServices();  // the start environment, recorded once
    TTApplicationServices* services = installed.load();
    return services ? *services : *standIn;
}

void TTSetApp(TTApplicationServices* services) { installed.store(services); }
