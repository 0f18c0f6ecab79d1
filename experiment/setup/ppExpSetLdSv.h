// CppExpSetLdSv, the Save/Load page of the experiment setup sheet: saves the whole
// set-up to an experiment setup file and loads one back through the sheet's setup
// file dialog; after a load the other pages fill themselves anew when next shown.
// An automation object; records its actions. User-interface thread.
#pragma once

#include "experiment/setup/ExpSetPage.h"

#include <QString>

class CppExpSetLdSv : public CExpSetPage
{
    DECLARE_DYNAMIC(CppExpSetLdSv)
public:
    enum : fw::UINT
    {
        IDC_SAVE = 1393,
        IDC_LOAD = 1399,
        IDC_RECORD_PATH = 36,
        IDC_RECORD_NAME = 1582,
    };

    CppExpSetLdSv();
    fw::BOOL OnInitDialog() override;

    // TRUE when the file was written / read and applied.
    bool SaveSetup(const QString& folder, const QString& name);
    bool LoadSetup(const QString& folder, const QString& name);

    static const ui::MacroMap kMacroMap;
    const ui::MacroMap* GetMacroMap() const override { return &kMacroMap; }

protected:
    void CreateControls() override;
    com::HRESULT InvokeMember(const com::MemberInfo& member, com::InvokeKind kind,
                              com::CallArgs& args) override;

private:
    QString PathOf(const QString& folder, const QString& name);
    void OnSave();
    void OnLoad();
};
