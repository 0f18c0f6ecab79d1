// The Save/Load page of the experiment setup sheet.
#include "experiment/setup/ppExpSetLdSv.h"

#include "experiment/ExpReport.h"
#include "experiment/ExpSettings.h"
#include "experiment/NonGatedExposure.h"
#include "experiment/SetupFile.h"
#include "experiment/setup/psExpSet.h"
#include "hardware/HardwareServices.h"
#include "ui/MacroMap.h"
#include "ui/TypeLibIds.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

using namespace fw;
using namespace ui;

// Saves the experiment settings to a setup file and loads them back, from the two buttons or from
// a script. The button handlers ask for a file and the script members bring their own, but both
// ways meet in SaveSetup and LoadSetup. These get the full path from PathOf, which also leaves
// folder and file name in two hidden labels for the macro recorder to read. A load goes on to
// update the controller's regions and the sheet's other pages.
IMPLEMENT_DYNAMIC(CppExpSetLdSv, CQVPropPage)

namespace {

// Null when the service is absent or of another type; SaveSetup and LoadSetup then report failure.
CExpSettings* Settings()
{
    return dynamic_cast<CExpSettings*>(hw::Services().settings);
}

constexpr com::ParamInfo kPathName[] = {{"Path", com::VT_BSTR}, {"FileName", com::VT_BSTR}};
// The ids 101 and 102 are repeated as plain numbers in InvokeMember, so a change here has to be
// made there as well.
constexpr com::MemberInfo kMembers[] = {
    {"SaveExperimentSetup", 101, com::INVOKE_FUNC, com::VT_BOOL, kPathName},
    {"LoadExperimentSetup", 102, com::INVOKE_FUNC, com::VT_BOOL, kPathName},
};
const com::InterfaceInfo kInterface{"IppExpSetLdSv",
                                    automation::LumetraGuid(0x0041, 4),
                                    "Experiment setup Save/Load page",
                                    kMembers,
                                    &QVPropPageInterface(),
                                    false};

// Path first, then file name, matching the argument order in kPathName. Both buttons share the
// pair, since only the method name differs between their recorded lines.
constexpr std::uint32_t kRecordControls[] = {CppExpSetLdSv::IDC_RECORD_PATH, CppExpSetLdSv::IDC_RECORD_NAME};
constexpr MacroMapEntry kEntries[] = {MacroMapEntry{.firstId = CppExpSetLdSv::IDC_SAVE,
                                                    .valueType = MMT_EDIT_TEXT,
                                                    .argCount = 2,
                                                    .sourcePointer = kRecordControls,
                                                    .methodName = "SaveExperimentSetup",
                                                    .helpText = "Path, FileName"},
                                      MacroMapEntry{.firstId = CppExpSetLdSv::IDC_LOAD,
                                                    .valueType = MMT_EDIT_TEXT,
                                                    .argCount = 2,
                                                    .sourcePointer = kRecordControls,
                                                    .methodName = "LoadExperimentSetup",
                                                    .helpText = "Path, FileName"},
                                      MacroMapEnd()};

} // namespace

const MacroMap CppExpSetLdSv::kMacroMap{kEntries, &CQVPropPage::kMacroMap};

CppExpSetLdSv::CppExpSetLdSv() : CExpSetPage(231, QStringLiteral("Save/Load"), &kInterface)
{
    MapNotify(IDC_SAVE, BN_CLICKED, [this] { OnSave(); });
    MapNotify(IDC_LOAD, BN_CLICKED, [this] { OnLoad(); });
}

void CppExpSetLdSv::CreateControls()
{
    auto* grid = new QGridLayout(GetClientArea());
    grid->addWidget(new QLabel(QStringLiteral("Save Current Setup To File")), 0, 0);
    grid->addWidget(AddControl(IDC_SAVE, new QPushButton(QStringLiteral("Save..."))), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Load Current Setup From File")), 1, 0);
    grid->addWidget(AddControl(IDC_LOAD, new QPushButton(QStringLiteral("Load..."))), 1, 1);
    // Hidden: they hold the recorded line's arguments.
    grid->addWidget(AddControl(IDC_RECORD_PATH, new QLabel(QStringLiteral("MACRO RECORD - Path"))), 2, 0);
    grid->addWidget(AddControl(IDC_RECORD_NAME, new QLabel(QStringLiteral("MACRO RECORD - FileName"))), 2, 1);
    ShowControl(IDC_RECORD_PATH, false);
    ShowControl(IDC_RECORD_NAME, false);
    grid->setRowStretch(3, 1);
}

BOOL CppExpSetLdSv::OnInitDialog()
{
    if (IsMacroRecording()) RecordDeclaration(nullptr);
    return CExpSetPage::OnInitDialog();
}

// Adds the setup extension only when the name has no suffix: "scan" gets it, while "scan.v2"
// already counts as having one and stays as it is. Folder and name are joined without a separator,
// so the folder must end in one. The labels receive the completed name, so a recorded line names
// the same file.
QString CppExpSetLdSv::PathOf(const QString& folder, const QString& name)
{
    QString file = name;
    if (QFileInfo(file).suffix().isEmpty()) file += QString::fromLatin1(setupfile::kExtension);
    SetDlgItemText(IDC_RECORD_PATH, folder);
    SetDlgItemText(IDC_RECORD_NAME, file);
    return folder + file;
}

// False when the settings or the sheet are missing or the file could not be saved. The labels are
// filled in any case, since PathOf runs first.
bool CppExpSetLdSv::SaveSetup(const QString& folder, const QString& name)
{
    const QString path = PathOf(folder, name);
    CExpSettings* s = Settings();
    CpsExpSet* sheet = Sheet();
    return s && sheet && s->SaveSetupFile(sheet->Controller(), path);
}

// The steps after the load depend on it: a failed load returns before the regions are sent or the
// pages are marked. The controller comes from the sheet, so without a sheet nothing is read.
bool CppExpSetLdSv::LoadSetup(const QString& folder, const QString& name)
{
    const QString path = PathOf(folder, name);
    CExpSettings* s = Settings();
    CpsExpSet* sheet = Sheet();
    if (!s || !sheet) return false;
    ControllerFunctionTable* c = sheet->Controller();
    if (!s->LoadSetupFile(c, path)) return false;
    // The next run reads out the loaded regions, not the old ones.
    s->DownloadRois(c);
    // Marks the pages as stale instead of refilling them here. The Data File page, for one, takes
    // its mark when it is next activated and then reloads its controls.
    sheet->SetAllRefresh();
    sheet->TakeGatingFromController();
    return true;
}

// Name and folder start empty, so no earlier choice is offered. A cancelled dialog returns before
// PathOf, leaving the labels as they were.
void CppExpSetLdSv::OnSave()
{
    CpsExpSet* sheet = Sheet();
    QString name, folder;
    if (!sheet || !sheet->BrowseSaveFile(CpsExpSet::kSetupFile, name, folder,
                                         QStringLiteral("Save Experiment Setup To File"), true))
        return;
    SaveSetup(folder, name);
}

void CppExpSetLdSv::OnLoad()
{
    CpsExpSet* sheet = Sheet();
    if (!sheet) return;
    // Asked before the file dialog, and a zero answer ends the load with nothing changed. The
    // question belongs to the button only; a script goes straight to LoadSetup and is not held up
    // by it.
    if (!ReportExpMessage(fw::SEV_WARNING,
                          QStringLiteral("This Will Overwrite ALL Experiment Settings!  Continue?")))
        return;
    QString name, folder;
    if (!sheet->BrowseOpenFile(CpsExpSet::kSetupFile, name, folder,
                               QStringLiteral("Load Experiment Setup From File")))
        return;
    LoadSetup(folder, name);
}

// The script receives the success of the save or load as a Bool result, while the call itself
// returns S_OK even when the file operation fails. Other ids go to the base page.
com::HRESULT CppExpSetLdSv::InvokeMember(const com::MemberInfo& member, com::InvokeKind kind,
                                         com::CallArgs& args)
{
    switch (member.memid) {
    case 101:
        args.Result() = com::Variant::Bool(SaveSetup(args.Str(0), args.Str(1)));
        return com::S_OK;
    case 102:
        args.Result() = com::Variant::Bool(LoadSetup(args.Str(0), args.Str(1)));
        return com::S_OK;
    default:
        return CExpSetPage::InvokeMember(member, kind, args);
    }
}
