// Base of the hardware set-up sheet's pages: finds the sheet and its controller
// and asks the controller about its parameters. Pages write every change straight
// into the controller. User-interface thread only.
#pragma once

#include "libs/ostrel/OstrelApi.h"
#include "ui/QVPropPage.h"

#include <QString>
#include <cstdint>

class CpsHwSetup;

class CHwSetupPage : public ui::CQVPropPage {
public:
    using ui::CQVPropPage::CQVPropPage;

protected:
    CpsHwSetup* Sheet() const;
    // The sheet's controller while it is still in the table; null otherwise.
    ControllerFunctionTable* Ctrl() const;
    static bool Offers(ControllerFunctionTable* c, int32_t id, ParamInfo* info = nullptr);
    static int32_t ParamOf(ControllerFunctionTable* c, int32_t id);
    // A numeric edit's value: FALSE when empty, or (with "INVALID INPUT !") when it is no number.
    bool EditNumber(fw::UINT edit, long& value);
    // Asks "Overwrite Current Settings With Defaults.  Are You Sure?" (Yes/No).
    static bool ConfirmDefaults();
    // Sets an edit's text without running its change handler.
    void SetQuietly(fw::UINT edit, const QString& text);

    bool m_filling = false;
};
