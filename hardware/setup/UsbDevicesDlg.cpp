// "Find USB Devices" dialog.
#include "hardware/setup/UsbDevicesDlg.h"

#include "platform/framework/dialogs/Controls.h"
#include "platform/win32/Registry.h"
#include "ui/RegistryHelpers.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdio>
#include <vector>

using namespace fw;

namespace {

// Lists serial ports by walking two levels of registry keys, device and then port, and adding one
// row for each port key that yields a name. CreateControls builds the widgets, OnInitDialog gives
// the list its columns, and OnCommand turns a click on the button into a call of OnFindUsbDevices.
// The list starts empty, and each search clears it and reads the registry again, so nothing
// carries over from one search to the next. A device or port that cannot be read is passed over
// and the walk goes on.
constexpr const char* kConverterKey = "Enum\\FTDIBUS";

// Closes a registry handle when it goes.
struct KeyHandle
{
    win32::HKEY key = nullptr;
    ~KeyHandle()
    {
        // A failed open leaves the handle null, so nothing is closed then. Inside the loops this
        // runs at the end of each pass, also when continue leaves it early.
        if (key)
            win32::RegCloseKey(key);
    }
};

// The longest name is counted without its terminating null, so callers add one when they size a
// buffer from it.
bool SubKeyInfo(win32::HKEY key, win32::DWORD& count, win32::DWORD& longest)
{
    return win32::RegQueryInfoKey(key, nullptr, nullptr, nullptr, &count, &longest, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr) == win32::ERROR_SUCCESS;
}

} // namespace

CUsbDevicesDlg::CUsbDevicesDlg(CWnd* parent) : CQVDialog(IDD, parent) {}

void CUsbDevicesDlg::CreateControls()
{
    QWidget* w = GetClientArea();
    w->setWindowTitle(QStringLiteral("Find USB Devices"));
    auto* layout = new QVBoxLayout(w);
    layout->addWidget(new QLabel(QStringLiteral("Current USB Devices Found:"), w));
    auto* list = new QTreeWidget(w);
    list->setRootIsDecorated(false);
    list->setMinimumSize(320, 160);
    layout->addWidget(AddControl(IDC_LIST, list));
    auto* row = new QHBoxLayout;
    row->addWidget(AddControl(IDC_FIND, new QPushButton(QStringLiteral("Find USB Devices"), w)));
    row->addStretch(1);
    layout->addLayout(row);
    AddOkCancelRow(layout);
}

BOOL CUsbDevicesDlg::OnInitDialog()
{
    CQVDialog::OnInitDialog();
    CListCtrl list = ListCtrl(IDC_LIST);
    auto* tree = Control<QTreeWidget>(IDC_LIST);
    if (!tree)
        return TRUE;
    // Wide enough for the heading in the list's own font, plus 18 pixels of margin.
    const int first = QFontMetrics(tree->font()).horizontalAdvance(QStringLiteral("Port Name")) + 18;
    list.InsertColumn(0, QStringLiteral("Port Name"), first);
    // The second column takes the width left over, but at least 60: a header 320 wide with a first
    // column of 80 gives 240, one 100 wide gives 60 instead of 20.
    list.InsertColumn(1, QStringLiteral("Device ID"), std::max(tree->header()->width() - first, 60));
    return TRUE;
}

void CUsbDevicesDlg::OnFindUsbDevices()
{
    CListCtrl list = ListCtrl(IDC_LIST);
    // Cleared before the registry is opened, so a search that fails early shows an empty list and
    // not the rows of the last one.
    list.DeleteAllItems();
    KeyHandle converters;
    if (win32::RegOpenKeyEx(win32::HKEY_LOCAL_MACHINE, kConverterKey, 0, win32::KEY_ALL_ACCESS, &converters.key) !=
        win32::ERROR_SUCCESS)
        return; // no converter was ever installed
    win32::DWORD devices = 0, longestDevice = 0;
    if (!SubKeyInfo(converters.key, devices, longestDevice))
        return;
    std::vector<char> deviceName(longestDevice + 1);
    int row = 0;
    for (win32::DWORD i = 0; i < devices; ++i) {
        // The call takes the buffer size in this variable and returns the name's length in it, so
        // it has to be set again for each key.
        win32::DWORD size = static_cast<win32::DWORD>(deviceName.size());
        const win32::LONG rc =
            win32::RegEnumKeyEx(converters.key, i, deviceName.data(), &size, nullptr, nullptr, nullptr, nullptr);
        if (rc != win32::ERROR_SUCCESS) {
            FormatRegistryError(QStringLiteral("FindUSBDevices"), rc);
            continue;
        }
        KeyHandle device;
        win32::DWORD ports = 0, longestPort = 0;
        // The subkeys are only counted once the open has succeeded; if the count fails, the opened
        // handle is still closed by its owner.
        if (win32::RegOpenKeyEx(converters.key, deviceName.data(), 0, win32::KEY_ALL_ACCESS, &device.key) !=
                win32::ERROR_SUCCESS ||
            !SubKeyInfo(device.key, ports, longestPort))
            continue;
        std::vector<char> portKey(longestPort + 1);
        for (win32::DWORD j = 0; j < ports; ++j) {
            win32::DWORD portSize = static_cast<win32::DWORD>(portKey.size());
            if (win32::RegEnumKeyEx(device.key, j, portKey.data(), &portSize, nullptr, nullptr, nullptr, nullptr) !=
                win32::ERROR_SUCCESS)
                continue;
            KeyHandle port;
            if (win32::RegOpenKeyEx(device.key, portKey.data(), 0, win32::KEY_ALL_ACCESS, &port.key) !=
                win32::ERROR_SUCCESS)
                continue;
            QString name;
            // A port key without a readable PortName gets no row.
            if (!ReadRegistryString(port.key, "PortName", name, true))
                continue;
            int number = 0;
            // "COM12" gives 12; a name of another form gives 0 and is still listed.
            if (std::sscanf(name.toLatin1().constData(), "COM%d", &number) != 1)
                number = 0;
            const int item = list.InsertItem(row, name);
            list.SetItemData(item, number);
            list.SetItemText(item, 1, QString::fromLatin1(portKey.data()));
            // Advances only for rows really inserted, so skipped keys leave no gaps in the row
            // numbers.
            ++row;
        }
    }
}

BOOL CUsbDevicesDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_FIND && HIWORD(wParam) == BN_CLICKED) {
        OnFindUsbDevices();
        return TRUE;
    }
    return CQVDialog::OnCommand(wParam, lParam);
}
