// The application's side of the Display Layout sheet: what the sheet needs of the data
// windows and the main frame (installed at start-up), the Display > Layout command,
// and the sheet the file-open panel shows for a file about to be opened.
// User-interface thread only.
#pragma once

#include "platform/framework/base/Wnd.h"

#include <QString>
#include <memory>

class CDispInfo;

namespace fw {
class CWnd;
}

namespace appsvc {

void InstallDisplayLayoutHost();
void RemoveDisplayLayoutHost();

// Display > Layout...: the modal sheet for the active data window or the defaults,
// then applied.
void RunDisplayLayout(fw::CWnd* mainFrame);

// The sheet in defaults mode seeded from state (null: the defaults themselves), titled
// with the file name; the result goes back into state. Answers the resulting picture
// type, or 0 when the sheet could not run.
int RunFileDisplayLayout(fw::CWnd* mainFrame, CDispInfo* state, const QString& fileName);

// Display settings for a file about to be opened: from its document, opened without a
// window and closed again; a file already open keeps its document open. Null when the
// file does not open.
std::unique_ptr<CDispInfo> MakeFileDisplaySettings(const QString& path);

// The open panel that asks for the layout of the file it names; it takes the picture
// type the sheet chose.
class IFileLayoutPanel
{
public:
    virtual QString NamedFile() const = 0;
    virtual void SetChosenPictureType(int type) = 0;

protected:
    ~IFileLayoutPanel() = default;
};

// WM_FILEDLG_LAYOUT: the open panel (wParam, an IFileLayoutPanel) asks for the layout of
// its file, whose settings (lParam, may be 0) take the result; the panel's radio takes
// its picture type.
fw::LRESULT OnFileDialogLayout(fw::CWnd* mainFrame, fw::WPARAM wParam, fw::LPARAM lParam);

// Where the open panel's settings wait between the prompt and the opening of the files.
std::unique_ptr<CDispInfo>& PendingOpenDisplaySettings();

} // namespace appsvc
