// CppExpSetCorrect, the Data Corrections page of the experiment setup sheet: switches
// background subtraction, flat-field correction, blemish removal and cosmic-ray removal
// and names their files. A file is looked up before its name is stored (the extension
// compared without case); every change goes into the experiment settings at once and
// the status bar's correction panes follow. An automation object; records its actions.
// User-interface thread.
#pragma once

#include "experiment/setup/ExpSetPage.h"

#include <QString>
#include <cstdint>

class CppExpSetCorrect : public CExpSetPage
{
    DECLARE_DYNAMIC(CppExpSetCorrect)
public:
    enum : fw::UINT
    {
        IDC_BACKGROUND = 247,
        IDC_BACKGROUND_FILE = 246,
        IDC_BACKGROUND_FOLDER = 244,
        IDC_BACKGROUND_BROWSE = 245,
        IDC_FLATFIELD = 507,
        IDC_FLATFIELD_FILE = 506,
        IDC_FLATFIELD_FOLDER = 504,
        IDC_FLATFIELD_BROWSE = 505,
        IDC_BLEMISH = 251,
        IDC_BLEMISH_FILE = 250,
        IDC_BLEMISH_FOLDER = 248,
        IDC_BLEMISH_BROWSE = 249,
        IDC_BLEMISH_LABEL = 2439,
        IDC_BLEMISH_GROUP = 2603,
        IDC_COSMIC_GROUP = 2604,
        IDC_COSMIC_OFF = 386,
        IDC_COSMIC_TEMPORAL = 389,
        IDC_COSMIC_SPATIAL = 388,
        IDC_SENSITIVITY = 390,
        IDC_SENSITIVITY_SPIN = 391,
        IDC_SENSITIVITY_LABEL = 392,
    };
    // Posted to itself: check and store the background, flat-field, blemish file.
    static constexpr fw::UINT kCheckBackground = 0x8002;
    static constexpr fw::UINT kCheckFlatField = 0x8003;
    static constexpr fw::UINT kCheckBlemish = 0x8004;

    CppExpSetCorrect();
    fw::BOOL OnInitDialog() override;
    fw::BOOL OnSetActive() override;
    fw::BOOL OnKillActive() override;

    // The file of folder + base + extension, the extension compared without case;
    // empty when there is none.
    static QString FindFile(const QString& folder, const QString& base, const QString& extension);

    static const ui::MacroMap kMacroMap;
    const ui::MacroMap* GetMacroMap() const override { return &kMacroMap; }

protected:
    void CreateControls() override;
    void FillAll() override { Refresh(); }
    com::HRESULT InvokeMember(const com::MemberInfo& member, com::InvokeKind kind,
                              com::CallArgs& args) override;

private:
    struct Correction;
    static const Correction kCorrections[];
    void Refresh();
    void OnSwitch(const Correction& k);
    void CheckFile(const Correction& k);
    void Browse(const Correction& k);
    void OnCosmic(int32_t mode);
    void OnSensitivity();
    // The stored sensitivity as the box shows it.
    QString SensitivityText();
    void EnableSensitivity(bool on);
    void UpdateStatus();
};
