// CPellamApp, the one application object: single-instance check, automation
// server, document manager and templates, profile, experiment settings, main
// frame, hidden start under automation and the command line; shut-down in the
// reverse order. Every subsystem reaches it through GetPellamApp. UI thread.
#pragma once

#include "app/application/StartupHooks.h"
#include "platform/framework/docview/WinApp.h"
#include "ui/CommandIds.h"
#include "ui/MacroRecorder.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>

namespace win32 {
class SingleInstanceLock;
}
class CPellamDocMgr;
struct NewFileInfo;
class QPrinter;

class CPellamApp : public fw::CWinApp, public ui::MacroRecorder
{
    DECLARE_DYNAMIC(CPellamApp)
public:
    // Name of the cross-process lock that makes the program a single instance.
    static constexpr const char* kInstanceLockName = "PELLAM32AlreadyRunning";
    // How long a program started for automation waits for a quitting one to let go of the lock.
    static constexpr int kQuittingInstanceWaitMs = 10000;
    static constexpr fw::UINT ID_APP_ABOUT = cmd::About;
    static constexpr fw::UINT ID_FILE_SAVE_ALL = cmd::SaveAll;

    CPellamApp();
    ~CPellamApp() override;

    fw::BOOL InitInstance() override;
    int ExitInstance() override;
    fw::BOOL PreTranslateMessage(fw::MSG* msg) override;
    fw::BOOL IsIdleMessage(fw::MSG* msg) override;
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;

    // The command line and recent files: any document counts as opened.
    fw::CDocument* OpenDocumentFile(const QString& path) override;
    // For callers that want data documents: path, makeVisible, creation record.
    fw::CDocument* OpenDocumentFile(const QString& path, fw::BOOL makeVisible, const NewFileInfo* openInfo);
    // The data document opened or found (its in-use count kept); null for any other document.
    virtual fw::CDocument* OpenDocumentFileEx(const QString& path, fw::BOOL makeVisible,
                                              const NewFileInfo* openInfo, fw::BOOL flag);
    fw::BOOL OnOpenRecentFile(fw::UINT id) override;
    void OnFileOpen() override;

    // First step of start-up: TRUE for the first instance; a second one makes
    // the first visible and answers FALSE.
    fw::BOOL CheckSingleInstance();

    IExpSettingsObject* GetExpSettings() const { return m_expSettings.get(); }
    CPellamDocMgr* GetPellamDocMgr() const;
    fw::CDocTemplate* CallDocManager(const QString& fileTypeId) const;
    std::int16_t IsZenluxMode() const { return m_hardwareFamily; }
    void SetHardwareFamily(std::int16_t family) { m_hardwareFamily = family; }
    fw::BOOL IsInFileCommand() const { return m_inFileCommand; }
    bool StartedHidden() const { return m_startedHidden; }
    // Whether the window should come up hidden (automation or embedding start, no Visible asked).
    bool StartsHidden() const;
    const QString& GetStartDirectory() const { return m_startDirectory; }
    const QString& GetLastOpenedPath() const { return m_lastOpenedPath; }
    fw::UINT GetLastCommandId() const { return m_lastCommandId; }

    // The application's commands as recorded macro lines (object "Pellam").
    static const ui::MacroMap* GetMacroMap();
    // The display went away under the program (the X server ended): nothing can be shown
    // or asked any more. The run ends, every open data file is written out, the set-up
    // and the profile are saved, then the program ends at once with status 1; the windows'
    // own teardown would talk to a display that is gone. Never returns.
    [[noreturn]] static void ExitForLostDisplay();
    // The printer settings Print Setup edits and printing starts from.
    QPrinter& GetPrinter();
    void OnFilePrintSetup();

    // The arguments start-up reads instead of the process's (tests starting the
    // program in their own process).
    void SetCommandLine(const QStringList& arguments) { m_arguments = arguments; }

    // What the automation application object's Visible does.
    void SetVisibleFromAutomation(bool visible);
    bool IsMainWindowVisible() const;

    std::uint8_t m_fileDialogRecording = 1;
    std::int16_t m_controllerCount = 1;
    std::int16_t m_secondLineCards = 0;
    std::int16_t m_firstLineCards = 0;
    void* m_timingGeneratorLibrary = nullptr;

private:
    void RegisterTemplates();
    // The message rules of a hidden program: category 1 of the reporter and the boxes
    // that only tell are silenced; questions still ask.
    void EnterHiddenRules(bool hidden);
    fw::CDocument* OpenAndCount(const QString& path, fw::BOOL makeVisible, const NewFileInfo* openInfo,
                                fw::BOOL flag, fw::CDocument** any);

    fw::UINT m_lastCommandId = 0;
    bool m_moduleTerminated = false;
    fw::BOOL m_inFileCommand = FALSE;
    bool m_startedHidden = false;
    std::int16_t m_hardwareFamily = 0;
    QString m_startDirectory;
    std::unique_ptr<IExpSettingsObject> m_expSettings;
    bool m_serverRegistered = false;
    QString m_lastOpenedPath;
    std::unique_ptr<win32::SingleInstanceLock> m_instanceLock;
    std::unique_ptr<QPrinter> m_printer;
    std::optional<QStringList> m_arguments;
};

// The running application object (null before it is constructed).
CPellamApp* GetPellamApp();
