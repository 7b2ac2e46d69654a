#include "Vizadera/engine/TTApplicationServices.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

class TTProcessApplicationServices final : public TTApplicationServices {
public:
    std::map<std::string, std::string> initialEnvironment() const override {
        std::map<std::string, std::string> env;
        bool install = isRunningInInstallEnvironment();
        for (char** entry = environ; entry && *entry; ++entry) {
            const char* eq = std::strchr(*entry, '=');
            if (!eq) continue;
            std::string key(*entry, static_cast<size_t>(eq - *entry));
            if (key == "COMMAND_MODE" || key == "__CX_USER_TEXT_ENCODING") continue;
            if (!install && (key == "HOME" || key == "USER" || key == "LOGNAME" || key == "PATH" || key == "SHELL"))
                continue;
            env.emplace(std::move(key), eq + 1);
        }
        return env;
    }
    bool isRunningInInstallEnvironment() const override {
        static const bool install = std::getenv("__OSINSTALL_ENVIRONMENT") != nullptr;
        return install;
    }
    std::string buildVersion() const override { return "1"; }
};

std::atomic<TTApplicationServices*> installed{nullptr};

}  // namespace

TTApplicationServices& TTApp() {
    static TTProcessApplicationServices fallback;
    TTApplicationServices* services = installed.load();
    return services ? *services : fallback;
}

void TTSetApplicationServices(TTApplicationServices* services) { installed.store(services); }
