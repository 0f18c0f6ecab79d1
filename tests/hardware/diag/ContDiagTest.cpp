// The controller-diagnostics object: outputs and argument checks, the element counts
// it passes, the serial-controller library per object, and a script that writes and
// reads back a register and a serial byte.
#include "automation/setup/ContDiag.h"
#include "libs/ostrel/OstrelApi.h"
#include "libs/qvscc/QvsccApi.h"
#include "platform/com/SafeArray.h"
#include "platform/com/TypeInfo.h"
#include "tests/acquisition/dialogs/CameraDialogFixture.h"

#include <QFile>

namespace {

using namespace program_test;
using com::Variant;

// Fixture that drives the diagnostics object the way a script would: Call finds a method by name
// and invokes it, Bytes builds the arrays that go in, and Of copies their contents out for
// comparison. Results are then checked against the controller directly, so a test sees both what
// the object reported and what it did. NoController changes the selected controller for the whole
// program, which is why TearDown puts the selection back after every test.
class ContDiag : public camdlg_test::CameraDialogTest
{
protected:
    com::HRESULT Call(automation::CContDiag& d, const char* name, std::vector<Variant> args)
    {
        com::DISPID id = 0;
        const QString n = QString::fromLatin1(name);
        // An unknown name stops here, so a misspelled method shows up as a wrong HRESULT and is
        // not invoked with id 0.
        if (com::FAILED(d.GetIDsOfNames(std::span(&n, 1), std::span(&id, 1)))) return com::DISP_E_UNKNOWNNAME;
        Variant result;
        // The method's own result is dropped: the tests look at the HRESULT and at the arguments
        // passed with Variant::Ref.
        return d.Invoke(id, com::DISPATCH_METHOD, args, &result);
    }
    // lower moves only the index of the first element. The fill starts at the first byte of
    // storage whatever the lower bound is, so Bytes(1, 64) and Bytes(0, 64) hold the same data.
    static Variant Bytes(int32_t lower, uint32_t count, uint8_t fill = 0)
    {
        auto a = com::SafeArray::CreateVector(com::VT_UI1, lower, count);
        std::fill_n(static_cast<uint8_t*>(a->Data()), count, fill);
        return Variant(std::move(a));
    }
    // v must hold an array of bytes, as neither the array nor its element type is checked here.
    // The result is a copy, so it stays comparable after later calls write to the array.
    static std::vector<uint8_t> Of(const Variant& v)
    {
        const auto* p = static_cast<const uint8_t*>(v.ArrayVal()->Data());
        return {p, p + v.ArrayVal()->ElementCount()};
    }
    void NoController()
    {
        SetInterfaceCardCount(2);
        // A failed ASSERT leaves only this helper; the calling test would carry on with the first
        // controller still selected.
        ASSERT_TRUE(SetCurrentController(2));
    }
    void TearDown() override
    {
        // Card 1 is selected before the count drops to one, so the selection never points at a
        // card that is no longer counted.
        SetCurrentController(1);
        SetInterfaceCardCount(1);
        CameraDialogTest::TearDown();
    }
};

TEST_F(ContDiag, WithoutAControllerTheOutputsSaySo)
{
    NoController();
    com::ComPtr<automation::CContDiag> d(new automation::CContDiag);
    // data starts at 7, so the 0 expected below can only come from the call writing its output.
    Variant data(7), status, error, value, array = Bytes(0, 4, 9);
    EXPECT_EQ(Call(*d, "ReadController", {Variant(0x10), Variant::Ref(&data), Variant::Ref(&status)}), com::S_OK);
    EXPECT_EQ(data.I4Val(), 0);
    EXPECT_EQ(status.BoolVal(), com::VARIANT_TRUE);
    EXPECT_EQ(Call(*d, "WriteController", {Variant(0x10), Variant(1), Variant::Ref(&status)}), com::S_OK);
    EXPECT_EQ(status.BoolVal(), com::VARIANT_FALSE);
    // A missing controller is not a failed call: the HRESULT stays S_OK and the error output
    // carries the code.
    EXPECT_EQ(Call(*d, "ReadSCC", {Variant(0x300), Variant(0x301), Variant::Ref(&value), Variant::Ref(&error)}), com::S_OK);
    EXPECT_EQ(error.I4Val(), automation::CContDiag::kNoController);
    EXPECT_EQ(Call(*d, "CommunicateSCC",
                   {Variant(1), Variant(0), Variant(0), Variant(0), Variant(2), Variant::Ref(&array), Variant::Ref(&error)}),
              com::S_OK);
    EXPECT_EQ(error.I4Val(), automation::CContDiag::kNoController);
}

TEST_F(ContDiag, ArraysMustBeOneDimensionalBytesAndOutputsReferences)
{
    com::ComPtr<automation::CContDiag> d(new automation::CContDiag);
    Variant status, text(QStringLiteral("abc"));
    const com::SafeArrayBound bounds[] = {{4, 0}, {4, 0}};
    Variant square(com::SafeArray::Create(com::VT_UI1, bounds));
    Variant shorts(com::SafeArray::CreateVector(com::VT_I2, 0, 4));
    Variant bytes = Bytes(0, 4);
    // Each row spoils one argument and keeps the others valid. A wrong array gives E_INVALIDARG,
    // while an output passed by value gives DISP_E_TYPEMISMATCH.
    const struct {
        const char* what;
        std::vector<Variant> args;
        com::HRESULT hr;
    } cases[] = {
        {"a text", {Variant(1), Variant(0), Variant::Ref(&text), Variant::Ref(&status)}, com::E_INVALIDARG},
        {"two dimensions", {Variant(1), Variant(0), Variant::Ref(&square), Variant::Ref(&status)}, com::E_INVALIDARG},
        {"16-bit elements", {Variant(1), Variant(0), Variant::Ref(&shorts), Variant::Ref(&status)}, com::E_INVALIDARG},
        {"status by value", {Variant(1), Variant(0), Variant::Ref(&bytes), Variant(0)}, com::DISP_E_TYPEMISMATCH},
    };
    for (const auto& c : cases) EXPECT_EQ(Call(*d, "ReadNVRAM", c.args), c.hr) << c.what;
    // The first array is good and the second is a text, so the refusal comes when the first may
    // already be locked.
    EXPECT_EQ(Call(*d, "WriteScanPatternKX440", {Variant::Ref(&bytes), Variant::Ref(&text), Variant::Ref(&status)}),
              com::E_INVALIDARG);
    EXPECT_EQ(bytes.ArrayVal()->LockCount(), 0u) << "a refused second array releases the first";
}

TEST_F(ContDiag, ArraysPassTheirElementCounts)
{
    com::ComPtr<automation::CContDiag> d(new automation::CContDiag);
    Variant status;
    // NVRAM: the count of an array indexed 1 to 64.
    Variant nvram = Bytes(1, 64, 0xEE);
    ASSERT_EQ(Call(*d, "ReadNVRAM", {Variant(1), Variant(0), Variant::Ref(&nvram), Variant::Ref(&status)}), com::S_OK);
    EXPECT_EQ(status.BoolVal(), com::VARIANT_TRUE);
    std::vector<uint8_t> direct(64);
    // The same 64 bytes read without the object. A count one short would leave the 0xEE fill in
    // the last element of nvram.
    controller->ReadNvram(controller, 1, 0, direct.data(), 64);
    EXPECT_EQ(Of(nvram), direct);

    // Patterns: the index of the last byte.
    Variant pattern = Bytes(1, 64, 0x5A);
    ASSERT_EQ(Call(*d, "WriteScanPattern", {Variant::Ref(&pattern), Variant(0x100), Variant::Ref(&status)}), com::S_OK);
    // One byte longer than the pattern and filled with 0x11: the 65th byte keeping that value
    // shows that 64 bytes were stored and no more.
    Variant back = Bytes(0, 65, 0x11);
    ASSERT_EQ(Call(*d, "ReadScanPattern", {Variant::Ref(&back), Variant(0x100), Variant::Ref(&status)}), com::S_OK);
    std::vector<uint8_t> expected(64, 0x5A);
    expected.push_back(0x11);
    EXPECT_EQ(Of(back), expected);

    // A one-byte X array of the two-axis pattern is not read past its end.
    Variant x = Bytes(0, 1, 7), y = Bytes(0, 3, 2);
    ASSERT_EQ(Call(*d, "WriteScanPatternKX440", {Variant::Ref(&x), Variant::Ref(&y), Variant::Ref(&status)}), com::S_OK);
    std::vector<uint8_t> xBank(2, 0);
    int32_t read = 777;
    // The third argument is the index of the last byte, so 1 asks for two bytes. Only the first
    // comes back as 7; the second keeps its initial 0.
    controller->DownloadPattern(controller, xBank.data(), 1, &read, -2);
    EXPECT_EQ(xBank, (std::vector<uint8_t>{7, 0}));
}

TEST_F(ContDiag, EachObjectKeepsItsOwnSerialControllerLibrary)
{
    controller->SetParam(controller, OSTREL_PARAM_SCC_ARG1, 0);
    com::ComPtr<automation::CContDiag> a(new automation::CContDiag);
    Variant error, data = Bytes(0, 3, 4);
    // Only the object, the operation and the array vary between calls. All calls share error, so
    // it has to be checked before the next one overwrites it.
    const auto communicate = [&](automation::CContDiag& d, int32_t op, Variant& bytes) {
        return Call(d, "CommunicateSCC", {Variant(QVSCC_PROTOCOL_BYTE), Variant(0x300), Variant(0x301), Variant(0x20),
                                          Variant(op), Variant::Ref(&bytes), Variant::Ref(&error)});
    };
    ASSERT_EQ(communicate(*a, QVSCC_OP_READ, data), com::S_OK);
    EXPECT_EQ(error.I4Val(), 0);
    EXPECT_FALSE(a->HasLoadedLibrary()) << "parameter 202 at 0 loads nothing";
    EXPECT_EQ(Of(data), (std::vector<uint8_t>{4, 4, 4}));

    // The same object loads the library on its next call, so the parameter is not fixed when the
    // object is created or first used.
    controller->SetParam(controller, OSTREL_PARAM_SCC_ARG1, 1);
    Variant written = Bytes(0, 3, 0x42);
    ASSERT_EQ(communicate(*a, QVSCC_OP_WRITE, written), com::S_OK);
    EXPECT_EQ(error.I4Val(), 0);
    EXPECT_TRUE(a->HasLoadedLibrary());
    // The second object reads the 0x42 bytes that the first one wrote, so both reach the same
    // serial data although each has its own library.
    com::ComPtr<automation::CContDiag> b(new automation::CContDiag);
    ASSERT_EQ(communicate(*b, QVSCC_OP_READ, data), com::S_OK);
    EXPECT_EQ(Of(data), (std::vector<uint8_t>{0x42, 0x42, 0x42}));
    Variant again = Bytes(0, 3);
    ASSERT_EQ(communicate(*a, QVSCC_OP_READ, again), com::S_OK);
    EXPECT_EQ(Of(again), Of(data)) << "the first object still sends once a second exists";
    // 9 is not a valid operation. The call itself still succeeds and the library's code arrives in
    // error.
    ASSERT_EQ(communicate(*a, 9, again), com::S_OK);
    EXPECT_EQ(error.I4Val(), QVSCC_ERR_OPCODE);
}

TEST_F(ContDiag, AScriptWritesAndReadsBackARegisterAndASerialByte)
{
    const QString path = folder.filePath(QStringLiteral("diag.vbs"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Register &H40 returns 1234, so &H41 receives 1235. The serial byte 65 comes back in v, and
    // &H42 receives 65 * 1000 + e, which is 65000 only if the read also reported error 0.
    file.write("Dim D: Set D = CreateObject(\"Pellam32.ContDiag\")\r\n"
               "Dim s, v, e\r\n"
               "D.WriteController &H40, 1234, s\r\n"
               "D.ReadController &H40, v, s\r\n"
               "D.WriteController &H41, v + 1, s\r\n"
               "D.WriteSCC &H300, &H301, 65, e\r\n"
               "D.ReadSCC &H300, &H301, v, e\r\n"
               "D.WriteController &H42, v * 1000 + e, s\r\n");
    // Closing flushes the text to disk before the macro runner opens the file.
    file.close();
    EXPECT_TRUE(MainFrame->RunMacroFile(path));
    Pump(20);
    EXPECT_EQ(controller->ReadRegister(controller, 0x41), 1235);
    EXPECT_EQ(controller->ReadRegister(controller, 0x42), 65000);
}

} // namespace
