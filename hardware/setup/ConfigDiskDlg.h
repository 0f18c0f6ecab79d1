// "Optional Configuration Disk": asks, when a new controller is set up, whether a
// configuration disk came with the system and where it is. The drive list holds the
// mounted volumes under /media, /run/media/<user> and /mnt by mount point; "Browse..."
// finds the disk's file anywhere else. The dialog always ends through "Continue"
// (the cancel id), which reports the choice and the disk's folder ("/"-terminated).
// User-interface thread.
#pragma once

#include "platform/framework/dialogs/Dialog.h"

#include <QString>
#include <QStringList>

namespace fw {
class CFileDialog;
}

class CConfigDiskDlg : public fw::CDialog {
public:
    static constexpr fw::UINT IDD = 3003;
    static constexpr fw::UINT IDC_YES = 5587;
    static constexpr fw::UINT IDC_NO = 1310;
    static constexpr fw::UINT IDC_PROMPT = 5588;
    static constexpr fw::UINT IDC_DRIVES = 5590;
    static constexpr fw::UINT IDC_BROWSE = 5591;
    static constexpr fw::UINT IDC_CONTINUE = fw::IDCANCEL;

    // answer and path are the caller's and outlive the dialog; either may be null.
    CConfigDiskDlg(bool* answer, QString* path, fw::CWnd* parent);
    ~CConfigDiskDlg() override;

    fw::BOOL OnInitDialog() override;
    void OnYes();
    void OnNo();
    void OnDriveChange();
    void OnBrowse();
    // "Continue" and Escape: the choice goes to the caller and the dialog ends.
    void OnCancel() override;
    // Return continues too: there is no other way out.
    void OnOK() override;

    bool UsesDisk() const { return m_useDisk; }

    // The dialog asking now (it is modal, so at most one), and its browse dialog while
    // that is open: for tests, which answer them as a user does.
    static CConfigDiskDlg* Running();
    static fw::CFileDialog* RunningBrowse();

    // Mount points of the volumes a disk can be in, in mount-table order.
    static QStringList Volumes();
    // Tests: another mount table and another file-system root ("" and "" restore /proc/self/mounts and "/").
    static void SetVolumeSource(const QString& mountTable, const QString& root);

protected:
    void CreateControls() override;
    fw::BOOL OnCommand(fw::WPARAM wParam, fw::LPARAM lParam) override;

private:
    void ShowDriveChoice(bool show);
    void SetPath(const QString& folder);

    bool* m_answer = nullptr;
    QString* m_path = nullptr;
    bool m_useDisk = false;
};
