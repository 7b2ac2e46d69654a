#pragma once
// Lockwright's application and window controller: launch checks, the three stages, reading the
// firmware's password settings and saving new ones (a command record on the newer firmware,
// fwguardctl on the older one).

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "firmware/common/FirmwareVariables.h"
#include "firmware/common/SecureBytes.h"
#include "firmware/common/TrbRecords.h"
#include "firmware/lockwright/LockwrightServices.h"

class QAbstractButton;
class QLabel;
class QMainWindow;
class QPushButton;
class QWidget;
class PasswordSheetController;

// The statuses of the authorization step: the user dismissed it, or it was refused.
inline constexpr int32_t kAuthorizationCanceled = -60006;
inline constexpr int32_t kAuthorizationDenied = -60005;

// 128 password characters and a terminating zero.
inline constexpr std::size_t kPasswordBufferSize = 129;

// Variable namespaces as the controller names them.
enum : int { kPlainNamespace = 0, kCommandNamespace = 1, kPasswordListNamespace = 2 };

class Controller {
public:
    struct Services {
        std::unique_ptr<SystemInformation> system;
        std::unique_ptr<AlertPresenter> alerts;
        std::unique_ptr<ToolLauncher> launcher;  // default: fwguardctl at its install path
        std::function<void()> quit;              // default: leave the event loop
    };

    explicit Controller(Services services = {});
    ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    void applicationWillFinishLaunching();
    bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }
    void changeButtonClicked(QAbstractButton* sender);
    void cancelButtonClicked();
    void doAboutThisApp();
    void sheetDidEnd(int returnCode);

    void stage1UI();
    void stage2UI();
    void stage3UI();

    int32_t initData();
    int32_t getPrivilegedVariable(const char* name, int variableNameSpace, SecureBytes& data);
    int32_t setPrivilegedVariable(const char* name, int variableNameSpace, const SecureBytes& data);
    // direction 1 sends `data` to the tool's standard input, 0 receives its standard output.
    int32_t invokeToolWithArguments(const QStringList& arguments, QByteArray* data, int sendDataDirection);
    int32_t saveSettingsWithOldPassword(const QString& oldPassword, const QString& newPassword);
    int32_t getExistingPassword(SecureString& buffer, std::size_t maxLength);
    int32_t getSecurityMode(uint32_t& mode);
    int32_t getTrbData();
    int32_t buildFullTRBVariableWithName(const char* name, int variableNameSpace, std::string& fullName) const;

    bool hasPasswordSet() const;
    bool checkRunningFromCD() const;
    bool rootVolumeIsReadOnly() const;
    bool isRoot() const;

    QMainWindow* window() const { return mWindow; }
    bool hasTRB() const { return mHasTRB; }
    const TrbEfiUserPwListEntry* trbEfiUserPwListEntry() const {
        return mTrbEfiUserPwListEntry ? &*mTrbEfiUserPwListEntry : nullptr;
    }
    TrbVersion trbVersion() const { return mTrbVersion; }
    uint32_t securityMode() const { return mSecurityMode; }
    void setSecurityMode(uint32_t mode) { mSecurityMode = mode; }
    const SecureString& oldPassword() const { return mOldPassword; }
    const SecureString& newPassword() const { return mNewPassword; }
    bool userWantsToChangePassword() const { return mChangingPassword; }
    uint32_t uiStage() const { return mUIStage; }

    // The window's parts, for the sheet and for tests.
    QPushButton* changeButton() const { return mChangeButton; }
    QPushButton* changePasswordButton() const { return mChangePasswordButton; }
    QLabel* windowTitleTextField() const { return mWindowTitleTextField; }
    QLabel* windowMessageTextField() const { return mWindowMessageTextField; }
    PasswordSheetController* passwordSheetController() const { return mPasswordSheetController.get(); }

private:
    void buildWindow();
    void showAlert(const char* titleKey, const char* textKey, const char* buttonKey);
    void quit();
    void setMainButtonTitle(const char* key, int justification);

    Services services_;
    bool quitting_ = false;

    QMainWindow* mWindow = nullptr;  // owned; deleted with the controller
    QWidget* mApplicationMenu = nullptr;
    QPushButton* mChangeButton = nullptr;
    QPushButton* mChangePasswordButton = nullptr;
    QLabel* mWindowTitleTextField = nullptr;
    QLabel* mWindowMessageTextField = nullptr;
    QLabel* mImageWell = nullptr;

    uint32_t mUIStage = 0;
    std::unique_ptr<PasswordSheetController> mPasswordSheetController;
    uint32_t mSecurityMode = 0;
    uint32_t mOriginalSecurityMode = 0;
    bool mChangingPassword = false;
    SecureString mOldPassword;
    SecureString mNewPassword;
    bool mHasTRB = false;
    TrbVersion mTrbVersion;
    uint64_t mTrbNonce = 0;
    std::optional<TrbEfiUserPwListEntry> mTrbEfiUserPwListEntry;
    QString mToolPath;
};
