/*
 * Builds the Lockwright window and runs the launch sequence that picks its first stage. System
 * version, firmware vendor and variable store are checked in turn, and the first failure shows an
 * alert and quits. After that a user who is not root gets stage1UI(), while root loads the
 * settings through initData() and goes straight to stage2UI(). Outside services are passed in,
 * with defaults filled in before the window is built. The quitting_ flag tells the launch code
 * that a nested call has already decided to leave.
 */
#include "firmware/lockwright/Controller.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include "firmware/common/VariableStore.h"
#include "firmware/lockwright/LockwrightStrings.h"
#include "firmware/lockwright/PasswordSheetController.h"
#include "host/foundation/TTLog.h"

namespace {
constexpr int kWindowWidth = 580;
constexpr int kWindowHeight = 236;
constexpr int kMargin = 20;
// The margin of 20, the 64 pixel picture and another 20 as a gap.
constexpr int kTextLeft = 104;
// The window's picture where the icon theme has no lock of its own.
QPixmap padlockImage() {
    QPixmap image(64, 64);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(110, 110, 118), 7, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, so this is the upper half of the ellipse. It
    // ends at half the rectangle's height, 6 + 17 = 23, which is where the two straight legs
    // begin.
    painter.drawArc(QRectF(18, 6, 28, 34), 0, 180 * 16);
    painter.drawLine(QPointF(18, 23), QPointF(18, 30));
    painter.drawLine(QPointF(46, 23), QPointF(46, 30));
    QLinearGradient body(0, 28, 0, 60);
    body.setColorAt(0, QColor(236, 186, 64));
    body.setColorAt(1, QColor(196, 140, 28));
    painter.setPen(QPen(QColor(150, 106, 20), 1.5));
    painter.setBrush(body);
    // Drawn after the legs, whose ends at 30 disappear behind the body's top edge at 28.
    painter.drawRoundedRect(QRectF(10, 28, 44, 32), 6, 6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(90, 62, 10));
    painter.drawEllipse(QPointF(32, 41), 4.5, 4.5);
    painter.drawRect(QRectF(30, 42, 4, 10));
    return image;
}

}  // namespace

Controller::Controller(Services services) : services_(std::move(services)) {
    if (!services_.system) services_.system = std::make_unique<SystemInformation>();
    if (!services_.alerts) services_.alerts = std::make_unique<AlertPresenter>();
    // The last argument is true when the user is not root. isRoot() asks the system service, so
    // that default is filled in first.
    if (!services_.launcher) services_.launcher = std::make_unique<SystemToolLauncher>(kLockwrightToolPath, !isRoot());
    // The zero timer lets the quit run from the event loop; calling quit() before the loop has
    // started would have no effect.
    if (!services_.quit) services_.quit = [] { QTimer::singleShot(0, qApp, &QCoreApplication::quit); };
    buildWindow();
}

Controller::~Controller() {
    // The sheet holds a pointer to this controller, so it goes first, while the window still
    // exists. Deleting the window then takes its child widgets along.
    mPasswordSheetController.reset();
    delete mWindow;
}

void Controller::buildWindow() {
    mWindow = new QMainWindow;
    mWindow->setWindowTitle("Lockwright");
    // The parts below are placed by absolute coordinates, so the window must not be resized.
    mWindow->setFixedSize(kWindowWidth, kWindowHeight);

    QMenu* menu = mWindow->menuBar()->addMenu("Lockwright");
    menu->addAction(LKWLocalizedString("AboutLockwright"), [this] { doAboutThisApp(); });
    menu->addAction(LKWLocalizedString("QuitString"), [this] { cancelButtonClicked(); });
    mApplicationMenu = mWindow->menuBar();

    auto* content = new QWidget;
    mWindow->setCentralWidget(content);
    // The menu bar takes its share of the 236 pixels, and the button row is measured from the
    // height that remains.
    content->setFixedSize(kWindowWidth, kWindowHeight - mWindow->menuBar()->sizeHint().height());

    mImageWell = new QLabel(content);
    mImageWell->setGeometry(kMargin, kMargin, 64, 64);
    QIcon lock = QIcon::fromTheme("changes-prevent");
    mImageWell->setPixmap(lock.isNull() ? padlockImage() : lock.pixmap(64, 64));

    mWindowTitleTextField = new QLabel(content);
    mWindowTitleTextField->setGeometry(kTextLeft, kMargin, kWindowWidth - kTextLeft - kMargin, 28);
    QFont titleFont = mWindowTitleTextField->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
    mWindowTitleTextField->setFont(titleFont);

    mWindowMessageTextField = new QLabel(content);
    mWindowMessageTextField->setGeometry(kTextLeft, kMargin + 34, kWindowWidth - kTextLeft - kMargin, 90);
    mWindowMessageTextField->setWordWrap(true);
    mWindowMessageTextField->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // A 30 pixel button with 18 pixels left below it.
    int buttonTop = content->height() - 48;
    mChangePasswordButton = new QPushButton(content);
    mChangePasswordButton->setGeometry(kTextLeft, buttonTop, 120, 30);
    mChangeButton = new QPushButton(content);
    // The left edge is 580 - 20 - 120 = 440, which puts the right edge on the margin at 560.
    mChangeButton->setGeometry(kWindowWidth - kMargin - 120, buttonTop, 120, 30);
    mChangeButton->setDefault(true);

    // Both buttons share one handler and pass themselves as the sender.
    QObject::connect(mChangeButton, &QPushButton::clicked, [this] { changeButtonClicked(mChangeButton); });
    QObject::connect(mChangePasswordButton, &QPushButton::clicked,
                     [this] { changeButtonClicked(mChangePasswordButton); });
}

// Both the real user and the real group must be 0.
bool Controller::isRoot() const {
    SystemInformation fallback;
    const SystemInformation& system = services_.system ? *services_.system : fallback;
    return system.realUserId() == 0 && system.realGroupId() == 0;
}

bool Controller::rootVolumeIsReadOnly() const { return services_.system->rootVolumeIsReadOnly(); }

// Root on a read-only root volume is taken to mean the recovery system.
bool Controller::checkRunningFromCD() const { return isRoot() && rootVolumeIsReadOnly(); }

void Controller::showAlert(const char* titleKey, const char* textKey, const char* buttonKey) {
    services_.alerts->showAlert(mWindow, titleKey, textKey, buttonKey);
}

// Several failure paths can end here during one launch; the flag makes sure the quit service is
// called only once.
void Controller::quit() {
    if (quitting_) return;
    quitting_ = true;
    services_.quit();
}

void Controller::applicationWillFinishLaunching() {
    // The recovery system runs Lockwright alone: no application menu there.
    if (checkRunningFromCD()) mApplicationMenu->hide();

    mToolPath = kLockwrightToolPath;
    if (mToolPath.isEmpty()) return quit();

    mSecurityMode = 0;
    mChangeButton->setFocusPolicy(Qt::NoFocus);
    mChangePasswordButton->setFocusPolicy(Qt::NoFocus);

    SystemVersion version = services_.system->systemVersion();
    // 10.6 and 11.0 pass, 10.5 does not.
    bool supported = version.majorVersion > 10 || (version.majorVersion == 10 && version.minorVersion >= 6);
    if (!supported) {
        showAlert("HalvexTooOldTitle", "HalvexTooOldExplanation", "OKString");
        return quit();
    }

    std::string vendor;
    if (services_.system->firmwareVendor(vendor) != 0 || vendor != "Velmora") {
        showAlert("FirmwareUnsupportedTitle", "FirmwareUnsupportedExplanation", "QuitString");
        return quit();
    }
    int32_t status;
    std::string problem;
    auto store = VariableStore::openFromEnvironment(status, problem);
    if (!store) {
        TTLog(TTLogLevel::Error, "no firmware variable store: %s", problem.c_str());
        showAlert("FirmwareUnsupportedTitle", "FirmwareUnsupportedExplanation", "QuitString");
        return quit();
    }
    // The store is made current before DetectTRB() and the later variable reads, which are not
    // handed a store.
    SetCurrentVariableStore(std::move(store));

    SecureClear(mOldPassword);
    SecureClear(mNewPassword);
    mOldPassword.reserve(kPasswordBufferSize);
    mNewPassword.reserve(kPasswordBufferSize);

    mPasswordSheetController = std::make_unique<PasswordSheetController>(this);
    // Must be known before initData(), which chooses its way of reading by it.
    mHasTRB = DetectTRB();

    if (!isRoot()) {
        stage1UI();
    } else {
        initData();
        // initData() may have shown an alert and called quit(); without this check the window
        // would still open.
        if (quitting_) return;
        stage2UI();
    }
    // Shifts the window so that its centre meets the centre of the usable screen area.
    mWindow->move(mWindow->screen()->availableGeometry().center() - mWindow->rect().center());
    mWindow->show();
    mWindow->raise();
    mWindow->activateWindow();
}

void Controller::cancelButtonClicked() { quit(); }

void Controller::doAboutThisApp() {
    QMessageBox::about(mWindow, LKWLocalizedString("AboutLockwright"),
                       QString("Lockwright %1").arg(QString(HALVEX_RELEASE_TEXT)));
}

void Controller::sheetDidEnd(int returnCode) {
    // Any other code leaves the current stage as it is.
    if (returnCode == 1) stage3UI();
}
