// "New Controller Minimum Setup": the wizard the hardware set-up sheet runs when it
// has no controller (or adds one on a free card). It creates the controller at its
// number, writes each choice straight into it and hands controller and number to
// the sheet when it finishes; Cancel destroys what it made. User-interface thread.
#pragma once

#include "libs/ostrel/OstrelApi.h"
#include "platform/framework/dialogs/PropertySheet.h"

#include <memory>

class CpsHwSetup;
class CppHwWizZENLUX;
class CppHwWizCont;
class CppHwWizDetect;
class CppHwWizIntface;
class CppHwWizIOAdd;
class CppHwWizIntrpt;
class CppHwWizDMAchannel;

class CPsHWSetupWizard : public fw::CPropertySheet {
public:
    CPsHWSetupWizard(const QString& caption, CpsHwSetup* owner, int number, fw::UINT firstPage);
    ~CPsHWSetupWizard() override;

    // The controller made so far (borrowed from the table; null when none).
    ControllerFunctionTable* Controller() const { return m_controller; }
    void SetController(ControllerFunctionTable* c) { m_controller = c; }
    // Destroys the controller made so far and forgets it.
    void DestroyOwnController();
    int Number() const { return m_number; }
    void SetNumber(int number) { m_number = number; }
    CpsHwSetup* Owner() const { return m_owner; }
    // The controller-type page's hand-over; the owner takes it only when the wizard finishes.
    void HandOver() { m_handedController = m_controller; m_handedNumber = m_number; }
    ControllerFunctionTable* HandedController() const { return m_handedController; }
    int HandedNumber() const { return m_handedNumber; }
    void EndWithCancel() { EndDialog(fw::IDCANCEL); }

    // The line's interface-card count found at start-up.
    static int CardCount();
    static bool IsPciInterface(int type) { return type == 11 || type == 20 || type == 15; }

    bool zenluxPassed = false, controllerChosen = false, chipChosen = false, interfaceApplied = false,
         interruptChosen = false, ioAddressChosen = false, dmaChosen = false, detectorDefaultsApplied = false;
    int16_t interfaceType = 0, ioAddress = 0, interruptLevel = 0;

    CppHwWizZENLUX* LinePage() const { return m_line.get(); }
    CppHwWizIntface* InterfacePage() const { return m_interface.get(); }
    CppHwWizCont* TypePage() const { return m_type.get(); }
    CppHwWizDetect* DetectorPage() const { return m_detector.get(); }

    // The wizard running now (it is modal, so there is at most one), for tests and scripts.
    static CPsHWSetupWizard* Running();

    // Finish: the main frame's toolbar offers the pulser and gate-mode buttons the
    // new controller has.
    static void AddToolbarButtons();

protected:
    void OnSheetCancel() override;

private:
    std::unique_ptr<CppHwWizZENLUX> m_line;
    std::unique_ptr<CppHwWizCont> m_type;
    std::unique_ptr<CppHwWizDetect> m_detector;
    std::unique_ptr<CppHwWizIntface> m_interface;
    std::unique_ptr<CppHwWizIOAdd> m_ioAddress;
    std::unique_ptr<CppHwWizIntrpt> m_interrupt;
    std::unique_ptr<CppHwWizDMAchannel> m_dma;
    ControllerFunctionTable* m_controller = nullptr;
    ControllerFunctionTable* m_handedController = nullptr;
    int m_handedNumber = 0;
    CpsHwSetup* m_owner = nullptr;
    int m_number = 1;
};
