// Start-up directory helpers.
#include "ui/SaveCurrentDirectory.h"

#include "platform/framework/docview/WinApp.h"
#include "platform/win32/Paths.h"
#include "ui/AppStrings.h"

QString GetProgramDirectory()
{
    return QString::fromStdString(win32::ProgramFolder());
}

bool RecordStartupDirectory(const QString& directory)
{
    fw::CWinApp* app = fw::AfxGetApp();
    // Without an application object nothing is written, yet the answer is still true.
    if (app)
        app->WriteProfileString(app::LoadAppString(app::IDS_DIRECTORIES_SECTION),
                                app::LoadAppString(app::IDS_STARTUP_ENTRY), directory);
    return true;
}

bool RestoreStartupDirectory()
{
    fw::CWinApp* app = fw::AfxGetApp();
    // The fallback "." names the directory that is already current, so with nothing recorded the
    // call below changes nothing.
    const QString dir =
        app ? app->GetProfileString(app::LoadAppString(app::IDS_DIRECTORIES_SECTION),
                                    app::LoadAppString(app::IDS_STARTUP_ENTRY), QStringLiteral("."))
            : QStringLiteral(".");
    win32::SetCurrentFolder(dir.toStdString());
    return true;
}

CSaveCurrentDirectory::CSaveCurrentDirectory() : m_saved(win32::CurrentFolder()) {}

CSaveCurrentDirectory::~CSaveCurrentDirectory()
{
    // An empty path means there is no saved directory to go back to, so the current one stays.
    if (!m_saved.empty()) win32::SetCurrentFolder(m_saved);
}
