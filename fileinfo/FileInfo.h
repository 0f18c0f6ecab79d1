// The modeless "File Information" sheet: what the header of the active data window's
// document says, on eight pages (Spectrograph and Pulser only for files that used
// them), following the active window, with export of the pages into a print window
// named after the file. User-interface thread only.
#pragma once

#include "platform/com/Dispatch.h"
#include "ui/CommandIds.h"
#include "ui/QVPropSheet.h"

#include <QString>
#include <array>
#include <memory>

class CPellamDoc;

namespace app {

class CFInfoPage;

class CFileInfo : public ui::CQVPropSheet {
    DECLARE_DYNAMIC(CFileInfo)
public:
    static constexpr fw::UINT kCommand = cmd::FileInformation;
    static constexpr fw::UINT IDC_SEND_ALL = 3;
    // Placement and last page are kept under this name.
    static constexpr const char* kPlacementName = "File Information";

    enum Entry { General, Hardware, Experiment, Rois, Calibration, Processes, Spectrograph, Pulser, EntryCount };

    // Creates the sheet window at once (modeless); *owner is cleared when it goes.
    CFileInfo(fw::CWnd** owner, const QString& caption, fw::CWnd* parent, fw::UINT firstPage = 0);
    ~CFileInfo() override;

    // The main frame's command: a new sheet unless one exists.
    static void Open(fw::CWnd** owner, fw::CWnd* parent);

    CPellamDoc* CurrentDocument() const { return m_document; }
    double HeaderVersion() const { return m_headerVersion; }
    const QString& FileName() const { return m_fileName; }
    const QString& PrintWindowTitle() const { return m_printTitle; }
    CFInfoPage* Page(Entry entry) const { return m_pages[entry].page.get(); }
    bool IsInSheet(Entry entry) const { return m_pages[entry].inSheet; }

    // Re-reads the active data window's document; force re-reads the same one.
    void UpdateFromActiveDocument(bool force);
    // Adds or removes the Spectrograph and Pulser pages as the document says.
    void UpdatePageSet();
    // Finds the print window titled after the file, else opens one with the heading.
    bool OpenPrintWindow();
    // The rich-edit window of the print window last opened; null when it went.
    fw::CWnd* PrintTarget();
    // Clears the page's refresh mark; true when it was set.
    bool TakeRefresh(const CFInfoPage* page);
    void OnSendAllData();

    // The print-window title of a file: its folder and base name with ".PRN".
    static QString PrintTitleFor(const QString& fileName);

protected:
    fw::BOOL OnInitDialog() override;
    void PostNcDestroy() override;

private:
    struct PageEntry {
        bool inSheet = false;
        bool refresh = true;
        std::unique_ptr<CFInfoPage> page;
    };
    void InitPages();
    void OnCloseButton();
    void PlaceSendAllButton();

    fw::CWnd** m_owner;
    QString m_caption;
    std::array<PageEntry, EntryCount> m_pages;
    CPellamDoc* m_document = nullptr;
    double m_headerVersion = 0.0;
    QString m_fileName;
    QString m_printTitle;
    com::ComPtr<com::Dispatch> m_printWindow;
};

} // namespace app
