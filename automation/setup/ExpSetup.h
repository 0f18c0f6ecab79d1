// CExpSetup ("Pellam32.ExpSetup"): what the experiment setup sheet and the
// acquisition commands do, for clients and scripts: experiment and controller
// parameters by EXP_CMD id, availability and ranges, detector ROIs, setup
// files, acquisitions and focus runs, background and flat-field runs, waiting
// for a run's end and the controller without the run machinery ("no GUI").
// Works on the application's one experiment-settings object and the current
// controller. UI thread.
#pragma once

#include "platform/com/Dispatch.h"

#include <cstdint>

class CExpSettings;
class CPellamDoc;

namespace automation {

// How the object starts and stops runs. The main frame installs its run
// front ends (which also set the command states); until it does, runs into
// the run document go through the main window's Acquire (32785) and Focus
// (32780) commands, and everything else straight to the run engine.
class IRunFrontEnd
{
public:
    virtual ~IRunFrontEnd() = default;
    // Non-zero when the run started; target null: the settings' run document.
    virtual std::int32_t RunAcquire(CPellamDoc* target) = 0;
    virtual std::int32_t RunFocus(CPellamDoc* target) = 0;
    virtual std::int32_t RunAcquireBackground() = 0;
    virtual std::int32_t RunAcquireFlatField() = 0;
    // Non-zero when stopped.
    virtual std::int32_t StopAcquisition() = 0;
};

class RunFrontEnd
{
public:
    // The installed front end (the default one when none is installed).
    static IRunFrontEnd& Get();
    // Installs a front end the caller keeps alive; null restores the default. Returns the previous one.
    static IRunFrontEnd* Install(IRunFrontEnd* frontEnd);
};

// Setup files (".EXS") of the experiment settings. Installed by the owner of
// the file format; without one, Load and Save answer False.
class ISetupFiles
{
public:
    virtual ~ISetupFiles() = default;
    virtual bool Load(CExpSettings& settings, const QString& path) = 0;
    virtual bool Save(CExpSettings& settings, const QString& path) = 0;
};
void InstallSetupFiles(ISetupFiles* files);

class CExpSetup : public com::DispatchImpl<CExpSetup>
{
public:
    // Takes the application's experiment settings (the hardware layer's
    // registered settings object); null when there are none.
    CExpSetup();
    explicit CExpSetup(CExpSettings* settings);

    // How often WaitForExperiment looks at the controller while no event arrives.
    static constexpr int kWaitPollMs = 20;

    com::HRESULT GetParam(com::CallArgs& a);
    com::HRESULT SetParam(com::CallArgs& a);
    com::HRESULT GetDocument(com::CallArgs& a);
    com::HRESULT Start(com::CallArgs& a);
    com::HRESULT StartFocus(com::CallArgs& a);
    com::HRESULT Stop(com::CallArgs& a);
    com::HRESULT IsAvail(com::CallArgs& a);
    com::HRESULT SetROI(com::CallArgs& a);
    com::HRESULT GetROI(com::CallArgs& a);
    com::HRESULT ClearROIs(com::CallArgs& a);
    com::HRESULT Load(com::CallArgs& a);
    com::HRESULT Save(com::CallArgs& a);
    com::HRESULT WaitForExperiment(com::CallArgs& a);
    com::HRESULT Start2(com::CallArgs& a);
    com::HRESULT StartFocus2(com::CallArgs& a);
    com::HRESULT AcquireBackground(com::CallArgs& a);
    com::HRESULT AcquireFlatfield(com::CallArgs& a);
    com::HRESULT SGetParam(com::CallArgs& a);
    com::HRESULT IsAvail2(com::CallArgs& a);
    com::HRESULT StartNoGUI(com::CallArgs& a);
    com::HRESULT StopNoGUI(com::CallArgs& a);
    com::HRESULT GetFrameNoGUI(com::CallArgs& a);

    // The wait itself: true when the run ended, false when a quit request ended it.
    // S_FALSE without a controller.
    com::HRESULT Wait(bool& ended);
    // After a run's start: true once its controller acquires, false when it could not start.
    bool WaitForControllerStart();

protected:
    std::span<const com::Guid> ErrorInfoInterfaces() const override;

private:
    com::HRESULT ReadParam(std::int32_t id, std::int16_t& res, com::Variant* target, com::Variant& value);
    // Start or StartFocus on a DocFile slot (null: none given).
    com::HRESULT StartAcquisition(bool focus, com::Variant* fileSlot, bool& started);
    // Start2 and StartFocus2: (result flag out, data file in/out) -> the data file.
    com::HRESULT StartWithFile(bool focus, com::CallArgs& a);
    com::HRESULT Availability(std::int32_t id, bool& available, com::ComPtr<com::Dispatch>* range);
    com::HRESULT SpecialRun(com::CallArgs& a, bool flatField);
    com::HRESULT LoadOrSave(com::CallArgs& a, bool load);

    CExpSettings* m_settings;
};

// Gives the server module the creators of the experiment-setup, valid-range,
// colour-table, cursor, ROI-rectangle and calibration classes.
void RegisterSetupObjectClasses();

} // namespace automation
