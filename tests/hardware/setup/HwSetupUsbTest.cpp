// The "Find USB Devices" dialog over the registry the converter driver writes.
#include "hardware/setup/UsbDevicesDlg.h"
#include "platform/framework/dialogs/Controls.h"
#include "tests/hardware/setup/HwSetupFixture.h"

namespace {

// Fixture that puts converter entries into the registry by hand and reads back what the dialog
// makes of them. Port writes the keys, Rows runs the dialog and returns its list as text, and
// RemoveConverters deletes the tree, so a test starts from a known registry.
class UsbDevices : public HwSetupSheet
{
protected:
    void TearDown() override
    {
        // The keys outlive the test's objects, so they are deleted here or the next test would
        // list them.
        RemoveConverters();
        HwSetupSheet::TearDown();
    }
    // Deletes depth first, because RegDeleteKey refuses a key that still has subkeys. An absent
    // key ends the call quietly.
    static void RemoveTree(win32::HKEY parent, const std::string& name)
    {
        win32::RegKey key;
        if (key.Open(parent, name) != win32::ERROR_SUCCESS)
            return;
        for (const std::string& sub : key.SubKeyNames())
            RemoveTree(key.Get(), sub);
        // The handle is closed first, since a key deleted while open lingers until its last handle
        // goes.
        key.Close();
        win32::RegDeleteKey(parent, name.c_str());
    }
    static void RemoveConverters() { RemoveTree(win32::HKEY_LOCAL_MACHINE, "Enum\\FTDIBUS"); }
    // A null name leaves the port's key without a PortName value.
    static void Port(const std::string& device, const std::string& port, const char* name)
    {
        win32::RegKey key;
        ASSERT_EQ(key.Create(win32::HKEY_LOCAL_MACHINE, "Enum\\FTDIBUS\\" + device + "\\" + port), win32::ERROR_SUCCESS);
        if (name)
            ASSERT_EQ(key.SetString("PortName", name), win32::ERROR_SUCCESS);
    }
    // Rows as "port name|device id|item data", after pressing "Find USB Devices" presses times.
    static std::vector<std::string> Rows(int presses)
    {
        std::vector<std::string> rows;
        CUsbDevicesDlg dialog(MainFrame);
        // Queued before DoModal, which blocks; the lambda then runs inside the dialog's loop and
        // ends it with OK.
        QTimer::singleShot(0, [&] {
            fw::CListCtrl list = dialog.ListCtrl(CUsbDevicesDlg::IDC_LIST);
            EXPECT_EQ(list.GetItemCount(), 0) << "empty until asked";
            for (int i = 0; i < presses; ++i)
                dialog.SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(CUsbDevicesDlg::IDC_FIND, fw::BN_CLICKED), 0);
            for (int i = 0; i < list.GetItemCount(); ++i)
                rows.push_back(list.GetItemText(i, 0).toStdString() + "|" + list.GetItemText(i, 1).toStdString() + "|" +
                               std::to_string(list.GetItemData(i)));
            dialog.SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDOK, fw::BN_CLICKED), 0);
        });
        dialog.DoModal();
        return rows;
    }
};

TEST_F(UsbDevices, EachRegisteredPortIsOneRowHoweverOftenTheListIsAskedFor)
{
    RemoveConverters();
    EXPECT_TRUE(Rows(1).empty()) << "no converter ever installed";

    Port("VID_0403+PID_6001+A1B2", "0000", "COM3");
    Port("VID_0403+PID_6010+C3D4", "0000", "COM7");
    Port("VID_0403+PID_6010+C3D4", "0001", "COM12");
    Port("VID_0403+PID_6001+E5F6", "0000", nullptr); // no port name: not a port
    Port("VID_0403+PID_6001+F7A8", "0000", "USBSER");
    // Devices come in the registry's name order.
    const std::vector<std::string> expected = {"COM3|0000|3", "USBSER|0000|0", "COM7|0000|7", "COM12|0001|12"};
    // "6001" sorts before "6010", so USBSER precedes COM7. The last field is the number in the
    // name: COM12 gives 12, USBSER 0.
    EXPECT_EQ(Rows(1), expected);
    // A second press fills the list anew instead of adding to it.
    EXPECT_EQ(Rows(2), expected);
}

} // namespace
