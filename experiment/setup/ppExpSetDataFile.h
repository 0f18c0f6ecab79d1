// CppExpSetDataFile, the Data File page of the experiment setup sheet: the run's
// data file name and folder, automatic numbering, overwrite or append, the stored
// data type (or its automatic choice), auto-save and a new window per run. Every
// value lives in the experiment settings and is written at once. An automation
// object; records its actions. User-interface thread.
#pragma once

#include "experiment/setup/ExpSetPage.h"
#include "ui/ControlIds.h"

#include <QString>
#include <cstdint>

class CppExpSetDataFile : public CExpSetPage
{
    DECLARE_DYNAMIC(CppExpSetDataFile)
public:
    enum : fw::UINT
    {
        IDC_NAME = 707,
        IDC_FOLDER = 705,
        IDC_BROWSE = ctl::datafile::IDC_BROWSE,
        IDC_INC_GROUP = 2601,
        IDC_INC_ENABLE = ctl::datafile::IDC_INCREMENT,
        IDC_INC_LABEL = ctl::datafile::IDC_INCREMENT_LABEL,
        IDC_INC_VALUE = ctl::datafile::IDC_INCREMENT_VALUE,
        IDC_INC_SPIN = 1046,
        IDC_ACCESS_LABEL = 2602,
        IDC_ACCESS = ctl::datafile::IDC_EXISTING,
        IDC_CONFIRM = ctl::datafile::IDC_CONFIRM,
        IDC_AUTOSELECT = 240,
        IDC_DATATYPE = ctl::datafile::IDC_DATA_TYPE,
        IDC_AUTOSAVE = 2274,
        IDC_NEW_WINDOW = ctl::datafile::IDC_NEW_WINDOW,
    };
    // Posted to itself when the name box lost the focus after an edit.
    static constexpr fw::UINT WM_NAME_COMMITTED = 0x8008;

    CppExpSetDataFile();

    fw::BOOL OnInitDialog() override;
    fw::BOOL OnSetActive() override;

    // The description the last list handler prepared (the recorder's shared text).
    static QString& Description();

    static const ui::MacroMap kMacroMap;
    const ui::MacroMap* GetMacroMap() const override { return &kMacroMap; }

protected:
    void CreateControls() override;
    com::HRESULT InvokeMember(const com::MemberInfo& member, com::InvokeKind kind,
                              com::CallArgs& args) override;

private:
    void FillAll() override;
    void EnableIncrement(bool on);
    int32_t AutomaticDataType() const;
    bool AskOverwrite(const QString& path);

    void OnAutoSelect();
    void OnDataType();
    void OnAccess();
    void OnAutoSave();
    void OnIncrementValue();
    void OnIncrementEnable();
    void OnBrowse();
    void CommitName();

    int32_t m_dataType = 0;
};
