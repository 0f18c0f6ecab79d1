// "Pellam32.ProcMath" from VBScript as a recorded macro writes it: ProcInput objects set
// member by member (names in any case), the result handed back as a DocFile, the code in
// the out-parameter, the library parameters not offered.
#include "tests/automation/RunScript.h"
#include "tests/automation/procmath/MathTestShell.h"

#include "automation/application/ObjectClasses.h"
#include "automation/processing/ProcMath.h"
#include "automation/processing/ProcObjects.h"
#include "documents/DataType.h"
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using lumetra::test::MathTestShell;

namespace {

// The script's objects are created in this process, and the shell's services stand in for the
// program. That is why a test can count the created documents directly after the script ends.
class ProcMathScript : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(shell.Install());
        automation::RegisterDocumentObjectClasses();
        ASSERT_TRUE(automation::PellamServerModule::Instance().StartServer());
        path = dir.filePath(QStringLiteral("in.kxd"));
        NewFileInfo info;
        info.xdim = 4;
        info.ydim = 3;
        info.frames = 2;
        info.dataType = X_UINT16;
        info.name = path;
        CPellamDoc* d = shell.host.OpenDataDocument(QString(), &info, false);
        ASSERT_NE(d, nullptr);
        for (int f = 1; f <= 2; ++f) {
            // Writes straight into the frame's memory, which is valid only because the file is
            // X_UINT16. Pixel i of frame f is 100 * f + i.
            auto* p = reinterpret_cast<uint16_t*>(d->GetFramePointer(uint32_t(f), TRUE)->data);
            for (int i = 0; i < 12; ++i)
                p[i] = uint16_t(100 * f + i);
        }
        d->SetParam(DM_LASTFRAMERDY, 2);
        ASSERT_TRUE(d->DoSave(path, TRUE));
        shell.host.CloseDocument(d);
    }
    void TearDown() override { shell.Remove(); }

    QTemporaryDir dir;
    MathTestShell shell;
    QString path;
};

TEST_F(ProcMathScript, ARecordedStyleScriptRunsAndGetsTheFlippedSignResultAsADocFile)
{
    // Each check raises its own error number, so a failure names the step. The range starts at
    // column 2, so pixel (1, 1) of frame 2 is 201, and 201 - 1000 = -799 needs the signed X_LONG
    // output. At the end, error trapping is switched on because GetParam is expected to fail, and
    // switched off again before error 1008 is raised, or that error would be swallowed too.
    const QString script =
        QStringLiteral(
            "Dim ProcMath1: Set ProcMath1 = CreateObject(\"Pellam32.ProcMath\")\r\n"
            "Dim ProcInput1: Set ProcInput1 = CreateObject(\"Pellam32.ProcInput\")\r\n"
            "ProcInput1.Value = \"%1\"\r\n"
            "ProcInput1.XStart = 2\r\n"
            "ProcInput1.XEnd = 4\r\n"
            "ProcInput1.YStart = 1\r\n"
            "ProcInput1.YEnd = 3\r\n"
            "ProcInput1.ZStart = 1\r\n"
            "ProcInput1.ZEnd = 2\r\n"
            "ProcInput1.Datatype = X_UINT16\r\n"
            "Dim ProcInput2: Set ProcInput2 = CreateObject(\"Pellam32.ProcInput\")\r\n"
            "ProcInput2.Value = 1000\r\n"
            "ProcMath1.SetProcParam PRC_DISPLAYOUTPUT, 0\r\n"
            "Dim res, doc, v\r\n"
            "ProcMath1.Run ProcInput1, ProcInput2, IMAGEMATH_SUBTRACTION, \"%2\", X_LONG, res, doc\r\n"
            "If res <> PROCERR_NOERROR Then Err.Raise 1001, , \"run \" & res\r\n"
            "If doc Is Nothing Then Err.Raise 1002, , \"no DocFile\"\r\n"
            "If doc.GetParam(DM_XDIM) <> 3 Or doc.GetParam(DM_NUMFRAMES) <> 2 Then Err.Raise 1003, , \"size\"\r\n"
            "If doc.GetPixel(2, 1, 1) <> -799 Then Err.Raise 1004, , \"pixel \" & doc.GetPixel(2, 1, 1)\r\n"
            "v = ProcMath1.GetProcParam(PRC_DISPLAYOUTPUT, res)\r\n"
            "If v <> 0 Or res <> 0 Then Err.Raise 1005, , \"display \" & v\r\n"
            "ProcMath1.SRun ProcInput1, ProcInput2, 16, \"%2\", X_LONG, res\r\n"
            "If res <> PROCERR_BADOP Then Err.Raise 1006, , \"operator \" & res\r\n"
            "ProcInput2.Value = vbEmpty\r\n"
            "ProcMath1.Run ProcInput1, ProcInput2, IMAGEMATH_ABSOLUTE, \"%3\", X_LONG, res\r\n"
            "If res <> PROCERR_NOERROR Then Err.Raise 1007, , \"unary \" & res\r\n"
            "On Error Resume Next\r\n"
            "v = ProcMath1.GetParam(1)\r\n"
            "If Err.Number = 0 Then\r\n"
            "  On Error GoTo 0\r\n"
            "  Err.Raise 1008, , \"GetParam answered\"\r\n"
            "End If\r\n")
            .arg(path, dir.filePath(QStringLiteral("diff")), dir.filePath(QStringLiteral("abs")));
    QString shown;
    ASSERT_EQ(lumetra::test::RunVbScript(script, &shown), com::S_OK) << shown.toStdString();
    // The two documents are the difference and the absolute value. The SRun with operator 16 was
    // refused and must not have created a third.
    ASSERT_EQ(shell.services.created.size(), 2u);
}

// Calls the object directly, without a script, to see the raw HRESULTs that a script engine would
// hide.
TEST_F(ProcMathScript, RunAnswersSFalseWithoutAResultAndTheCodeInTheOutParameter)
{
    // owner holds the reference that keeps the object alive; math is only a shorter name for it.
    com::ComPtr<automation::CProcMath> owner(new automation::CProcMath);
    automation::CProcMath& math = *owner.Get();
    // No Value is ever set, and the same object serves as both inputs. The code names A, so A is
    // checked first.
    com::ComPtr<automation::CProcInputObj> input(new automation::CProcInputObj);
    com::Variant code, doc;
    const com::HRESULT hr = math.Call(QStringLiteral("Run"),
                                      {com::Variant(input.Get()), com::Variant(input.Get()), com::Variant(1),
                                       com::Variant(dir.filePath(QStringLiteral("o"))), com::Variant(X_LONG),
                                       com::Variant::Ref(&code), com::Variant::Ref(&doc)});
    // S_FALSE counts as success for SUCCEEDED, so a caller that tests only that has to read the
    // out-parameter to learn of the refusal.
    EXPECT_EQ(hr, com::S_FALSE);
    EXPECT_EQ(code, com::Variant(int32_t(PROCERR_BADINPUTA)));
    EXPECT_TRUE(doc.IsEmpty());
    com::Variant ignored;
    EXPECT_EQ(math.Call(QStringLiteral("SetParam"), {com::Variant(1), com::Variant(1)}, &ignored), com::E_NOTIMPL);
    com::Variant result;
    // An unknown parameter number is answered with S_FALSE, not with an error. The call after it
    // shows that a known one taking text gives S_OK.
    EXPECT_EQ(math.Call(QStringLiteral("SetProcParam"), {com::Variant(99), com::Variant(1)}, &result), com::S_FALSE);
    EXPECT_EQ(math.Call(QStringLiteral("SetProcParam"),
                        {com::Variant(int32_t(PRC_OUTFILENAME)), com::Variant(QStringLiteral("x"))}, &result),
              com::S_OK);
}

} // namespace
