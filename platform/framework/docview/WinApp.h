// The application object base: start-up and exit hooks, the message loop with idle
// processing, the profile, the document manager and recent files, and the standard
// File commands. One instance per program; lives on the user-interface thread.
#pragma once

#include "platform/framework/docview/AppProfile.h"
#include "platform/framework/base/CmdTarget.h"
#include "platform/framework/docview/CommandLineInfo.h"

#include <QString>
#include <memory>

namespace fw {

class CWnd;
class CDocManager;
class CDocTemplate;
class CDocument;
class CRecentFileList;

class CWinApp : public CCmdTarget {
    DECLARE_DYNAMIC(CWinApp)
public:
    explicit CWinApp(const QString& appName = QString());
    ~CWinApp() override;

    // The application of this process (null before one is constructed).
    static CWinApp* Get();

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // InitInstance, the message loop until quit, ExitInstance; answers the exit code.
    virtual int Run();
    // Idle work after the queue ran empty; count grows by one per call and restarts
    // after any message that IsIdleMessage accepts. TRUE asks for more idle time.
    virtual BOOL OnIdle(long count);
    virtual BOOL IsIdleMessage(MSG* msg);
    virtual BOOL PreTranslateMessage(MSG* msg);

    // Processes every pending event; FALSE (with the quit request kept) when a
    // quit was asked for.
    BOOL PumpWaitingMessages();
    // One pass of idle processing until OnIdle answers FALSE.
    void RunIdle();
    // Asks the message loop to end with the code.
    static void PostQuitMessage(int exitCode);
    BOOL IsQuitPending() const { return m_quitPending; }

    // --- command line ---
    void ParseCommandLine(CCommandLineInfo& info);
    void ParseCommandLine(CCommandLineInfo& info, const QStringList& arguments);
    // Opens, prints or creates as the command line asks; FALSE when that failed.
    virtual BOOL ProcessShellCommand(CCommandLineInfo& info);

    // --- profile ---
    void SetRegistryKey(const QString& company);
    const QString& GetRegistryKey() const { return m_strRegistryKey; }
    void SetProfileStore(std::unique_ptr<ProfileStore> store);
    ProfileStore& Profile();
    QString GetProfileString(const QString& section, const QString& entry, const QString& def = QString());
    int GetProfileInt(const QString& section, const QString& entry, int def);
    BOOL WriteProfileString(const QString& section, const QString& entry, const QString& value);
    BOOL WriteProfileInt(const QString& section, const QString& entry, int value);
    // The recent-file list of maxMRU entries ("Recent File List", "File%d").
    void LoadStdProfileSettings(int maxMRU = 4);
    void SaveStdProfileSettings();

    // --- documents ---
    void AddDocTemplate(CDocTemplate* docTemplate);
    CDocManager* GetDocManager() const { return m_pDocManager.get(); }
    void SetDocManager(std::unique_ptr<CDocManager> manager);
    virtual CDocument* OpenDocumentFile(const QString& path);
    virtual void AddToRecentFileList(const QString& path);
    CRecentFileList* GetRecentFileList() const { return m_pRecentFileList.get(); }
    BOOL SaveAllModified();
    void CloseAllDocuments(BOOL endSession);
    virtual void OnFileNew();
    virtual void OnFileOpen();
    virtual BOOL OnOpenRecentFile(UINT id);

    const QString& AppName() const { return m_pszAppName; }
    CWnd* m_pMainWnd = nullptr;
    int m_nCmdShow = 1; // SW_SHOWNORMAL
    CCommandLineInfo m_cmdInfo;

protected:
    QString m_pszAppName;
    QString m_strRegistryKey;
    std::unique_ptr<CDocManager> m_pDocManager;
    std::unique_ptr<CRecentFileList> m_pRecentFileList;
    std::unique_ptr<ProfileStore> m_profile;
    int m_exitCode = 0;
    bool m_quitPending = false;
    friend class IdleDriver;
};

CWinApp* AfxGetApp();
// The store given, or else the running application's profile (null without one).
ProfileStore* StoreOrAppProfile(ProfileStore* store);
CWnd* AfxGetMainWnd();

} // namespace fw
