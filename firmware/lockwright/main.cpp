// Lockwright: turns the firmware password on or off and changes it.

#include <QApplication>

#include "firmware/lockwright/Controller.h"
#include "host/foundation/TTLog.h"
#include "host/foundation/TTStringTable.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    TTLogSetIdentity("lockwright");
    TTStringTable::useProgramResources("lockwright");
    application.setQuitOnLastWindowClosed(true);
    Controller controller;
    controller.applicationWillFinishLaunching();
    return application.exec();
}
