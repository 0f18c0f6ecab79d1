// CDocFileDialog, the file dialog of the document manager: the "Open Display
// As" panel of the open dialog (picture type and auto-select of the display
// defaults, the display-layout button), the "Specify Range to Save" panel of a
// save dialog with a range record, and the extension that follows the chosen
// file type in a save dialog; while a macro is recorded, the chosen type and
// file become lines of the macro. Lives for one prompt. User-interface thread.
#pragma once

#include "app/mainframe/DisplayLayoutHost.h"
#include "platform/framework/dialogs/FileDialog.h"
#include "ui/MacroRecorder.h"

#include <array>
#include <memory>
#include <cstdint>

class CDispInfo;

// The save range: pixel, track and frame maxima, three words left alone, then
// pixel, track and frame starts. Words 0-2 hold the document's sizes on entry.
using SaveRangeRecord = std::array<int32_t, 9>;

class CDocFileDialog : public fw::CFileDialog, public ui::MacroRecorder, public appsvc::IFileLayoutPanel
{
public:
    // Control ids of the two panels.
    enum : fw::UINT
    {
        IDC_AUTO_SELECT = 325,
        IDC_IMAGE = 408,
        IDC_GRAPH = 1955,
        IDC_GRAPH3D = 410,
        IDC_DISPLAY_LAYOUT = 264,
        IDC_SPECIFY_RANGE = 301,
        IDC_RANGE_GROUP = 2577,
        IDC_FRAME_FROM = 434,
        IDC_FRAME_TO = 428,
        IDC_TRACK_FROM = 444,
        IDC_TRACK_TO = 439,
        IDC_PIXEL_FROM = 446,
        IDC_PIXEL_TO = 442,
    };

    // defaults: the display defaults the open panel reads and writes (may be null).
    CDocFileDialog(bool openDialog, const QString& fileName, fw::DWORD flags, CDispInfo* defaults,
                   SaveRangeRecord* range);
    ~CDocFileDialog() override;

    // The id under which the common dialog's OK is recorded.
    static constexpr std::uint32_t kRecordedOkId = 3490;

    // The picture type of the open panel's radio buttons (5 image, 1 graph, 4 3-D).
    int ChosenPictureType() const;
    // Checks the radio button of a picture type (the layout sheet's result).
    void SetChosenPictureType(int type) override;
    // The display settings the Display Layout button made for the chosen file, handed
    // over (null when none was made).
    std::unique_ptr<CDispInfo> TakeDisplaySettings();
    // The file the panel's name box names, with the folder shown; empty for none.
    QString NamedFile() const override;
    // After OK: the chosen file type and file as macro lines, while a macro is
    // recorded and the application records file dialogs.
    void RecordChoice();
    static const ui::MacroMap* GetMacroMap();

protected:
    void CreateControls() override;
    void OnInitDone() override;
    void OnTypeChange() override;
    fw::BOOL OnFileNameOK() override;
    // A save ends with the chosen type's extension, so the type decides both the
    // format and the name.
    QStringList FinalNames(const QStringList& chosen) const override;

private:
    void ApplyDefaultsToPanel();
    void WritePanelToDefaults();
    void EnableRadios();
    void EnableRange();
    void DisplayLayout();

    CDispInfo* m_defaults;
    SaveRangeRecord* m_range;
    std::unique_ptr<CDispInfo> m_displaySettings;
};
