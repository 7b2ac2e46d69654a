// Test entry point: a QCoreApplication owns the main thread's event loop, as in the programs.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <cstdlib>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Widget tests never need a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QCoreApplication app(argc, argv);
    int result = RUN_ALL_TESTS();
    // Let background work that a test left running (a cancelled reflow finishing its block)
    // arrive and end on this thread before the application and the process go away.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
    QCoreApplication::processEvents();
    return result;
}
