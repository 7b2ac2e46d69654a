#pragma once
// The process-wide application services the engine reaches (the application object installs its
// own; until then, and in tests, services made from the process environment stand in).

#include "Vizadera/engine/TTApplicationServices.h"

TTApplicationServices& TTApp();
// Installs the services (not owned); none goes back to the stand-in.
void TTSetApp(TTApplicationServices* services);
