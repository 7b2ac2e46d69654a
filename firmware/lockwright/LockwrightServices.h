#pragma once
// What Lockwright asks of the system, each replaceable so that tests can drive every path.

#include "firmware/lockwright/AlertPresenter.h"
#include "firmware/lockwright/SystemInformation.h"
#include "firmware/lockwright/SystemToolLauncher.h"
#include "firmware/lockwright/ToolLauncher.h"
