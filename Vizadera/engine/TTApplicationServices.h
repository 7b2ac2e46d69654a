#pragma once
// What the engine needs of the application object. The application installs its implementation;
// until then (and in tests without one) the process environment stands in.

#include <map>
#include <string>

class TTApplicationServices {
public:
    virtual ~TTApplicationServices() = default;
    // The environment recorded at start-up, for child processes.
    virtual std::map<std::string, std::string> initialEnvironment() const = 0;
    virtual bool isRunningInInstallEnvironment() const = 0;
    virtual std::string buildVersion() const = 0;
};

// The installed services (not owned), or a default made from this process's environment.
TTApplicationServices& TTApp();
void TTSetApplicationServices(TTApplicationServices* services);
