#include "Vizadera/engine/TTShellLaunch.h"

#include "Vizadera/engine/TTLoginEmulation.h"

TTShellLaunch TTPrepareShellLaunch(const TTApplicationServices& services, const TTShellLaunchInputs& inputs) {
    TTShellEnvironmentInputs environmentInputs = inputs.environment;
    environmentInputs.buildVersion = services.buildVersion();
    TTBuiltShellEnvironment built =
        TTBuildShellEnvironment(services.initialEnvironment(), environmentInputs, inputs.environmentLookups);

    TTShellCommandLineContext context = inputs.commandLineContext;
    context.runningInInstallEnvironment = services.isRunningInInstallEnvironment();
    TTShellCommandLine line = TTShellCommandLine::initShellArgs(inputs.customCommand, inputs.userInfo,
                                                                built.workingDirectory.has_value(),
                                                                inputs.commandAsShell, context);
    if (line.usrbinlogin && inputs.userInfo) {
        const TTShellCommandLine translated = TTLoginEmulation::translate(line, *inputs.userInfo);
        if (!translated.usrbinlogin) {
            line = translated;
            for (const auto& [key, value] : TTLoginEmulation::environment(*inputs.userInfo, inputs.loginDefsFile))
                built.environment.set(key, value);
        }
    }

    TTShellLaunch launch;
    launch.executable = line.executable;
    launch.argv = line.argv();
    launch.envp = built.environment.block();
    launch.workingDirectory = built.workingDirectory;
    if (inputs.userInfo && !inputs.userInfo->home.empty()) launch.homeDirectory = inputs.userInfo->home;
    launch.usrbinlogin = line.usrbinlogin;
    launch.commandAsShell = line.commandAsShell;
    launch.screenMessages = line.screenMessages;
    launch.loginCommand = line.loginCommand();
    return launch;
}
