#pragma once
// What the view needs of the inspector window: the one inspector, shown, with its title field
// or background colour well selected. The preferences install the real inspector; until then
// the stand-in does nothing but remember what it was asked.

#include <memory>
#include <string>

class TTObject;

class TTInspectorController {
public:
    virtual ~TTInspectorController() = default;

    static TTInspectorController& sharedInspectorController();
    // Installs the real inspector; none restores the stand-in.
    static void setSharedInspectorController(std::unique_ptr<TTInspectorController> controller);

    virtual void showWindow(TTObject* sender) = 0;
    // Switches to the "Info" page and selects the title field's text.
    virtual void selectTitleField(TTObject* sender) = 0;
    // Switches to the "Info" page and activates the background colour well.
    virtual void selectBackgroundColorWell(TTObject* sender) = 0;
};

class TTInspectorControllerStandIn final : public TTInspectorController {
public:
    void showWindow(TTObject*) override { lastRequest_ = "showWindow"; }
    void selectTitleField(TTObject*) override { lastRequest_ = "selectTitleField"; }
    void selectBackgroundColorWell(TTObject*) override { lastRequest_ = "selectBackgroundColorWell"; }
    const std::string& lastRequest() const { return lastRequest_; }

private:
    std::string lastRequest_;
};
