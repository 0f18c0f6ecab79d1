// The About box of the Help menu and the standard toolbar: version, free memory and the
// free space of the current folder's file system. Modal, UI thread.
#pragma once

#include "platform/framework/dialogs/Dialog.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace app {

// What the box asks of the system; tests replace it.
struct AboutSystemQueries
{
    // Available physical memory in bytes.
    std::function<std::optional<std::uint64_t>()> availableMemory;
    // Free bytes of the current folder's file system and its mount point.
    std::function<std::optional<std::pair<std::uint64_t, QString>>()> freeDisk;
};

AboutSystemQueries DefaultAboutSystemQueries();
void SetAboutSystemQueries(AboutSystemQueries queries); // empty functions restore the defaults

QString FormatMemoryLine(std::uint64_t bytes);
QString FormatDiskLine(std::optional<std::pair<std::uint64_t, QString>> free);

class CAboutDlg : public fw::CDialog
{
public:
    static constexpr fw::UINT IDD = 854;
    static constexpr fw::UINT IDC_VERSION = 816;
    static constexpr fw::UINT IDC_MEMORY = 648;
    static constexpr fw::UINT IDC_DISK = 406;

    explicit CAboutDlg(fw::CWnd* parent = nullptr);
    fw::BOOL OnInitDialog() override;

protected:
    void CreateControls() override;
};

} // namespace app
