/*
 * Checks the password character rule, the resizing of a button among its neighbours, the caps-lock
 * indicator in a password field, and which tool files the launcher agrees to start. The widget
 * tests build real widgets under a local parent window, which deletes them when the test ends.
 * Caps lock is simulated through a static query that outlives the test body, so it has to be reset
 * there. The launcher test changes file owners and therefore needs root.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "firmware/lockwright/LKWIndicatorImageView.h"
#include "firmware/lockwright/LKWIndicatorSecureTextField.h"
#include "firmware/lockwright/LowAsciiFormatter.h"
#include "firmware/lockwright/SizeToFitWithJustification.h"

TEST(LowAsciiFormatter, WrapsThePasswordRule) {
    EXPECT_TRUE(LowAsciiFormatter::isPartialStringValid(""));
    EXPECT_TRUE(LowAsciiFormatter::isPartialStringValid(QString(128, 'a')));
    // 128 characters are the longest accepted length, so 129 is the first to fail.
    EXPECT_FALSE(LowAsciiFormatter::isPartialStringValid(QString(129, 'a')));
    EXPECT_TRUE(LowAsciiFormatter::isPartialStringValid(" "));
    EXPECT_FALSE(LowAsciiFormatter::isPartialStringValid("\t"));
    // The two bytes decode to a single character, so the refusal comes from its being outside
    // ASCII and not from length.
    EXPECT_FALSE(LowAsciiFormatter::isPartialStringValid(QString::fromUtf8("\xc3\xa9")));
    EXPECT_EQ(LowAsciiFormatter::stringForObjectValue(QVariant(QString("x"))), "x");
    // A number is not converted: the variant holding 3 gives an empty string, not "3".
    EXPECT_TRUE(LowAsciiFormatter::stringForObjectValue(QVariant(3)).isEmpty());
}

TEST(SizeToFitWithJustification, KeepsTheChosenEdgeAndMovesTheGroup) {
    QWidget window;
    auto* left = new QPushButton("A", &window);
    auto* control = new QPushButton("A much longer title than before", &window);
    auto* right = new QPushButton("B", &window);
    left->setGeometry(10, 10, 40, 30);
    control->setGeometry(100, 10, 40, 30);
    right->setGeometry(300, 10, 40, 30);

    int change = sizeToFitWithJustification(control, kJustifyRightEdge, {left, control, right});
    EXPECT_EQ(control->width(), control->sizeHint().width() + 12);
    EXPECT_EQ(change, control->width() - 40);
    // QRect::right() is x + width - 1, so the original button ends at 100 + 40 - 1 = 139.
    EXPECT_EQ(control->geometry().right(), 139);  // the right edge stayed
    // With the right edge fixed the growth goes leftwards, so the left neighbour gives way by the
    // same amount and the right one stays.
    EXPECT_EQ(left->x(), 10 - change);
    EXPECT_EQ(right->x(), 300);

    // Only the control and the left button moved in the first half, so only these two are put
    // back.
    control->setGeometry(100, 10, 40, 30);
    left->move(10, 10);
    change = sizeToFitWithJustification(control, kJustifyLeftEdge, {left, control, right});
    EXPECT_EQ(control->x(), 100);
    EXPECT_EQ(right->x(), 300 + change);
    EXPECT_EQ(left->x(), 10);
}

TEST(LKWIndicatorSecureTextField, IndicatorMovesLeftWhileCapsLockIsOn) {
    QWidget window;
    auto* field = new LKWIndicatorSecureTextField(&window);
    auto* other = new QLineEdit(&window);
    field->setGeometry(10, 10, 200, 24);
    other->setGeometry(10, 50, 200, 24);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    // Focus needs an active window; without one the checks below would mean nothing, so the test
    // stops here.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    bool capsLock = false;
    // The lambda holds capsLock by reference, so assigning the variable later changes the answer
    // without another call.
    LKWIndicatorTextField::setCapsLockQuery([&] { return capsLock; });
    field->setFocus();
    QApplication::processEvents();
    LKWIndicatorImageView* image = field->indicatorImageView();
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->isVisible());  // hidden until there is something to show
    int plain = image->currentOrigin().x();
    // The image sits 6 pixels inside the right edge of the 200-pixel field: one 16 pixels wide
    // would start at 178.
    EXPECT_EQ(plain, 200 - LKWIndicatorTextField::_indicatorImage().width() - 6);

    capsLock = true;
    // No event is processed after the flip, so the origin must be worked out from the query at the
    // time of the call.
    EXPECT_EQ(image->currentOrigin().x(), plain - 20);
    field->setShowIndicator(true);
    EXPECT_TRUE(image->isVisible());
    // An empty query drops the reference to capsLock before that local goes away.
    LKWIndicatorTextField::setCapsLockQuery({});
}

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "firmware/lockwright/LockwrightServices.h"
#include "tests/support/TestSupport.h"

// Root runs the tool, so only a file that nobody but root can change is run.
TEST(SystemToolLauncher, RunsOnlyAToolThatOnlyRootCanChange) {
    halvex::test::TemporaryDirectory directory;
    const std::string tool = (directory.path() / "fwguardctl").string();
    std::ofstream(tool) << "#!/bin/sh\nexit 0\n";
    // The first case passes; the next two add write permission for the group and for others, and
    // the last has a good mode but an owner other than root.
    struct Case {
        mode_t mode;
        uid_t owner;
        bool trusted;
    } cases[] = {{0755, 0, true}, {0775, 0, false}, {0757, 0, false}, {0755, 65534, false}};
    for (const auto& c : cases) {
        ASSERT_EQ(chown(tool.c_str(), c.owner, 0), 0);
        ASSERT_EQ(chmod(tool.c_str(), c.mode), 0);
        // A failure prints the mode in decimal, so 0775 appears as 509.
        EXPECT_EQ(SystemToolLauncher::toolIsTrustworthy(QString::fromStdString(tool)), c.trusted) << c.mode;
        SystemToolLauncher launcher(QString::fromStdString(tool), false);
        // run must refuse by itself, without the caller having asked toolIsTrustworthy first.
        EXPECT_EQ(launcher.run({}, nullptr, nullptr).started, c.trusted);
    }
    EXPECT_FALSE(SystemToolLauncher::toolIsTrustworthy(QString::fromStdString((directory.path() / "none").string())));
    EXPECT_FALSE(SystemToolLauncher::toolIsTrustworthy(QString::fromStdString(directory.path().string())));
}
