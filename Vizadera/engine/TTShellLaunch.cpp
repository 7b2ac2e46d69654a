/*
 * Gathers what the child needs into one TTShellLaunch. The environment is built first, because the
 * command line depends on whether a working directory came out of it; the login variables are then
 * added, and only after that is the environment turned into its exec block.
 */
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
    // The translation needs the user's entry; without one the line stays as initShellArgs made it.
    if (line.usrbinlogin && inputs.userInfo) line = TTLoginEmulation::translate(line, *inputs.userInfo);
    // The start environment left these to login; they are set on every road, also when the
    // login program is missing and the shell is started directly.
    if (inputs.userInfo && !context.runningInInstallEnvironment) {
        // These replace variables of the same name and must come before block() below, which takes
        // a snapshot that later changes would not reach.
        for (const auto& [key, value] : TTLoginEmulation::environment(*inputs.userInfo, inputs.loginDefsFile))
            built.environment.set(key, value);
    }

    TTShellLaunch launch;
    launch.executable = line.executable;
    launch.argv = line.argv();
    launch.envp = built.environment.block();
    launch.workingDirectory = built.workingDirectory;
    if (inputs.userInfo && !inputs.userInfo->home.empty()) launch.homeDirectory = inputs.userInfo->home;
    // Composed now so that the child has no string to build after the fork; "/tmp" gives "## cd
    // /tmp ##" and a newline.
    if (launch.workingDirectory) launch.workingDirectoryError = "## cd " + *launch.workingDirectory + " ##\n";
    if (launch.homeDirectory) launch.homeDirectoryError = "## cd " + *launch.homeDirectory + " ##\n";
    launch.usrbinlogin = line.usrbinlogin;
    launch.commandAsShell = line.commandAsShell;
    launch.screenMessages = line.screenMessages;
    launch.loginCommand = line.loginCommand();
    return launch;
}
