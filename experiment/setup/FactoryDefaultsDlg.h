// The factory-defaults dialogs: "Load Factory Defaults" (From INI File, recorded as
// the application's LoadFactoryDefaults), "Save Factory Defaults" with its modal
// "Comments" and "Copy VIZOZER.INI To:" dialogs. The descriptions live under the
// registry subkey "Factory INI Settings". Modeless, one of each at a time.
// User-interface thread.
#pragma once

#include "ui/CommandIds.h"
#include "ui/QVDialog.h"

#include <QString>

class CLoadFactoryDefaultsDlg : public ui::CQVDialog {
public:
    static constexpr fw::UINT IDD = 906;
    static constexpr fw::UINT kCommand = cmd::FactoryDefaultsFromFile;
    enum : fw::UINT {
        IDC_BROWSE = 2211, IDC_LOAD = 2219, IDC_NAME = 2216, IDC_FOLDER = 2217, IDC_CUSTOMER = 2214,
        IDC_INVOICE = 2218, IDC_DATE = 2213, IDC_CONTROLLER_SN = 2212, IDC_DETECTOR_SN = 2215,
        IDC_PULSER = 2220, IDC_VIEW_DEFAULTS = 2222, IDC_VIEW_COMMENTS = 2221,
    };

    explicit CLoadFactoryDefaultsDlg(fw::CWnd* parent);
    ~CLoadFactoryDefaultsDlg() override;
    static void Open(fw::CWnd* parent);
    static CLoadFactoryDefaultsDlg* ProgramDialog();

    // What "..." does with the file the user chose.
    void TakeFile(const QString& path);
    QString FullPath() const { return m_fullPath; }

    fw::BOOL OnInitDialog() override;
    void OnOK() override;
    const ui::MacroMap* GetMacroMap() const override { return &kMacroMap; }
    static const ui::MacroMap kMacroMap;

protected:
    void CreateControls() override;
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;
    void OnDestroy() override;

private:
    void OnBrowse();
    void OnLoad();
    void ShowDescription();

    QString m_fullPath;
    bool m_ownsCommand = false;
};

class CFactoryCommentsDlg : public fw::CDialog {
public:
    static constexpr fw::UINT IDD = 861;
    explicit CFactoryCommentsDlg(fw::CWnd* parent, QString* comments);
    fw::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

protected:
    void CreateControls() override;

private:
    QString* m_comments;
};

class CFactoryCopyDlg : public fw::CDialog {
public:
    static constexpr fw::UINT IDD = 859;
    enum : fw::UINT { IDC_NAME1 = 2200, IDC_NAME2 = 2201, IDC_FOLDER1 = 2202, IDC_FOLDER2 = 2203,
                      IDC_BROWSE1 = 2204, IDC_BROWSE2 = 2205 };
    explicit CFactoryCopyDlg(fw::CWnd* parent);
    fw::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    // What each "..." does with the chosen file (index 0 or 1).
    void TakeDestination(int index, const QString& path);
    QString Destination(int index) const { return m_paths[index & 1]; }

protected:
    void CreateControls() override;
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;

private:
    QString m_paths[2];
};

class CSaveFactoryDefaultsDlg : public ui::CQVDialog {
public:
    static constexpr fw::UINT IDD = 914;
    static constexpr fw::UINT kCommand = cmd::SaveFactoryDefaults;
    enum : fw::UINT {
        IDC_CONTROLLER_SN = 2225, IDC_DATE = 2227, IDC_CUSTOMER = 2228, IDC_DETECTOR_SN = 2229,
        IDC_INVOICE = 2233, IDC_PULSER = 2235, IDC_PC = 2239, IDC_NUBUS = 2238, IDC_GPIB = 2237, IDC_SUN = 2240,
        IDC_FOLDER = 2232, IDC_NAME = 2231, IDC_BROWSE = 2224, IDC_SAVE = 2236, IDC_CLEAR = 2223,
        IDC_COPY = 2226, IDC_COMMENTS = 2230, IDC_PRINT = 2234,
    };

    explicit CSaveFactoryDefaultsDlg(fw::CWnd* parent);
    ~CSaveFactoryDefaultsDlg() override;
    static void Open(fw::CWnd* parent);
    static CSaveFactoryDefaultsDlg* ProgramDialog();

    // What "..." does with the file the user chose.
    void TakeFile(const QString& path);
    QString FullPath() const { return m_fullPath; }
    QString* Comments() { return m_comments; }
    // Copies the written file to each non-empty destination; false when one failed (reported).
    bool CopyTo(const QString& first, const QString& second);

    fw::BOOL OnInitDialog() override;
    void OnOK() override;

protected:
    void CreateControls() override;
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;

private:
    void OnBrowse();
    void OnSave();
    void OnCopy();

    QString m_fullPath;
    QString m_comments[5];
    int m_targetSystem = 0;
};
