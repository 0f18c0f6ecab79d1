// The processing objects as scripts use them: a 32 x 24 x 3 native file read through
// ProcInput.GetFromDoc, a kernel set from an Array, Run into a new document, compared with
// OpenCV frame by frame; the refusals and the edge cases of the input record.
#include "tests/acquisition/RunDocumentServices.h"
#include "tests/automation/RunScript.h"
#include "tests/automation/objects/ObjectTestHost.h"
#include "tests/automation/procobjects/ImProcReferences.h"

#include "automation/application/ObjectClasses.h"
#include "automation/macros/MacroDoc.h"
#include "automation/macros/MacroView.h"
#include "automation/macros/MacroWnd.h"
#include "automation/processing/ProcObjects.h"
#include "automation/server/AutomationHost.h"
#include "automation/server/PellamServerModule.h"
#include "documents/CalibRecord.h"
#include "documents/DataType.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/SafeArray.h"
#include "platform/framework/docview/AppProfile.h"
#include "platform/framework/docview/MDIFrameWnd.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/docview/MultiDocTemplate.h"
#include "platform/framework/docview/WinApp.h"
#include "processing/CustomFilterFiles.h"
#include "processing/ProcessDefaults.h"
#include "processing/ProcessDefaultsDlg.h"
#include "processing/improc/ImProcHost.h"
#include "processing/improc/ppImProcIn.h"
#include "processing/improc/ppImProcOps.h"
#include "processing/improc/ppImProcOut.h"
#include "processing/improc/psImProc.h"
#include "processing/improc/psPhotonEstimation.h"
#include "ui/MacroRecorder.h"

#include <QFile>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <functional>
#include <map>
#include <random>

using lumetra::test::ObjectTestHost;
using lumetra::test::QuietDocumentHost;
using namespace improc_reference;

namespace {

// Runs the processing objects, the array objects and the image-processing sheets inside the test
// process and compares their output with OpenCV or with values worked out here. The base fixture
// installs the hosts, document services and processing defaults, writes one file of seeded pixels
// and keeps the same pixels as matrices. Scripts or sheets then read that file, and each result
// document is picked up from services.created. A second fixture adds a host for the sheets and
// macro recording. What is installed globally points into the fixture, so it is removed in reverse
// order once the documents are closed.
constexpr int kW = 32, kH = 24, kFrames = 3;

// Common ground of the script tests. After SetUp, path names a closed file of kFrames frames and
// frames holds the same pixels as doubles, with frames[0] for frame 1. The hosts, services and
// profile are members handed out by address, so TearDown has to withdraw them before the fixture
// is destroyed.
class ProcObjects : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // This and the next two calls store the address of a fixture member globally; TearDown
        // passes nullptr to the same three.
        DocHost::Install(&docHost);
        automation::AutomationHost::Install(&host);
        SetDocumentServices(&services);
        // Results join the shell's documents, as the program's document manager keeps them.
        services.onCreated = [this](CPellamDoc* d) { host.docs.push_back(d); };
        // The defaults object has to exist before the GetProcessDefaults() calls below can set
        // anything on it.
        ASSERT_TRUE(CreateProcessDefaults(&profile));
        // Results are neither saved nor asked about.
        GetProcessDefaults()->SetLongParam(PRC_AUTOSAVE, PRCAS_NOSAVE);
        GetProcessDefaults()->SetLongParam(PRC_OVERWRITECONFIRM, 0);
        GetProcessDefaults()->SetLongParam(PRC_DISPLAYOUTPUT, 0);
        automation::RegisterDocumentObjectClasses();
        // Runs before each test and has no matching stop in TearDown, so when several tests share
        // a process StartServer must return true again for the same module.
        ASSERT_TRUE(automation::PellamServerModule::Instance().StartServer());
        MakeFixture();
    }
    void TearDown() override
    {
        // The list holds pointers to result documents that host also keeps; it is emptied before
        // host closes them, so no entry outlives its document.
        services.created.clear();
        host.CloseEverything();
        // Removal runs opposite to SetUp: defaults, services, automation host, document host.
        DestroyProcessDefaults();
        SetDocumentServices(nullptr);
        automation::AutomationHost::Install(nullptr);
        DocHost::Install(nullptr);
    }

    // A native uint16 file of seeded pixels, saved and closed.
    void MakeFixture()
    {
        path = dir.filePath(QStringLiteral("fixture.kxd"));
        NewFileInfo info;
        info.xdim = kW;
        info.ydim = kH;
        info.frames = kFrames;
        info.dataType = X_UINT16;
        info.name = path;
        // An empty path together with a NewFileInfo makes a new document; with a path and no info
        // the same call opens an existing file, as the sheet host does.
        CPellamDoc* d = host.OpenDataDocument(QString(), &info, false);
        ASSERT_NE(d, nullptr);
        // The fixed seed makes runs repeatable, but the distribution may map it differently in
        // another standard library. For that reason no test writes down a pixel value: references
        // are computed from frames.
        std::mt19937 rng(11);
        std::uniform_int_distribution<int> pick(0, 4000);
        for (int f = 1; f <= kFrames; ++f) {
            // TRUE is passed here, where the pixels are written; the tests that only read a frame
            // pass FALSE.
            auto* p = reinterpret_cast<uint16_t*>(d->GetFramePointer(uint32_t(f), TRUE)->data);
            cv::Mat m(kH, kW, CV_64F);
            for (int i = 0; i < kW * kH; ++i) {
                p[i] = uint16_t(pick(rng));
                // With one index, at() counts through the matrix row by row, which is the order of
                // p, so entry i is the same pixel in both.
                m.at<double>(i) = p[i];
            }
            frames.push_back(m);
        }
        // Marks all three frames as filled before saving. The tests read the same parameter from a
        // result to learn how many frames it has.
        d->SetParam(DM_LASTFRAMERDY, kFrames);
        ASSERT_TRUE(d->DoSave(path, TRUE));
        // Closed here so that scripts and sheets have to open the file by its path.
        host.CloseDocument(d);
    }

    // Puts body behind the lines that open the fixture and fill inp from it. The shared Dim
    // declares the names that bodies use. The path is filled in before body is appended, so a body
    // must arrive with its own % marks already replaced. A check that fails in a script raises an
    // error with its own number, and the run then does not return S_OK.
    QString Script(const QString& body) const
    {
        return QStringLiteral("Dim f, inp, proc, res, doc, r, v\r\n"
                              "Set f = CreateObject(\"Pellam32.DocFile\")\r\n"
                              "If Not f.Open(\"%1\") Then Err.Raise 1000, , \"open\"\r\n"
                              "Set inp = CreateObject(\"Pellam32.ProcInput\")\r\n"
                              "inp.GetFromDoc f\r\n")
                   .arg(path) +
               body;
    }
    // Outputs go into the temporary directory and disappear with it. A name without an extension
    // is enough, since the runs add ".kxd" themselves, as the recording and numbering tests show.
    QString Out(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QString Out(const QString& name) const { return dir.filePath(name); }

    // Frame f (from 1) of the newest result as doubles.
    cv::Mat Result(int f) const
    {
        // Reads the samples as doubles, so it fits only results run with X_DOUBLE; FloatResult
        // does the same for float files. The matrix built over the frame pointer merely wraps the
        // document's memory, and clone() gives the caller a copy that survives the document. At
        // least one result must exist, because back() is taken unchecked.
        CPellamDoc* d = services.created.back();
        int32_t x = 0, y = 0;
        d->GetParam(DM_XDIM, x);
        d->GetParam(DM_YDIM, y);
        return cv::Mat(y, x, CV_64F, d->GetFramePointer(uint32_t(f), FALSE)->data).clone();
    }

    // Compares the largest single difference with 1e-9. The sizes are asserted first because
    // cv::norm throws on matrices of different size. That assertion leaves only this helper, so
    // the calling test goes on.
    static void ExpectNear(const cv::Mat& got, const cv::Mat& want, const char* what)
    {
        ASSERT_EQ(got.size(), want.size()) << what;
        EXPECT_LE(cv::norm(got, want, cv::NORM_INF), 1e-9) << what;
    }

    // Declared first and so destroyed last, after the hosts and services that work on files inside
    // it.
    QTemporaryDir dir;
    QuietDocumentHost docHost;
    ObjectTestHost host;
    RunDocumentServices services;
    // Lives as long as the fixture, so a test can destroy the defaults object and create it again
    // over the same store.
    fw::MemoryProfileStore profile;
    QString path;
    std::vector<cv::Mat> frames;
};

// The kernel reads the same by rows and by columns and after half a turn, so a test with it does
// not depend on index order or on correlation versus convolution. Its sum is 0: an even area
// filters to 0.
const double kLaplacian[] = {0, 1, 0, 1, -4, 1, 0, 1, 0};

// Reference for a 3 x 3 run with kLaplacian. The const_cast is there because the matrix
// constructor takes a non-const pointer; filter2D only reads the kernel.
cv::Mat Filter(const cv::Mat& src)
{
    cv::Mat out;
    const cv::Mat k(3, 3, CV_64F, const_cast<double*>(kLaplacian));
    cv::filter2D(src, out, CV_64F, k, cv::Point(1, 1), 0, cv::BORDER_REPLICATE);
    return out;
}

// The same kernel runs first over the full frames, then over columns 2 to 32. The second result
// must equal filtering a frame that was cut first, so the region's edge is replicated from its own
// first column and not taken from the column left out.
TEST_F(ProcObjects, FilterEqualsOpenCVPerFrameOverTheWholeFileAndARegion)
{
    const QString body =
        QStringLiteral("Set proc = CreateObject(\"Pellam32.ProcFilter\")\r\n"
                       "proc.SetKernel Array(0, 1, 0, 1, -4, 1, 0, 1, 0)\r\n"
                       "proc.Run inp, \"%1\", X_DOUBLE, res, doc\r\n"
                       "If res <> 0 Or doc Is Nothing Then Err.Raise 1001, , \"run \" & res\r\n")
            .arg(Out("whole"));
    QString shown;
    ASSERT_EQ(lumetra::test::RunVbScript(Script(body), &shown), com::S_OK) << shown.toStdString();
    ASSERT_FALSE(services.created.empty());
    for (int f = 1; f <= kFrames; ++f)
        ExpectNear(Result(f), Filter(frames[size_t(f - 1)]), "whole");

    // XSTART counts from 1, so 2 drops one column: the matching rectangle starts at x = 1 and is
    // 31 wide and 24 high. Its clone() matters, since filter2D on a plain sub-matrix would read
    // border pixels from the parent matrix.
    const QString region = QStringLiteral("Set proc = CreateObject(\"Pellam32.ProcFilter\")\r\n"
                                          "proc.SetKernel Array(0, 1, 0, 1, -4, 1, 0, 1, 0)\r\n"
                                          "inp.XSTART = 2\r\n"
                                          "proc.Run inp, \"%1\", X_DOUBLE, res, doc\r\n"
                                          "If res <> 0 Then Err.Raise 1001, , \"run \" & res\r\n")
                               .arg(Out("region"));
    ASSERT_EQ(lumetra::test::RunVbScript(Script(region), &shown), com::S_OK) << shown.toStdString();
    for (int f = 1; f <= kFrames; ++f)
        ExpectNear(Result(f), Filter(frames[size_t(f - 1)](cv::Rect(1, 0, kW - 1, kH)).clone()), "region");
}

TEST_F(ProcObjects, RefusalsAnswerTheirCodesAndMessages)
{
    // Each step raises its own number, 1001 to 1009, so a failure names the step. XEND stays at
    // 33, one past the 32 columns, to the end of the script; the later runs therefore also show
    // that a bad output type and an empty input name are reported ahead of the bad range. A number
    // given as KERNEL and an empty array must both leave the old kernel, with -4 at its centre, in
    // place.
    const QString body =
        QStringLiteral(
            "Set proc = CreateObject(\"Pellam32.ProcFilter\")\r\n"
            "proc.SetKernel Array(0, 1, 0, 1, -4, 1, 0, 1, 0)\r\n"
            "inp.XEND = 33\r\n"
            "proc.Run inp, \"%1\", X_DOUBLE, res, doc\r\n"
            "If res <> PROCERR_BADRANGEA Then Err.Raise 1001, , \"range \" & res\r\n"
            "If Not IsEmpty(doc) Then Err.Raise 1002, , \"document\"\r\n"
            "r = proc.SetParam(KERNEL, 12345)\r\n"
            "If r <> PROCERR_BADPARAM Then Err.Raise 1003, , \"address \" & r\r\n"
            "If proc.KERNEL(2, 2) <> 0 Or proc.KERNEL(1, 1) <> -4 Then Err.Raise 1004, , \"kernel\"\r\n"
            "On Error Resume Next\r\n"
            "v = proc.KERNEL(3, 0)\r\n"
            "If Err.Description <> \"X or Y index was invalid\" Then\r\n"
            "  v = Err.Description\r\n"
            "  On Error GoTo 0\r\n"
            "  Err.Raise 1005, , \"index: \" & v\r\n"
            "End If\r\n"
            "Err.Clear\r\n"
            "proc.SetKernel Array()\r\n"
            "v = Err.Number\r\n"
            "On Error GoTo 0\r\n"
            "If v = 0 Then Err.Raise 1006, , \"empty kernel\"\r\n"
            "If proc.KERNEL(1, 1) <> -4 Then Err.Raise 1007, , \"old kernel kept\"\r\n"
            "proc.Run inp, \"%1\", 9, res, doc\r\n"
            "If res <> PROCERR_BADPARAM Then Err.Raise 1008, , \"type \" & res\r\n"
            "inp.Value = \"\"\r\n"
            "proc.Run inp, \"%1\", X_DOUBLE, res, doc\r\n"
            "If res <> PROCERR_BADINPUTA Then Err.Raise 1009, , \"input \" & res\r\n")
            .arg(Out("refused"));
    QString shown;
    ASSERT_EQ(lumetra::test::RunVbScript(Script(body), &shown), com::S_OK) << shown.toStdString();
    // The fixture's own file was made through host and is not in this list, so an empty list means
    // that no refused run got as far as creating its output.
    EXPECT_TRUE(services.created.empty()) << "no document was opened";
}

// A script cannot hand "Pellam32.ProcLUT" a table: it reads "LUT.bin" at every run, refuses
// to run without it, and never builds a table (131072 bytes) over a frame.
TEST_F(ProcObjects, LookUpTableObjectReadsLutBinAtEachRunAndNeverBuildsOverAFrame)
{
    const QString lutBin = QString::fromStdString(custfilt::WritePathOf(custfilt::kLookUpTableNameId));
    // A table left by another test would let the first run below succeed, so the file is removed
    // at the start and again at the end.
    QFile::remove(lutBin);
    // Runs the object once on the fixture. mode is an optional script line placed before Run, and
    // want is the result code that the script itself compares with res.
    auto run = [&](const QString& out, const char* mode, int want) {
        const QString body = QStringLiteral("Set proc = CreateObject(\"Pellam32.ProcLUT\")\r\n%1"
                                            "proc.Run inp, \"%2\", X_DOUBLE, res, doc\r\n"
                                            "If res <> %3 Then Err.Raise 1001, , \"result \" & res\r\n")
                                 .arg(QLatin1String(mode), out)
                                 .arg(want);
        QString shown;
        EXPECT_EQ(lumetra::test::RunVbScript(Script(body), &shown), com::S_OK) << shown.toStdString();
    };
    // One 16-bit entry for each possible uint16 pixel: 65536 x 2 = 131072 bytes, written where the
    // object looks for its table.
    auto table = [](const std::function<uint16_t(int)>& f) {
        std::vector<uint16_t> t(65536);
        for (int v = 0; v < 65536; ++v) t[size_t(v)] = f(v);
        return SaveLookUpTableFile(reinterpret_cast<const uint8_t*>(t.data()));
    };
    run(Out("none.kxd"), "", PROCERR_BADPARAM);
    EXPECT_TRUE(services.created.empty()) << "no table, no output";

    ASSERT_TRUE(table([](int v) { return uint16_t(65535 - v); }));
    run(Out("inverted.kxd"), "", PROCERR_NOERROR);
    // The first table maps v to 65535 - v, so a pixel of 4000 comes out as 61535.
    ExpectNear(Result(1), 65535.0 - frames[0], "inverted");
    ASSERT_TRUE(table([](int v) { return uint16_t(v / 2); }));
    run(Out("halved.kxd"), "", PROCERR_NOERROR);
    cv::Mat want(kH, kW, CV_64F);
    // The cast to int repeats the whole-number division that built the table: 2001 gives 1000, not
    // 1000.5. Getting this result after the inverted one shows that the file was read again.
    for (int i = 0; i < kW * kH; ++i) want.at<double>(i) = double(int(frames[1].at<double>(i)) / 2);
    ExpectNear(Result(2), want, "the table of the second run");

    const size_t before = services.created.size();
    // "LUT.bin" exists at this point, so the refusal comes from the mode and not from a missing
    // table.
    run(Out("built.kxd"), "proc.SetParam LUT_PROCESS_MODE, 1\r\n", PROCERR_BADPARAM);
    EXPECT_EQ(services.created.size(), before);
    QFile::remove(lutBin);
}

TEST_F(ProcObjects, HistogramOf0To255By4Gives64PointsAndItsCalibration)
{
    // Values 0 to 255 are 256 steps, and groups of 4 make 256 / 4 = 64 points. The result is one
    // row of counts for each input frame.
    const QString body = QStringLiteral("Set proc = CreateObject(\"Pellam32.ProcHistogram\")\r\n"
                                        "proc.SetParam HISTOGRAM_LOWVAL, 0\r\n"
                                        "proc.SetParam HISTOGRAM_HIGHVAL, 255\r\n"
                                        "proc.SetParam HISTOGRAM_GROUP, 4\r\n"
                                        "proc.Run inp, \"%1\", X_LONG, res, doc\r\n"
                                        "If res <> 0 Then Err.Raise 1001, , \"run \" & res\r\n")
                             .arg(Out("hist"));
    QString shown;
    ASSERT_EQ(lumetra::test::RunVbScript(Script(body), &shown), com::S_OK) << shown.toStdString();
    CPellamDoc* d = services.created.back();
    int32_t x = 0, y = 0, n = 0;
    d->GetParam(DM_XDIM, x);
    d->GetParam(DM_YDIM, y);
    d->GetParam(DM_LASTFRAMERDY, n);
    EXPECT_EQ(x, 64);
    EXPECT_EQ(y, 1);
    EXPECT_EQ(n, kFrames);
    for (int f = 1; f <= kFrames; ++f) {
        // Counts the kept pixels the same way: 7 goes to point index 1, 255 to index 63, and 256
        // or more is counted nowhere. Most of the pixel range lies above 255, so the upper bound
        // is well exercised.
        std::vector<int32_t> want(64, 0);
        for (int i = 0; i < kW * kH; ++i)
            if (const double v = frames[size_t(f - 1)].at<double>(i); v <= 255) ++want[size_t(v) / 4];
        const auto* got = reinterpret_cast<const int32_t*>(d->GetFramePointer(uint32_t(f), FALSE)->data);
        EXPECT_EQ(std::vector<int32_t>(got, got + 64), want) << f;
    }
    CalibRecord calib;
    d->ReadCalibration(calib);
    // The calibration turns a point number, counted from 1, into the lowest value of its group:
    // point 1 gives -4 + 4 x 1 = 0 and point 64 gives 252.
    EXPECT_EQ(calib.coeffs[0], -4.0);
    EXPECT_EQ(calib.coeffs[1], 4.0);
    EXPECT_EQ(QString::fromLatin1(calib.calibLabel.data()), QStringLiteral("Intensity"));
}

// A table of small scripts, each with the size it must produce and, where given, a reference for
// the pixels. It gathers parameter values at the edge of what the objects accept.
TEST_F(ProcObjects, BinSkipCrossSectionSobelAndOrientationGiveTheirShapes)
{
    struct Case
    {
        const char* name;
        const char* body;
        int32_t x, y, frames;
        std::function<cv::Mat(const cv::Mat&)> expected; // frame in, frame out; null: shape only (float out)
    };
    // A bin of 40 over 32 columns shrinks to the range and leaves one column of row sums. With
    // CROSS_MATHTYPE left alone a cross section averages, with 1 it sums. Sobel ignores the
    // four-element kernel it is given, and a ten-element array is used as 3 x 3 with the last
    // value, 99, dropped.
    const Case cases[] = {
        {"bin 0 runs as 1",
         "Set proc = CreateObject(\"Pellam32.ProcBinSkip\")\r\nproc.SetParam BINSKIP_BINX, 0\r\n", kW, kH,
         kFrames, [](const cv::Mat& m) { return m; }},
        {"bin wider than the range",
         "Set proc = CreateObject(\"Pellam32.ProcBinSkip\")\r\nproc.SetParam BINSKIP_BINX, 40\r\n", 1, kH,
         kFrames,
         [](const cv::Mat& m) {
             // Reducing along dimension 1 adds up each row and gives 24 rows of one value.
             cv::Mat r;
             cv::reduce(m, r, 1, cv::REDUCE_SUM, CV_64F);
             return r;
         }},
        {"z cross section sums",
         "Set proc = CreateObject(\"Pellam32.ProcCrossSect\")\r\n"
         "proc.SetParam CROSS_SECTION_TYPE, 2\r\nproc.SetParam CROSS_MATHTYPE, 1\r\n",
         1, 1, kFrames, [](const cv::Mat& m) { return cv::Mat(1, 1, CV_64F, cv::Scalar(cv::sum(m)[0])); }},
        {"z cross section averages",
         "Set proc = CreateObject(\"Pellam32.ProcCrossSect\")\r\n"
         "proc.SetParam CROSS_SECTION_TYPE, 2\r\n",
         1, 1, kFrames, [](const cv::Mat& m) { return cv::Mat(1, 1, CV_64F, cv::Scalar(cv::mean(m)[0])); }},
        {"y cross section",
         "Set proc = CreateObject(\"Pellam32.ProcCrossSect\")\r\n"
         "proc.SetParam CROSS_SECTION_TYPE, 1\r\nproc.SetParam CROSS_MATHTYPE, 1\r\n",
         kH, 1, kFrames,
         [](const cv::Mat& m) {
             // The same row sums, but a y cross section is stored lying down: reshape(1, 1) turns
             // the 24 x 1 column into one row, to match a result 24 wide and 1 high.
             cv::Mat r;
             cv::reduce(m, r, 1, cv::REDUCE_SUM, CV_64F);
             return r.reshape(1, 1);
         }},
        {"sobel replaces a kernel",
         "Set proc = CreateObject(\"Pellam32.ProcSobel\")\r\nproc.SetKernel Array(1, 2, 3, 4)\r\n", kW, kH,
         kFrames,
         [](const cv::Mat& m) { return SobelMagnitude(m); }},
        {"ten elements make a 3 x 3 kernel",
         "Set proc = CreateObject(\"Pellam32.ProcFilter\")\r\n"
         "proc.SetKernel Array(0, 1, 0, 1, -4, 1, 0, 1, 0, 99)\r\n",
         kW, kH, kFrames, [](const cv::Mat& m) { return Filter(m); }},
        {"rotation exchanges the sides",
         "Set proc = CreateObject(\"Pellam32.ProcOrient\")\r\n"
         "If proc.SetParam(ORIENT_MODE, 4) <> 0 Then Err.Raise 1010, , \"mode\"\r\n",
         kH, kW, kFrames, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new name for each case, so no run writes over the output of an earlier one.
        const QString out = Out("shape") + QString::number(n++);
        const QString body =
            QString::fromLatin1(c.body) +
            QStringLiteral("proc.Run inp, \"%1\", %2, res, doc\r\n"
                           "If res <> 0 Then Err.Raise 1001, , \"run \" & res\r\n")
                .arg(out, c.expected ? QStringLiteral("X_DOUBLE") : QStringLiteral("X_FLOAT"));
        QString shown;
        ASSERT_EQ(lumetra::test::RunVbScript(Script(body), &shown), com::S_OK)
            << c.name << shown.toStdString();
        CPellamDoc* d = services.created.back();
        // This local frames hides the fixture's member of the same name, which is why the
        // comparison below says this->frames.
        int32_t x = 0, y = 0, frames = 0;
        d->GetParam(DM_XDIM, x);
        d->GetParam(DM_YDIM, y);
        d->GetParam(DM_LASTFRAMERDY, frames);
        EXPECT_EQ(x, c.x) << c.name;
        EXPECT_EQ(y, c.y) << c.name;
        EXPECT_EQ(frames, c.frames) << c.name;
        if (c.expected)
            for (int f = 1; f <= kFrames; ++f)
                ExpectNear(Result(f), c.expected(this->frames[size_t(f - 1)]), c.name);
    }
}

TEST_F(ProcObjects, TheInputRecordCountsAsItsFieldsSay)
{
    // The count is end - start + 1 and may fall to zero or below: 5 to 4 gives 0, 5 to 3 gives -1.
    // A negative start is a case of its own: -1 to 3 gives 0, not 5. A fresh record counts 1 in
    // each direction, and one filled from the fixture spans 1-32, 1-24 and 1-3.
    const QString body =
        QStringLiteral("Set r = CreateObject(\"Pellam32.ProcInput\")\r\n"
                       "If r.XCount <> 1 Or r.YCount <> 1 Or r.ZCount <> 1 Then Err.Raise 1001\r\n"
                       "r.XSTART = 5: r.XEND = 4\r\n"
                       "If r.XCount <> 0 Then Err.Raise 1002\r\n"
                       "r.XEND = 3\r\n"
                       "If r.XCount <> -1 Then Err.Raise 1003\r\n"
                       "r.XSTART = -1\r\n"
                       "If r.XCount <> 0 Then Err.Raise 1004\r\n"
                       "If inp.XEND <> 32 Or inp.YEND <> 24 Or inp.ZEnd <> 3 Or inp.dataType <> X_UINT16 "
                       "Then Err.Raise 1005\r\n"
                       "If inp.XSTART <> 1 Or inp.YSTART <> 1 Or inp.ZStart <> 1 Then Err.Raise 1006\r\n"
                       "If InStr(inp.Value, \"fixture\") = 0 Then Err.Raise 1007, , inp.Value\r\n");
    QString shown;
    ASSERT_EQ(lumetra::test::RunVbScript(Script(body), &shown), com::S_OK) << shown.toStdString();
}

} // namespace

namespace {

// Uses no fixture, since the converter works on arrays alone; registering the classes and starting
// the server module is enough to create it.
TEST(ArrayConverter, ConvertsKeepingShapeAndRefusesWhatItCannot)
{
    automation::RegisterDocumentObjectClasses();
    ASSERT_TRUE(automation::PellamServerModule::Instance().StartServer());
    // VarType of an array is 8192 plus the element type, so 8197 holds doubles, 8204 variants and
    // 8195 longs. a(1, 2) is 10 + 2 + 0.5 = 12.5 and a(1, 1) is 11.5; rounding half to even turns
    // both into 12. The 16-bit value -1 becomes 65535 once UnsignedInput is set. The three
    // refusals at the end add 1, 2 and 4 to i, so the number in the message tells which of them
    // failed, and the first also requires that keep still holds its old array.
    const QString macro =
        QStringLiteral("Dim c, a(1, 2), b, d, e, n, i, j\r\n"
                       "Set c = CreateObject(\"Pellam32.ArrayConverter\")\r\n"
                       "For i = 0 To 1: For j = 0 To 2: a(i, j) = i * 10 + j + 0.5: Next: Next\r\n"
                       "c.Convert a, 5\r\n" // VT_R8
                       "If VarType(a) <> 8197 Or VarType(a(1, 2)) <> 5 Or a(1, 2) <> 12.5 Then Err.Raise "
                       "1001, , \"r8 \" & VarType(a)\r\n"
                       "If UBound(a, 1) <> 1 Or UBound(a, 2) <> 2 Then Err.Raise 1002\r\n"
                       "c.Convert a, 12\r\n" // back to VARIANTs holding doubles
                       "If VarType(a) <> 8204 Or VarType(a(0, 1)) <> 5 Then Err.Raise 1003, , \"variant \" & "
                       "VarType(a(0, 1))\r\n"
                       "c.CopyConvert a, 3, b\r\n" // VARIANT conversion: half to even
                       "If VarType(b) <> 8195 Or b(1, 2) <> 12 Or b(1, 1) <> 12 Or a(1, 2) <> 12.5 Then "
                       "Err.Raise 1004, , \"i4 \" & b(1, 2)\r\n"
                       "c.CopyConvert b, 3, d\r\n"
                       "d(0, 0) = 99\r\n"
                       "If b(0, 0) = 99 Then Err.Raise 1005, , \"copy not independent\"\r\n"
                       "c.Convert b, 3\r\n"
                       "If b(1, 2) <> 12 Then Err.Raise 1006, , \"own type kept\"\r\n"
                       "c.CopyConvert b, 2, e\r\n"
                       "e(0, 0) = -1\r\n"
                       "c.CopyConvert e, 3, n\r\n"
                       "If n(0, 0) <> -1 Then Err.Raise 1007, , \"signed \" & n(0, 0)\r\n"
                       "c.UnsignedInput = True\r\n"
                       "If c.UnsignedInput <> -1 Then Err.Raise 1008\r\n"
                       "c.CopyConvert e, 3, n\r\n"
                       "If n(0, 0) <> 65535 Then Err.Raise 1009, , \"unsigned \" & n(0, 0)\r\n"
                       "Dim t(0), keep: t(0) = \"abc\": keep = Array(1)\r\n"
                       "On Error Resume Next\r\n"
                       "c.CopyConvert t, 4, keep\r\n"
                       "If Err.Number = 0 Or keep(0) <> 1 Then i = 1 Else i = 0\r\n"
                       "Err.Clear\r\n"
                       "c.CopyConvert t, 8, keep\r\n"
                       "If Err.Description <> \"Invalid element type\" Then i = i + 2\r\n"
                       "Err.Clear\r\n"
                       "c.CopyConvert 5, 4, keep\r\n"
                       "If Err.Description <> \"Invalid array\" Then i = i + 4\r\n"
                       "On Error GoTo 0\r\n"
                       "If i <> 0 Then Err.Raise 1010, , \"refusals \" & i\r\n");
    QString shown;
    EXPECT_EQ(lumetra::test::RunVbScript(macro, &shown), com::S_OK) << shown.toStdString();
}

} // namespace

// ---- the image-processing sheet over the same objects ----

namespace {

// Answers the sheets' questions to the program from plain members, so a test can set the active
// document and look at what the sheets wrote. There is no main window and the program reports
// itself hidden. Documents are opened and closed through the ObjectTestHost passed in, which is
// held by reference and must outlive this object.
class SheetHost : public IImProcHost
{
public:
    explicit SheetHost(ObjectTestHost& objects) : m_objects(objects) {}
    fw::CWnd* MainWindow() override { return nullptr; }
    bool IsHidden() override { return true; }
    // Without an active document there is no region and out is left alone. Otherwise the region is
    // the whole frame, counted from 1, of the document in active.
    bool ActiveRegion(ImProcRegion& out) override
    {
        if (!active) return false;
        out.document = active;
        out.xStart = out.yStart = 1;
        active->GetParam(DM_XDIM, out.xEnd);
        active->GetParam(DM_YDIM, out.yEnd);
        // Fixed at frame 2, so a toolbar run has to be compared with frames[1].
        out.frame = 2;
        out.accepted = true;
        return true;
    }
    CPellamDoc* OpenDataDocument(const QString& path) override
    {
        return m_objects.OpenDataDocument(path, nullptr, false);
    }
    void CloseDocument(CPellamDoc* document) override { m_objects.CloseDocument(document); }
    void SetCommandEnable(uint32_t commandId, bool enable) override { enabled[commandId] = enable; }
    bool ReadRegistryValue(const char* name, uint32_t size, void* data) override
    {
        // A stored value is returned only when its size equals the size asked for; otherwise data
        // is untouched and the caller keeps its own default.
        auto it = registry.find(name);
        if (it == registry.end() || it->second.size() != size) return false;
        std::memcpy(data, it->second.data(), size);
        return true;
    }
    void WriteRegistryValue(const char* name, uint32_t size, const void* data) override
    {
        registry[name].assign(static_cast<const char*>(data), static_cast<const char*>(data) + size);
    }
    // Returns an empty name whatever is asked, so a test has to set file names directly.
    QString BrowseFile(bool, const QString&, const QString&) override { return {}; }
    // Photon settings share the one map with the other values; the "Photon/" prefix keeps equal
    // names apart. The write below adds the same prefix.
    bool ReadPhotonRegistryValue(const char* name, uint32_t size, void* data) override
    {
        return ReadRegistryValue((std::string("Photon/") + name).c_str(), size, data);
    }
    void WritePhotonRegistryValue(const char* name, uint32_t size, const void* data) override
    {
        WriteRegistryValue((std::string("Photon/") + name).c_str(), size, data);
    }

    // Holds the last state set for each command id. Reading an id that was not set yet also gives
    // false, because operator[] adds it with that value.
    std::map<uint32_t, bool> enabled;
    std::map<std::string, std::vector<char>> registry;
    CPellamDoc* active = nullptr; // the active data window's document

private:
    ObjectTestHost& m_objects;
};

// Adds the sheet host to the script fixture and, for tests that call StartRecording, an
// application with a frame window and a macro document. app stays null in the other tests, and
// TearDown takes that as the sign that there is nothing to close.
class ImProcSheet : public ProcObjects
{
protected:
    void SetUp() override
    {
        // The base goes first: opening the fixture through a sheet needs the file, hosts and
        // defaults it sets up.
        ProcObjects::SetUp();
        SetImProcHost(&sheetHost);
    }
    void TearDown() override
    {
        if (app) {
            // Recording ends before the macro document it writes into is closed, and the main
            // window is destroyed while app still exists.
            ui::OnStopRecording();
            app->CloseAllDocuments(TRUE);
            if (app->m_pMainWnd) app->m_pMainWnd->DestroyWindow();
            app.reset();
            ui::ResetRecorderStateForTests();
        }
        // The sheet host is withdrawn before the base closes the documents, which it reaches
        // through the same ObjectTestHost.
        SetImProcHost(nullptr);
        ProcObjects::TearDown();
    }

    // Recording into a macro window, as the program's Record Macro makes one.
    bool StartRecording()
    {
        // Clears what an earlier recording left, so that object numbers in the recorded lines
        // begin at Obj1 again.
        ui::ResetRecorderStateForTests();
        app = std::make_unique<fw::CWinApp>(QStringLiteral("Lumetra/32"));
        // There is no delete for this window in the test; TearDown ends it with DestroyWindow
        // through m_pMainWnd.
        main = new fw::CMDIFrameWnd;
        if (!main->LoadFrame(0)) return false;
        app->m_pMainWnd = main;
        using namespace automation;
        auto* macros = new fw::CMultiDocTemplate(
            2132, "\nMacro\nMacro\nPellam Macro File (*.vbs)\n.VBS\nPellam.MacroFile\nPellam Macro File",
            RUNTIME_CLASS(CMacroDoc), RUNTIME_CLASS(CMacroWnd), RUNTIME_CLASS(CMacroView));
        app->AddDocTemplate(macros);
        // The empty name makes a new, untitled macro. The cast gives null if no document of that
        // class came back, and recording is then not started.
        macro = dynamic_cast<CMacroDoc*>(macros->OpenDocumentFile(QString()));
        if (!macro) return false;
        // Whatever text a new macro begins with is kept here, so StopRecording can cut it off by
        // its length.
        head = macro->GetText();
        return ui::StartRecordingInto(macro);
    }

    // The lines recorded since StartRecording, trimmed.
    QStringList StopRecording()
    {
        // Recording is stopped before the text is read. Cutting by length relies on the recorder
        // adding its lines behind the text saved in head. Blank lines are dropped and the rest
        // trimmed, so tests need not match the indentation.
        ui::OnStopRecording();
        QStringList lines;
        for (const QString& line :
             macro->GetText().mid(head.size()).split(QRegularExpression(QStringLiteral("[\r\n]+"))))
            if (!line.trimmed().isEmpty()) lines << line.trimmed();
        return lines;
    }

    std::unique_ptr<fw::CWinApp> app;
    fw::CMDIFrameWnd* main = nullptr;
    automation::CMacroDoc* macro = nullptr;
    QString head;

    // A hidden sheet of the command on the fixture, its operation page shown.
    CpsImProc* Open(fw::UINT command, const QString& output)
    {
        // Returns null if the sheet cannot be opened. The caller does not delete the sheet: the
        // tests end it by pressing IDCANCEL.
        CpsImProc* sheet = CpsImProc::OpenForCommand(command, false);
        if (!sheet) return nullptr;
        sheet->InputPage()->LoadByName(path);
        sheet->OutputPage()->SetOutputName(output);
        // Comes last, so that the operation page is the active one when a test works its controls.
        sheet->SetActivePage(sheet->OperationPage());
        return sheet;
    }

    // Frame f (from 1) of the newest result, a float file, as doubles.
    cv::Mat FloatResult(int f) const
    {
        // The sheets in these tests write float files, whose samples Result would misread as
        // doubles. convertTo fills a matrix of its own, so the returned values stay valid after
        // the next run or after the document closes.
        CPellamDoc* d = services.created.back();
        int32_t x = 0, y = 0;
        d->GetParam(DM_XDIM, x);
        d->GetParam(DM_YDIM, y);
        cv::Mat out;
        cv::Mat(y, x, CV_32F, d->GetFramePointer(uint32_t(f), FALSE)->data).convertTo(out, CV_64F);
        return out;
    }

    // Refers to the inherited host, which is already constructed here because base members come
    // first, and which is destroyed after this one.
    SheetHost sheetHost{host};
};

} // namespace

// Each row opens its own sheet, sets the page through control ids, applies once, compares all
// frames and closes the sheet again. Sheets of the same command cannot overlap, as the command is
// disabled while its sheet is open.
TEST_F(ImProcSheet, ApplyOfEachSheetEqualsItsReferencePerFrame)
{
    using Page = fw::CDialog;
    struct Row
    {
        const char* name;
        fw::UINT command;
        std::function<void(Page*)> drive;
        std::function<cv::Mat(const cv::Mat&)> want;
    };
    // drive does what a user would do on the operation page, and want computes the same operation
    // on one fixture frame. A new row needs the command id, the control ids of its page and a
    // reference that works on doubles.
    const Row rows[] = {
        {"laplacian 1", 32827, [](Page* p) { p->ClickControl(107); },
         [](const cv::Mat& m) {
             // The centre 8 balances eight neighbours of -1, so an even area comes out as 0.
             return Correlate(m, {-1, -1, -1, -1, 8, -1, -1, -1, -1});
         }},
        {"high pass 2", 32833, [](Page* p) { p->ClickControl(113); },
         [](const cv::Mat& m) {
             // The weights add up to 5 - 4 = 1, so an even area keeps its value and only
             // differences are raised.
             return Correlate(m, {0, -1, 0, -1, 5, -1, 0, -1, 0});
         }},
        {"low pass 3", 32834, [](Page* p) { p->ClickControl(118); },
         [](const cv::Mat& m) {
             // Sixteenths: 4 x 0.0625 + 4 x 0.125 + 0.25 = 1. All of them are exact in binary, so
             // the weights bring in no rounding of their own.
             return Correlate(m, {0.0625, 0.125, 0.0625, 0.125, 0.25, 0.125, 0.0625, 0.125, 0.0625});
         }},
        {"sobel", 32827, [](Page* p) { p->ClickControl(110); },
         [](const cv::Mat& m) { return SobelMagnitude(m); }},
        {"erode | vert", 32831, [](Page* p) { p->ClickControl(103), p->ClickControl(135); },
         [](const cv::Mat& m) { return VertMorph(m, cv::MORPH_ERODE, 1); }},
        {"dilate | vert", 32831, [](Page* p) { p->ClickControl(103), p->ClickControl(136); },
         [](const cv::Mat& m) { return VertMorph(m, cv::MORPH_DILATE, 1); }},
        {"open | vert twice", 32831,
         [](Page* p) {
             p->ClickControl(103), p->ClickControl(137);
             // For open and close OpenCV applies the iterations to each half: 2 means erode,
             // erode, dilate, dilate, and not two openings in turn. The sheet must follow the same
             // order to match.
             p->SetDlgItemText(171, QStringLiteral("2"));
         },
         [](const cv::Mat& m) { return VertMorph(m, cv::MORPH_OPEN, 2); }},
        {"close | vert twice", 32831,
         [](Page* p) {
             p->ClickControl(103), p->ClickControl(138);
             p->SetDlgItemText(171, QStringLiteral("2"));
         },
         [](const cv::Mat& m) { return VertMorph(m, cv::MORPH_CLOSE, 2); }},
        {"x cross section averages", 32826, [](Page* p) { p->ClickControl(1877), p->ClickControl(1881); },
         [](const cv::Mat& m) {
             // Reducing along dimension 0 leaves one row of 32 column averages, which is already
             // the shape of the result.
             cv::Mat r;
             cv::reduce(m, r, 0, cv::REDUCE_AVG, CV_64F);
             return r;
         }},
        {"y cross section sums", 32826, [](Page* p) { p->ClickControl(1876), p->ClickControl(1882); },
         [](const cv::Mat& m) {
             cv::Mat r;
             cv::reduce(m, r, 1, cv::REDUCE_SUM, CV_64F);
             return r.reshape(1, 1);
         }},
        {"z cross section averages", 32826, [](Page* p) { p->ClickControl(1877), p->ClickControl(1883); },
         [](const cv::Mat& m) { return cv::Mat(1, 1, CV_64F, cv::Scalar(cv::mean(m)[0])); }},
        {"bin 2 x 2 every 3 columns", 32823,
         [](Page* p) {
             // Two columns are added and one is skipped, a step of 3, so 32 columns give 32 / 3 =
             // 10 sums. Columns 30 and 31 are not used although they would fill a bin. In y there
             // is no skip, and 24 rows give 12.
             p->SetDlgItemText(458, QStringLiteral("2"));
             p->SetDlgItemText(473, QStringLiteral("2"));
             p->SetDlgItemText(479, QStringLiteral("1"));
             p->SetDlgItemText(484, QStringLiteral("0"));
         },
         BinTwoByTwoEveryThirdColumn},
        {"threshold 2000", 32825,
         [](Page* p) {
             p->ClickControl(119);
             p->SetDlgItemText(456, QStringLiteral("2000.7"));
         },
         [](const cv::Mat& m) {
             cv::Mat out;
             // Keeps what is strictly above 2000: a pixel of 2000 becomes 0 and 2001 stays. The
             // pixels are whole numbers, so a bound of 2000.7, as typed into the edit, would split
             // them the same way.
             cv::threshold(m, out, 2000.0, 0, cv::THRESH_TOZERO);
             return out;
         }},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CpsImProc* sheet = Open(r.command, Out(QStringLiteral("sheet%1").arg(n++)));
        ASSERT_NE(sheet, nullptr);
        EXPECT_FALSE(sheetHost.enabled[r.command]) << "the command waits while its sheet is open";
        r.drive(sheet->OperationPage());
        // Taken just before Apply, so the check after it proves that one press makes exactly one
        // document.
        const size_t before = services.created.size();
        ASSERT_TRUE(sheet->PressButton(fw::ID_APPLY_NOW));
        ASSERT_EQ(services.created.size(), before + 1);
        // The reference goes through float like the stored result. The tolerance of 1e-3 is a few
        // float steps for values near 4000, where neighbouring floats lie about 0.00024 apart.
        for (int f = 1; f <= kFrames; ++f)
            EXPECT_LE(cv::norm(FloatResult(f), AsFloat(r.want(frames[size_t(f - 1)])), cv::NORM_INF), 1e-3);
        ASSERT_TRUE(sheet->PressButton(fw::IDCANCEL));
        EXPECT_TRUE(sheetHost.enabled[r.command]) << "closing enables the command again";
    }
    // No sheet of the table may have put up a message on the way.
    EXPECT_TRUE(fw::MessageBoxService::Log().empty());
}

// Three Apply presses on one open sheet: bounds the page corrects, bounds it refuses, and a group
// it reduces. The edits keep their text between presses, so each step sets just the fields it
// needs.
TEST_F(ImProcSheet, HistogramBoundsAreCheckedBeforeARun)
{
    CpsImProc* sheet = Open(32828, Out("hist"));
    ASSERT_NE(sheet, nullptr);
    fw::CDialog* page = sheet->OperationPage();
    // Low above high: swapped, and both edits show it.
    page->SetDlgItemText(457, QStringLiteral("10"));
    // With the bounds exchanged the run covers 5 to 10 in groups of 1, which is 10 - 5 + 1 = 6
    // points.
    page->SetDlgItemText(483, QStringLiteral("5"));
    page->SetDlgItemText(472, QStringLiteral("1"));
    ASSERT_TRUE(sheet->PressButton(fw::ID_APPLY_NOW));
    EXPECT_EQ(page->GetDlgItemInt(457), 5);
    EXPECT_EQ(page->GetDlgItemInt(483), 10);
    int32_t x = 0;
    services.created.back()->GetParam(DM_XDIM, x);
    EXPECT_EQ(x, 6);
    // 100000 points: the message, nothing run.
    const size_t before = services.created.size();
    // The group is still 1 from the first run, so 0 to 99999 asks for 100000 points.
    page->SetDlgItemText(457, QStringLiteral("0"));
    page->SetDlgItemText(483, QStringLiteral("99999"));
    // Emptied here so that the single entry expected below belongs to this press.
    fw::MessageBoxService::ClearLog();
    sheet->PressButton(fw::ID_APPLY_NOW);
    EXPECT_EQ(services.created.size(), before);
    ASSERT_EQ(fw::MessageBoxService::Log().size(), 1u);
    EXPECT_EQ(fw::MessageBoxService::Log()[0].text,
              QStringLiteral("The Number of Output Points (100000) Will Exceed the Maximum (65535).\n"
                             "Try Modifying Low/High or Increasing the Group."));
    // Low equal to high with group 3: one point.
    page->SetDlgItemText(457, QStringLiteral("7"));
    page->SetDlgItemText(483, QStringLiteral("7"));
    page->SetDlgItemText(472, QStringLiteral("3"));
    ASSERT_TRUE(sheet->PressButton(fw::ID_APPLY_NOW));
    // Values 7 to 7 hold one value, so the group of 3 is cut down to 1 and the edit shows it.
    EXPECT_EQ(page->GetDlgItemInt(472), 1);
    services.created.back()->GetParam(DM_XDIM, x);
    EXPECT_EQ(x, 1);
    sheet->PressButton(fw::IDCANCEL);
}

// Recording a sheet writes the objects it creates and their settings; the script replays to
// the same result without the sheet.
TEST_F(ImProcSheet, RecordedLinesReplayToTheSameResult)
{
    ASSERT_TRUE(StartRecording());

    CpsImProc* sheet = Open(32834, Out("smooth"));
    ASSERT_NE(sheet, nullptr);
    sheet->OperationPage()->ClickControl(116); // Low Pass 1: ninths, recorded in full
    ASSERT_TRUE(sheet->PressButton(fw::ID_APPLY_NOW));
    sheet->PressButton(fw::IDCANCEL);
    const QStringList lines = StopRecording();
    // Sixteen digits are enough to read back the same double as 1.0 / 9. A shorter text would give
    // the replay a slightly different kernel.
    const QString ninth = QStringLiteral("0.1111111111111111");
    // The input object is written with all its fields, as the replay has no sheet to take them
    // from. The filter object then gets its kernel size; the kernel values and the run itself are
    // checked one by one below.
    const QStringList want = {
        QStringLiteral("Dim Obj1: Set Obj1 = CreateObject(\"Pellam32.ProcInput\")"),
        QStringLiteral("Obj1.Value = \"%1\"").arg(path),
        QStringLiteral("Obj1.XStart = 1"),
        QStringLiteral("Obj1.XEnd = %1").arg(kW),
        QStringLiteral("Obj1.YStart = 1"),
        QStringLiteral("Obj1.YEnd = %1").arg(kH),
        QStringLiteral("Obj1.ZStart = 1"),
        QStringLiteral("Obj1.ZEnd = %1").arg(kFrames),
        QStringLiteral("Obj1.DataType = X_UINT16"),
        QStringLiteral("Dim Obj2: Set Obj2 = CreateObject(\"Pellam32.ProcFilter\")"),
        QStringLiteral("Obj2.SetParam KERNELX, 3 ' Set kernel x size = 3"),
        QStringLiteral("Obj2.SetParam KERNELY, 3 ' Set kernel y size = 3"),
    };
    // Guards the indexing that follows: the twelve lines of want plus the four checked separately.
    ASSERT_GE(lines.size(), want.size() + 4) << lines.join(QLatin1Char('\n')).toStdString();
    for (int i = 0; i < want.size(); ++i)
        EXPECT_EQ(lines[i], want[i]);
    // Only the start of the array line is compared; the replay at the end covers the remaining
    // values.
    EXPECT_TRUE(lines[want.size()].startsWith(QStringLiteral("Dim Var1: Var1 = Array(") + ninth))
        << lines[want.size()].toStdString();
    EXPECT_EQ(lines[want.size() + 1], QStringLiteral("Obj2.SetKernel Var1 ' Set kernel array data"));
    EXPECT_EQ(lines[want.size() + 2],
              QStringLiteral("Obj2.SetProcParam PRC_DISPLAYOUTPUT, True ' display the result"));
    EXPECT_EQ(lines[want.size() + 3],
              QStringLiteral("Obj2.Run Obj1, \"%1\", X_FLOAT ' Run the math process").arg(Out("smooth.kxd")));

    // The same lines into another file, run as a script.
    const cv::Mat first = FloatResult(1);
    QString script = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    // Sends the replay to another file, so it cannot pass by finding the sheet's own output.
    script.replace(Out("smooth.kxd"), Out("replayed.kxd"));
    QString shown;
    ASSERT_EQ(lumetra::test::RunVbScript(script, &shown), com::S_OK) << shown.toStdString();
    // FloatResult(1) now reads the replay's document, while first was copied before the script
    // ran. Both runs should do the same arithmetic, so no tolerance is given.
    EXPECT_EQ(cv::norm(FloatResult(1), first, cv::NORM_INF), 0.0);
}

// The toolbar's Sobel and Histogram run a hidden sheet on the active window's frame.
TEST_F(ImProcSheet, ToolbarSobelAndHistogramRunOnTheActiveWindowsFrame)
{
    sheetHost.active = host.OpenDataDocument(path, nullptr, false);
    ASSERT_NE(sheetHost.active, nullptr);
    // Nobody fills in an output page for a toolbar run, so the name comes from the processing
    // defaults.
    GetProcessDefaults()->SetStringParam(PRC_OUTFILENAME, Out("toolbar"));
    ASSERT_TRUE(CpsImProc::RunToolbarCommand(CpsImProc::kSobelToolbarCommand));
    // frames[1] is frame 2, the one the sheet host reports as current. The input has three frames,
    // and the count of 1 below shows that the others were left out.
    const cv::Mat want = SobelMagnitude(frames[1]);
    int32_t n = 0;
    services.created.back()->GetParam(DM_LASTFRAMERDY, n);
    EXPECT_EQ(n, 1) << "the cursor's frame only";
    EXPECT_LE(cv::norm(FloatResult(1), AsFloat(want), cv::NORM_INF), 1e-3);

    GetProcessDefaults()->SetStringParam(PRC_OUTFILENAME, Out("toolbarhist"));
    ASSERT_TRUE(CpsImProc::RunToolbarCommand(CpsImProc::kHistogramToolbarCommand));
    CPellamDoc* d = services.created.back();
    int32_t x = 0, type = 0;
    d->GetParam(DM_XDIM, x);
    d->GetParam(DM_DATATYPE, type);
    // The points stand for the values 1 to 65535, so value v is found at counts[v - 1] and the
    // value 0 has no point.
    EXPECT_EQ(x, 65535);
    EXPECT_EQ(type, X_LONG);
    const auto* counts = reinterpret_cast<const int32_t*>(d->GetFramePointer(1, FALSE)->data);
    for (int v : {1, 100, 2000}) {
        // Comparing the matrix with a number gives a mask that is nonzero where they are equal, so
        // the expected count comes from the pixels themselves.
        const int expected = cv::countNonZero(frames[1] == double(v));
        EXPECT_EQ(counts[v - 1], expected) << v;
    }
    // The two ids are the menu commands of the Sobel and histogram sheets; each is enabled again
    // when its sheet closes.
    EXPECT_TRUE(sheetHost.enabled[32827]) << "the hidden sheets are gone";
    EXPECT_TRUE(sheetHost.enabled[32828]);
}

TEST_F(ProcObjects, ProcessManagerReadsAndWritesTheDefaultsByIdAndAnswersEPointerWithoutThem)
{
    // Values are converted to the parameter's type without complaint: "3" is stored as 3, "abc" as
    // 0 with code 0, and the number 12 as the text "12". PRC_RUNNING cannot be read this way and
    // answers code 1 with an empty value.
    const QString body =
        QStringLiteral("Dim pm, code, v\r\n"
                       "Set pm = CreateObject(\"Pellam32.ProcessManager\")\r\n"
                       "pm.SetProcParam PRC_AUTOSAVE, \"3\", code\r\n"
                       "pm.GetProcParam PRC_AUTOSAVE, code, v\r\n"
                       "If v <> 3 Or code <> 0 Then Err.Raise 1001, , \"digit \" & v\r\n"
                       "pm.SetProcParam PRC_AUTOSAVE, \"abc\", code\r\n"
                       "pm.GetProcParam PRC_AUTOSAVE, code, v\r\n"
                       "If v <> 0 Or code <> 0 Then Err.Raise 1002, , \"letters \" & v & \" \" & code\r\n"
                       "pm.SetProcParam PRC_OUTFILENAME, 12, code\r\n"
                       "pm.GetProcParam PRC_OUTFILENAME, code, v\r\n"
                       "If v <> \"12\" Then Err.Raise 1003, , \"name \" & v\r\n"
                       "pm.GetProcParam PRC_RUNNING, code, v\r\n"
                       "If code <> 1 Or v <> \"\" Then Err.Raise 1004, , \"running \" & code\r\n");
    QString shown;
    ASSERT_EQ(lumetra::test::RunVbScript(body, &shown), com::S_OK) << shown.toStdString();

    com::ComPtr<com::Dispatch> pm;
    ASSERT_EQ(com::ClassRegistry::CreateObject(QStringLiteral("Pellam32.ProcessManager"), pm), com::S_OK);
    // pm was created while the defaults existed, so the calls below reach a live object that finds
    // no defaults behind it.
    DestroyProcessDefaults();
    com::Variant code, value;
    EXPECT_EQ(pm->Call(QStringLiteral("GetProcParam"), {com::Variant(int32_t(PRC_AUTOSAVE)),
                                                        com::Variant::Ref(&code), com::Variant::Ref(&value)}),
              com::E_POINTER);
    EXPECT_EQ(
        pm->Call(QStringLiteral("SetProcParam"), {com::Variant(int32_t(PRC_AUTOSAVE)), com::Variant(1)}),
        com::E_POINTER);
    // Put back so that TearDown finds the state it expects to take down.
    ASSERT_TRUE(CreateProcessDefaults(&profile));
}

// Every change is written at once; recording gives one ProcessManager line per setting on OK,
// without the counter while numbering is off and without the confirmation while appending.
TEST_F(ImProcSheet, ProcessDefaultsDialogWritesAtOnceAndRecordsItsSettingsOnOk)
{
    ASSERT_TRUE(StartRecording());
    CProcessDefaults* defaults = GetProcessDefaults();
    // The dialog starts from overwrite, so the append value read back afterwards must come from
    // the selection made in it.
    defaults->SetLongParam(PRC_FILEACCESS, PRCFA_OVERWRITE);
    defaults->SetLongParam(PRC_FILEINCENABLE, 0);

    CProcessDefaultsDlg dialog(main);
    // DoModal does not return until the dialog is closed, so the clicks are queued first and run
    // inside its event loop. The lambda may capture by reference because it has run by the time
    // DoModal returns.
    QTimer::singleShot(0, [&] {
        dialog.SelectControlItem(CProcessDefaultsDlg::IDC_EXISTING, 1); // "Append to"
        dialog.SelectControlItem(CProcessDefaultsDlg::IDC_SAVE, 1);     // AutoSave
        dialog.ClickControl(fw::IDOK);
    });
    dialog.DoModal();
    int32_t v = 0;
    defaults->GetLongParam(PRC_FILEACCESS, &v);
    EXPECT_EQ(v, PRCFA_APPEND);
    defaults->GetLongParam(PRC_AUTOSAVE, &v);
    EXPECT_EQ(v, PRCAS_AUTO);
    const QStringList lines = StopRecording();
    // Values the test does not touch are recorded as well: PRC_DISPLAYOUTPUT is False because the
    // fixture set it to 0.
    const QStringList want = {
        QStringLiteral("Dim Obj1: Set Obj1 = CreateObject(\"Pellam32.ProcessManager\")"),
        QStringLiteral("Obj1.SetProcParam PRC_FILEINCENABLE, False ' use file increment"),
        QStringLiteral("Obj1.SetProcParam PRC_FILEACCESS, PRCFA_APPEND ' set file options to append"),
        QStringLiteral("Obj1.SetProcParam PRC_AUTOSAVE, PRCAS_AUTO ' set save options to auto-save"),
        QStringLiteral("Obj1.SetProcParam PRC_DISPLAYOUTPUT, False ' display output"),
        QStringLiteral("Obj1.SetProcParam PRC_NEWWINDOW, True ' use new window"),
    };
    // Compared as one text, so that a missing, extra or misplaced line shows the whole recording
    // in the failure message.
    EXPECT_EQ(lines.join(QLatin1Char('\n')).toStdString(), want.join(QLatin1Char('\n')).toStdString());
}

// The Look Up Table sheet builds "LUT.bin" from a three-line text and maps the file through it.
TEST_F(ImProcSheet, LookUpTableSheetBuildsTheBinaryTableAndMapsTheFile)
{
    const QString text = dir.filePath(QStringLiteral("table.txt"));
    {
        // The inner block closes the file, and so writes it out, before the page reads it. Each
        // line gives a pixel value and its output.
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("0 100\n2000 300\n4000 5000\n");
    }
    CpsImProc* sheet = Open(32963, Out("mapped"));
    ASSERT_NE(sheet, nullptr);
    auto* page = dynamic_cast<CppLookUpTable*>(sheet->OperationPage());
    ASSERT_NE(page, nullptr);
    // The button is off until a text file is named, and goes off again below when that text cannot
    // be used.
    EXPECT_FALSE(page->GetControl(CppLookUpTable::IDC_CREATE)->isEnabled());
    page->SetTextFile(text);
    ASSERT_TRUE(page->GetControl(CppLookUpTable::IDC_CREATE)->isEnabled());
    ASSERT_TRUE(page->ClickControl(CppLookUpTable::IDC_CREATE));
    const std::unique_ptr<uint8_t[]> table = LoadLookUpTableFile();
    ASSERT_NE(table, nullptr);
    uint16_t entry = 0;
    // Entries take two bytes, so value 1000 lies at byte 2000. Between the points 0 to 100 and
    // 2000 to 300 it gets 100 + 200 x 1000 / 2000 = 200.
    std::memcpy(&entry, table.get() + 2 * 1000, 2);
    EXPECT_EQ(entry, 200); // halfway between 100 and 300

    ASSERT_TRUE(sheet->PressButton(fw::ID_APPLY_NOW));
    for (int f = 1; f <= kFrames; ++f) {
        cv::Mat want(kH, kW, CV_64F);
        for (int i = 0; i < kW * kH; ++i) {
            // The expected pixel is looked up in the stored table and not interpolated again, so
            // this part tests the mapping alone. 16-bit values are exact in float, which allows a
            // difference of 0.
            std::memcpy(&entry, table.get() + 2 * size_t(frames[size_t(f - 1)].at<double>(i)), 2);
            want.at<double>(i) = entry;
        }
        EXPECT_EQ(cv::norm(FloatResult(f), want, cv::NORM_INF), 0.0);
    }
    // A bad text builds nothing and disables the button.
    {
        // Opening with WriteOnly discards the earlier, good text. The second line now begins with
        // a word where a number belongs.
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("0 100\nten 3\n");
    }
    const size_t before = fw::MessageBoxService::Log().size();
    EXPECT_FALSE(page->CreateBinaryTable());
    EXPECT_FALSE(page->GetControl(CppLookUpTable::IDC_CREATE)->isEnabled());
    ASSERT_EQ(fw::MessageBoxService::Log().size(), before + 1) << "the failure is told";
    EXPECT_TRUE(fw::MessageBoxService::Log().back().text.startsWith(
        QStringLiteral("Cannot Build A Binary LUT From ")));
    sheet->PressButton(fw::IDCANCEL);
}

// The Custom Filter sheet: the sum follows the grid, the run filters with the chosen side's
// kernel, and closing the sheet keeps the kernels in their CustFilt.dat slot.
TEST_F(ImProcSheet, CustomFilterSheetSumsItsGridRunsItsKernelAndKeepsItOnClose)
{
    // Without the file the page asks whether to load the defaults. The Yes policy on the next line
    // must be in force before Open, because the question can come while the sheet opens.
    QFile::remove(QString::fromStdString(custfilt::WritePathOf(custfilt::kKernelFileNameId)));
    fw::ScopedMessageBoxPolicy yes({fw::IDYES}); // no CustFilt.dat: load the defaults
    CpsImProc* sheet = Open(32962, Out("custom"));
    ASSERT_NE(sheet, nullptr);
    auto* page = dynamic_cast<CppPEFilterMatrix*>(sheet->OperationPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->KernelSide(), 5);
    // The default 5 x 5 kernel is an average: 25 weights of 1/25.
    EXPECT_NEAR(page->KernelValues()[0], 1.0 / 25, 1e-15);
    page->SelectControlItem(CppPEFilterMatrix::IDC_SIZE, 0); // 3 x 3
    ASSERT_EQ(page->KernelSide(), 3);
    auto* table = qobject_cast<QTableWidget*>(page->GetControl(CppPEFilterMatrix::IDC_GRID));
    ASSERT_NE(table, nullptr);
    // Fills the 3 x 3 grid row by row through its items: cell 5 goes to row 1, column 2. Setting
    // the text is what makes the page update its sum and kernel values.
    auto type = [&](std::initializer_list<const char*> cells) {
        int i = 0;
        for (const char* c : cells) {
            table->item(i / 3, i % 3)->setText(QString::fromLatin1(c));
            ++i;
        }
    };
    type({"1", "1", "1", "1", "1", "1", "1", "1", "1"});
    EXPECT_EQ(page->GetDlgItemText(CppPEFilterMatrix::IDC_SUM), QStringLiteral("Filter Sum = 9"));
    type({"-1", "-1", "-1", "-1", "8", "-1", "-1", "-1", "-1"});
    EXPECT_EQ(page->GetDlgItemText(CppPEFilterMatrix::IDC_SUM), QStringLiteral("Filter Sum = 0"));
    // This is kLaplacian again, with one entry mistyped; because "1e" reads as 1, the Filter
    // reference can be used below.
    type({"0", "1e", "0", "1", "-4", "1", "0", "1", "0"}); // "1e" reads as 1
    EXPECT_EQ(page->KernelValues()[1], 1.0);

    ASSERT_TRUE(sheet->PressButton(fw::ID_APPLY_NOW));
    for (int f = 1; f <= kFrames; ++f)
        EXPECT_LE(cv::norm(FloatResult(f), AsFloat(Filter(frames[size_t(f - 1)])), cv::NORM_INF), 1e-3);
    sheet->PressButton(fw::IDCANCEL);
    // The sheet was closed with Cancel, and the typed kernel must be stored all the same.
    const std::unique_ptr<double[]> kept = LoadCustomKernel(3);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(std::vector<double>(kept.get(), kept.get() + 9),
              (std::vector<double>{0, 1, 0, 1, -4, 1, 0, 1, 0}));
    const std::unique_ptr<double[]> five = LoadCustomKernel(5);
    // Index 12 is the centre of the 5 x 5 kernel, row 2 and column 2. Only the 3 x 3 kernel was
    // edited, so this one still holds the default.
    EXPECT_NEAR(five[12], 1.0 / 25, 1e-15) << "the other sides keep their defaults";
}

// Pellam32.QVIP on a script's arrays: the filter of a 16 x 8 float array equals OpenCV; a
// destination smaller than the output, a missing one and a kernel that is no doubles refuse.
TEST_F(ProcObjects, QvipFiltersAScriptsFloatArrayInItsMemoryAndRefusesShortArrays)
{
    // The first script index is the column and runs fastest in memory, so src(15, 7) is 16 wide
    // and 8 high. small holds 16 values where 128 are needed. r becomes 1 even for that refused
    // call, so the refusal is seen from small staying 0. ki has the right shape but holds longs.
    // The last call is the good one, and its output is passed out through MsgBox.
    const QString body = QStringLiteral(
        "Dim q, conv, src(15, 7), dst(15, 7), small(3, 3), k(2, 2), ki(2, 2), i, j, r, t\r\n"
        "For j = 0 To 7\r\n  For i = 0 To 15\r\n    src(i, j) = (i * 7 + j * 13) Mod 50\r\n"
        "    dst(i, j) = 0\r\n  Next\r\nNext\r\n"
        "For j = 0 To 3\r\n  For i = 0 To 3\r\n    small(i, j) = 0\r\n  Next\r\nNext\r\n"
        "For j = 0 To 2\r\n  For i = 0 To 2\r\n    k(i, j) = 0\r\n    ki(i, j) = 0\r\n  Next\r\nNext\r\n"
        "k(1, 0) = 1: k(0, 1) = 1: k(1, 1) = -4: k(2, 1) = 1: k(1, 2) = 1\r\n"
        "Set conv = CreateObject(\"Pellam32.ArrayConverter\")\r\n"
        "conv.Convert src, vbSingle\r\nconv.Convert dst, vbSingle\r\nconv.Convert small, vbSingle\r\n"
        "conv.Convert k, vbDouble\r\nconv.Convert ki, vbLong\r\n"
        "Set q = CreateObject(\"Pellam32.QVIP\")\r\n"
        "q.Create FILTERING\r\n"
        "r = 0\r\nq.Process src, small, k, r\r\n"
        "If r <> 1 Then Err.Raise 1001, , \"retval \" & r\r\n"
        "If small(0, 0) <> 0 Then Err.Raise 1002, , \"short destination written\"\r\n"
        "q.Process src, dst, ki, r\r\n"
        "If dst(5, 5) <> 0 Then Err.Raise 1003, , \"integer kernel used\"\r\n"
        "q.Process src, dst, k, r\r\n"
        "t = \"\"\r\n"
        "For j = 0 To 7\r\n  For i = 0 To 15\r\n    t = t & dst(i, j) & \" \"\r\n  Next\r\nNext\r\n"
        "MsgBox t\r\n");
    QString shown;
    ASSERT_EQ(lumetra::test::RunVbScript(body, &shown), com::S_OK) << shown.toStdString();
    cv::Mat src(8, 16, CV_64F), want;
    // The same formula as in the script, with i as column and j as row.
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 16; ++i)
            src.at<double>(j, i) = (i * 7 + j * 13) % 50;
    cv::filter2D(src, want, CV_64F, cv::Mat(3, 3, CV_64F, const_cast<double*>(kLaplacian)), cv::Point(1, 1),
                 0, cv::BORDER_REPLICATE);
    // The script prints row by row, which is also how at() counts with one index. All inputs and
    // weights are whole numbers, so the comparison can be exact.
    const QStringList values = shown.trimmed().split(QLatin1Char(' '));
    ASSERT_EQ(values.size(), 16 * 8) << shown.toStdString();
    for (int i = 0; i < 16 * 8; ++i)
        EXPECT_EQ(values[i].toDouble(), want.at<double>(i)) << i;
}

// Pellam32.QVDP: array 1 alone on a fresh fast-math process sets the geometry from it; a second
// call keeps that geometry and refuses an array smaller than it; a one-dimensional array given
// to SetParam is refused.
TEST_F(ProcObjects, QvdpTakesItsGeometryFromTheFirstArrayOnceAndRefusesShorterOnes)
{
    // a is 100 x 20 and is given without a destination. SRC_DATATYPE then reads 3, the type of the
    // vbSingle array. b is only 10 x 10, and after it XPIXELS must still be 100. For the last step
    // r is reused to hold the accumulation setting, which must read the same after the
    // one-dimensional array was offered.
    const QString body = QStringLiteral(
        "Dim q, conv, a(99, 19), b(9, 9), one(5), i, j, r, v\r\n"
        "For j = 0 To 19\r\n  For i = 0 To 99\r\n    a(i, j) = i + j\r\n  Next\r\nNext\r\n"
        "For j = 0 To 9\r\n  For i = 0 To 9\r\n    b(i, j) = 1\r\n  Next\r\nNext\r\n"
        "Set conv = CreateObject(\"Pellam32.ArrayConverter\")\r\n"
        "conv.Convert a, vbSingle\r\nconv.Convert b, vbSingle\r\n"
        "Set q = CreateObject(\"Pellam32.QVDP\")\r\n"
        "q.Create FASTMATH_PROCESSING\r\n"
        "q.Process a, , , , r\r\n"
        "If r <> 1 Then Err.Raise 1001, , \"retval\"\r\n"
        "q.GetParam XPIXELS, v\r\nIf v <> 100 Then Err.Raise 1002, , \"x \" & v\r\n"
        "q.GetParam YPIXELS, v\r\nIf v <> 20 Then Err.Raise 1003, , \"y \" & v\r\n"
        "q.GetParam SRC_DATATYPE, v\r\nIf v <> 3 Then Err.Raise 1004, , \"type \" & v\r\n"
        "q.Process b, , , , r\r\n"
        "q.GetParam XPIXELS, v\r\nIf v <> 100 Then Err.Raise 1005, , \"kept \" & v\r\n"
        "q.GetParam FASTMATH_ACCUMULATIONS, r\r\n"
        "q.SetParam FASTMATH_ACCUMULATIONS, one\r\n"
        "q.GetParam FASTMATH_ACCUMULATIONS, v\r\nIf v <> r Then Err.Raise 1006, , \"1-d \" & v\r\n");
    QString shown;
    ASSERT_EQ(lumetra::test::RunVbScript(body, &shown), com::S_OK) << shown.toStdString();
}

// The photon-estimation sheet: OK writes the filter's side and its five kernels, so the next
// run's custom filter (which reads CustFilt.dat) uses what the grid shows; No to Load Defaults
// changes nothing. (The switches go to the settings object, which needs a controller.)
TEST_F(ImProcSheet, PhotonEstimationSheetOkWritesTheSideAndTheKernels)
{
    auto* sheet = new CpsPhotonEstimation(QStringLiteral("Photon Estimation Setup"), nullptr, 0);
    ASSERT_TRUE(sheet->Create(nullptr, false));
    // The filter page is made active before its size list and grid are used.
    sheet->SetActivePage(sheet->FilterPage());
    CppPEFilterMatrix* filter = sheet->FilterPage();
    filter->SelectControlItem(CppPEFilterMatrix::IDC_SIZE, 0); // 3 x 3
    ASSERT_EQ(filter->KernelSide(), 3);
    auto* table = qobject_cast<QTableWidget*>(filter->GetControl(CppPEFilterMatrix::IDC_GRID));
    ASSERT_NE(table, nullptr);
    const char* cells[] = {"0", "1", "0", "1", "-4", "1", "0", "1", "0"};
    // Typed row by row; value 4, the -4, lands in the centre cell and is the one checked before
    // and after the question.
    for (int i = 0; i < 9; ++i)
        table->item(i / 3, i % 3)->setText(QString::fromLatin1(cells[i]));
    EXPECT_EQ(filter->KernelValues()[4], -4.0);
    {
        // The block limits the No answer to this one click, and the policy's own log proves that
        // exactly one question was asked.
        fw::ScopedMessageBoxPolicy no({fw::IDNO});
        filter->ClickControl(CppPEFilterMatrix::IDC_DEFAULTS);
        ASSERT_EQ(no.Log().size(), 1u);
    }
    EXPECT_EQ(filter->KernelValues()[4], -4.0) << "No keeps the kernels";
    ASSERT_TRUE(sheet->PressButton(fw::IDOK));

    int32_t side = 0;
    // The sheet host returns a value only if its stored size matches, so this read also checks
    // that the side was written as a 32-bit number.
    ASSERT_TRUE(sheetHost.ReadPhotonRegistryValue("Filter Matrix Size", sizeof side, &side));
    EXPECT_EQ(side, 3);
    const std::unique_ptr<double[]> kept = LoadCustomKernel(3);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(std::vector<double>(kept.get(), kept.get() + 9), (std::vector<double>{0, 1, 0, 1, -4, 1, 0, 1, 0}));
}

// A typed by-reference result gets the value in its type (a text reference nothing); a smaller
// second array is refused; a background array given to SetParam is held by the object, so a ReDim of the script's array
// before Process leaves the library nothing dangling; QVIP without a destination refuses.
TEST_F(ProcObjects, ScriptObjectsKeepResultTypesAndHoldWhatSetParamGave)
{
    // The background of 10 is handed over by SetParam, and the script's own array is replaced
    // before Process runs. The subtraction still has to work, so the object must have kept the old
    // array.
    const QString body = QStringLiteral(
        "Dim q, conv, bg(7, 3), src(7, 3), dst(7, 3), i, j, r, t\r\n"
        "For j = 0 To 3\r\n  For i = 0 To 7\r\n    bg(i, j) = 10: src(i, j) = 100 + i + 8 * j: dst(i, j) = 0\r\n"
        "  Next\r\nNext\r\n"
        "Set conv = CreateObject(\"Pellam32.ArrayConverter\")\r\n"
        "conv.Convert bg, vbSingle\r\nconv.Convert src, vbSingle\r\nconv.Convert dst, vbSingle\r\n"
        "Set q = CreateObject(\"Pellam32.QVDP\")\r\n"
        "q.Create FASTMATH_PROCESSING\r\n"
        "q.SetParam FASTMATH_MATH_MODE, 1, r\r\n"
        "q.SetParam BACK_DATATYPE, 3, r\r\n"
        "q.SetParam BKGND_BFR_PTR, bg, r\r\n"
        "ReDim bg(0, 0)\r\n"
        "q.Process src, dst, , , r\r\n"
        "t = \"\"\r\n"
        "For j = 0 To 3\r\n  For i = 0 To 7\r\n    t = t & dst(i, j) & \" \"\r\n  Next\r\nNext\r\n"
        "MsgBox t\r\n");
    QString shown;
    ASSERT_EQ(lumetra::test::RunVbScript(body, &shown), com::S_OK) << shown.toStdString();
    const QStringList values = shown.trimmed().split(QLatin1Char(' '));
    ASSERT_EQ(values.size(), 32) << shown.toStdString();
    // Element i of the output is column i % 8 of row i / 8, with source value 100 + i. Less the
    // background of 10 that is 90 + i: element 9 is 109 - 10 = 99.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(values[i].toDouble(), 90.0 + i) << i;

    // The rest calls the objects directly, where the test can choose the exact type behind each
    // by-reference argument.
    com::ComPtr<com::Dispatch> qvdp;
    ASSERT_EQ(com::ClassRegistry::CreateObject(QStringLiteral("Pellam32.QVDP"), qvdp), com::S_OK);
    constexpr int32_t kFastMath = 1, kBackDataType = 612; // FASTMATH_PROCESSING, BACK_DATATYPE
    ASSERT_EQ(qvdp->Call(QStringLiteral("Create"), {com::Variant(kFastMath)}), com::S_OK);
    int16_t set = 0;
    ASSERT_EQ(qvdp->Call(QStringLiteral("SetParam"), {com::Variant(kBackDataType), com::Variant(int32_t(3)),
                                                      com::Variant::Ref(com::VT_I2, &set)}),
              com::S_OK);
    int16_t word = 0;
    com::Variant wordRef = com::Variant::Ref(com::VT_I2, &word);
    // The argument refers to a variant that itself refers to word, so the value has to pass
    // through both and be stored as 16 bits.
    EXPECT_EQ(qvdp->Call(QStringLiteral("GetParam"), {com::Variant(kBackDataType), com::Variant::Ref(&wordRef)}),
              com::S_OK);
    EXPECT_EQ(word, 3);
    // A text target is left as it was while the call still returns S_OK, so a caller cannot tell
    // from the HRESULT that nothing was stored.
    QString text = QStringLiteral("kept");
    com::Variant textRef = com::Variant::Ref(com::VT_BSTR, &text);
    EXPECT_EQ(qvdp->Call(QStringLiteral("GetParam"), {com::Variant(kBackDataType), com::Variant::Ref(&textRef)}),
              com::S_OK);
    EXPECT_EQ(text, QStringLiteral("kept"));
    // On a fresh process the first array sets the geometry; a smaller one later is refused.
    ASSERT_EQ(qvdp->Call(QStringLiteral("Create"), {com::Variant(kFastMath)}), com::S_OK);
    // The first array is 8 x 4, 32 values; the second has only 4 and would be read past its end
    // with the first one's geometry.
    const com::SafeArrayBound frame[] = {{8, 0}, {4, 0}}, small[] = {{2, 0}, {2, 0}};
    com::Variant first(com::SafeArray::Create(com::VT_R4, frame)), second(com::SafeArray::Create(com::VT_R4, small));
    com::Variant out(com::SafeArray::Create(com::VT_R4, frame));
    int16_t done = 0;
    EXPECT_EQ(qvdp->Call(QStringLiteral("Process"), {com::Variant::Ref(&first), com::Variant::Ref(&out),
                                                     com::Variant::Missing(), com::Variant::Missing(),
                                                     com::Variant::Ref(com::VT_I2, &done)}),
              com::S_OK);
    // The destination is still large enough, so S_FALSE can only come from the smaller source.
    EXPECT_EQ(qvdp->Call(QStringLiteral("Process"), {com::Variant::Ref(&second), com::Variant::Ref(&out),
                                                     com::Variant::Missing(), com::Variant::Missing(),
                                                     com::Variant::Ref(com::VT_I2, &done)}),
              com::S_FALSE);
    // The result argument reads 1 after the refused call too; only the HRESULT tells the two calls
    // apart.
    EXPECT_EQ(done, 1);

    com::ComPtr<com::Dispatch> qvip;
    ASSERT_EQ(com::ClassRegistry::CreateObject(QStringLiteral("Pellam32.QVIP"), qvip), com::S_OK);
    ASSERT_EQ(qvip->Call(QStringLiteral("Create"), {com::Variant(int32_t(3))}), com::S_OK); // FILTERING
    const com::SafeArrayBound b[] = {{4, 0}, {4, 0}};
    com::Variant src(com::SafeArray::Create(com::VT_R4, b));
    int16_t ret = 0;
    // Both the destination and the kernel are missing. As with the other object, the refusal shows
    // as S_FALSE while ret is 1.
    EXPECT_EQ(qvip->Call(QStringLiteral("Process"), {com::Variant::Ref(&src), com::Variant::Missing(),
                                                     com::Variant::Missing(), com::Variant::Ref(com::VT_I2, &ret)}),
              com::S_FALSE);
    EXPECT_EQ(ret, 1);
}

// The shared counter starts at 1 and two numbered outputs leave it at 3.
TEST_F(ProcObjects, SGetProcParamReadsTheCounterAfterTwoNumberedOutputs)
{
    // Numbering is switched on and set to 1, then the same output name is run twice. Each run uses
    // the current number and moves it on, 1 then 2, so 3 is left. The kernel has a single 1 at its
    // centre and copies the frames, as the pixels do not matter here.
    const QString body =
        QStringLiteral("Dim pm, code\r\n"
                       "Set pm = CreateObject(\"Pellam32.ProcessManager\")\r\n"
                       "pm.SetProcParam PRC_FILEINCENABLE, True, code\r\n"
                       "pm.SetProcParam PRC_FILEINCCOUNT, 1, code\r\n"
                       "Set proc = CreateObject(\"Pellam32.ProcFilter\")\r\n"
                       "proc.SetKernel Array(0, 0, 0, 0, 1, 0, 0, 0, 0)\r\n"
                       "proc.Run inp, \"%1\", X_DOUBLE, res, doc\r\n"
                       "proc.Run inp, \"%1\", X_DOUBLE, res, doc\r\n"
                       "If res <> 0 Then Err.Raise 1001, , \"run \" & res\r\n"
                       "pm.SGetProcParam 4, code, v\r\n"
                       "If v <> 3 Or code <> 0 Or TypeName(code) <> \"Long\" Then "
                       "Err.Raise 1002, , v & \" \" & TypeName(code)\r\n")
            .arg(Out("numbered"));
    QString shown;
    ASSERT_EQ(lumetra::test::RunVbScript(Script(body), &shown), com::S_OK) << shown.toStdString();
    ASSERT_EQ(services.created.size(), 2u);
    // The number goes between the name and the extension, so the second run makes a new file and
    // does not meet the first.
    EXPECT_TRUE(services.created[0]->GetPathName().endsWith(QStringLiteral("numbered1.kxd")))
        << services.created[0]->GetPathName().toStdString();
    EXPECT_TRUE(services.created[1]->GetPathName().endsWith(QStringLiteral("numbered2.kxd")));
}
