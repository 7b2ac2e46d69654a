// Shows Lockwright's stages 1, 2 and 3 against a directory store and saves each window as a PNG,
// for people to look at. Run by screenshots.sh under Xvfb.

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <cstdio>

#include "firmware/common/PasswordHash.h"
#include "firmware/lockwright/LKWIndicatorSecureTextField.h"
#include "firmware/lockwright/PasswordSheetController.h"
#include "tests/firmware/lockwright/LockwrightFixture.h"

using namespace halvex::test;

// Pending events and then 300 ms of waiting let layout and painting finish before the grab. If the
// screen grab comes back null, the widget renders itself into the pixmap instead.
static bool save(QWidget* window, const QString& file) {
    QApplication::processEvents();
    QTest::qWait(300);
    QPixmap shot = window->screen()->grabWindow(window->winId());
    if (shot.isNull()) shot = window->grab();
    bool ok = shot.save(file);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", file.toLocal8Bit().constData());
    return ok;
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QString directory = argc > 1 ? argv[1] : ".";
    DirectoryStore store;
    PrepareLockwrightEnvironment(store);
    // The calibration answers 3 whatever size it is asked about, so the iteration count does not
    // hang on how fast the machine is.
    SetIterationCalibration([](std::size_t) { return 3u; });

    LockwrightRecord record;
    auto controller = MakeController(record, LockwrightSetup{1000});
    controller->applicationWillFinishLaunching();
    bool ok = save(controller->window(), directory + "/lockwright-stage1.png");

    controller->changeButton()->click();
    // save stands on the left of &&, so this window is still captured after an earlier save has
    // failed; ok then keeps the failure for the exit status.
    ok = save(controller->window(), directory + "/lockwright-stage2.png") && ok;

    controller->changeButton()->click();
    // The reference is taken only after the second click on the same button, which leads from
    // stage 2 to the sheet.
    PasswordSheetController& sheet = *controller->passwordSheetController();
    QTest::qWait(300);  // let the sheet take the focus before typing, as a person would
    // insert puts the text in without key events. The two bytes are one character, é, which is
    // outside ASCII, so the picture shows how the sheet treats such a password.
    sheet.passwordTextField()->insert(QString::fromUtf8("caf\xc3\xa9"));
    ok = save(sheet.passwordSheet(), directory + "/lockwright-sheet.png") && ok;
    // The é must go before the real password is typed, or the two fields would differ when the
    // save button is clicked.
    sheet.passwordTextField()->clear();
    QTest::keyClicks(sheet.passwordTextField(), "secret");
    QTest::keyClicks(sheet.retypePasswordTextField(), "secret");
    sheet.savePasswordButton()->click();
    ok = save(controller->window(), directory + "/lockwright-stage3.png") && ok;
    return ok ? 0 : 1;
}
