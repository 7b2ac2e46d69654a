/*
 * Prints the tool's help to standard output as a fixed run of lines. The option parser calls it
 * for -h, where the run then ends with 0, and after bad arguments, where the error line has
 * already gone to standard error.
 */
#include <cstdio>

#include "firmware/fwguardctl/ToolState.h"

void PrintUsage() {
    std::printf("fwguardctl v 2.0 (%d) %s\n", 9, "Oct 23 2016");
    // Each string is a printf format, so a literal percent sign in new help text has to be
    // doubled.
    std::printf("\n");
    std::printf("Usage: fwguardctl [-c] [-d [-o <old password>]] [[-m <mode> -p <password>] -o <old password>]\n");
    std::printf("\n");
    // Parsing stops at -c: the answer is returned at once and later options are not looked at.
    std::printf("    -c              Check whether password is enabled. \n");
    std::printf("                            Sets return status of 0 if set, 1 otherwise.\n");
    std::printf("    -d              Delete current password/mode.\n");
    std::printf("                            Requires current password on some machines.\n");
    std::printf("    -p              Set password.\n");
    std::printf("                            Requires current password on some machines.\n");
    std::printf("    -m              Set security mode.\n");
    std::printf("                            Requires current password on some machines.\n");
    // The parser also recognises "none", but only to refuse it and point to -d.
    std::printf("                            Mode can be either \"full\" or \"command\".\n");
    std::printf("                            Full mode requires entry of the password on\n");
    std::printf("                            every boot, command mode only requires entry\n");
    std::printf("                            of the password if the boot picker is invoked\n");
    std::printf("                            to select a different boot device.\n");
    std::printf("\n");
    std::printf("                    When enabling the Firmware Password for the first\n");
    std::printf("                    time, both the password and mode must be provided.\n");
    std::printf("                    Once the firmware password has been enabled, providing\n");
    std::printf("                    the mode or password alone will change that parameter\n");
    std::printf("                    only.\n");
    std::printf("\n");
    // Like the -p value, this one is overwritten in the argument list once copied, but it is not
    // checked against the password rule during parsing.
    std::printf("    -o              Old password.\n");
    std::printf("                            Only required on certain machines to disable\n");
    std::printf("                            or change password or mode. Optional, if not\n");
    std::printf("                            provided the tool will prompt for the password.\n");
    std::printf("\n\n");
}
