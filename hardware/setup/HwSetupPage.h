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

    // The controller's built-in timing for its chip at an ADC rate; every value starts at 0.
    struct TimingDefaults
    {
        uint8_t vSpeed = 0, hSpeed = 0, hPhase = 0, vPhase = 0;
        double vMin = 0, vMax = 0, hMin = 0, hMax = 0, preDelay = 0;
        int32_t style = 0, head = 0, special = 0;
    };
    // FALSE when the controller has no defaults (then nothing is to be written).
    static bool ReadTimingDefaults(ControllerFunctionTable* c, int adcRate, TimingDefaults& t);
    static void WriteTiming(ControllerFunctionTable* c, const TimingDefaults& t);

protected:
    CpsHwSetup* Sheet() const;
    // The sheet's controller while it is still in the table; null otherwise.
    ControllerFunctionTable* Ctrl() const;
    static bool Offers(ControllerFunctionTable* c, int32_t id, ParamInfo* info = nullptr);
    static int32_t ParamOf(ControllerFunctionTable* c, int32_t id);
    // A numeric edit's value: FALSE when empty, or (with "INVALID INPUT !") when it is no number.
    bool EditNumber(fw::UINT edit, long& value);
    // The number typed into the box of a controller parameter, kept to the range the
    // controller gives for it (a prefix of the text the controller took must not stay).
    // FALSE while the text is empty or a lone sign, and for text that is no number: that
    // is refused with "INVALID INPUT !" and the box shows the stored value again.
    bool TypedNumber(fw::UINT edit, ControllerFunctionTable* c, int32_t id, long stored, long& value);
    // The same with a range of the page's own.
    bool TypedNumberIn(fw::UINT edit, long minimum, long maximum, long stored, long& value);
    // The box shows the stored value once the user leaves it.
    void ShowStored(fw::UINT edit, long stored);
    // Asks "Overwrite Current Settings With Defaults.  Are You Sure?" (Yes/No).
    static bool ConfirmDefaults();
    // Sets an edit's text without running its change handler.
    void SetQuietly(fw::UINT edit, const QString& text);

    bool m_filling = false;
};
