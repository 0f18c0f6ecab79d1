// The image-math engine on 4 x 3 x 2 native files (A uint16, B float): every operator with a
// file and a constant B against values worked out by hand from the operator's definition, a
// single-frame B over three frames, staged sub-ranges and their calibration, and every
// refusal with its code and without an output.
#include "tests/automation/procmath/MathTestShell.h"

#include "documents/CalibRecord.h"
#include "documents/DataType.h"
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "libs/qvdp/Qvdp.h"
#include "processing/ImageMathProcess.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using lumetra::test::MathTestShell;

namespace {

// A frame has 12 pixels. The width of 4 matches the period of 4 in PixelB, so in a file of this
// width the first column of B is 0 in every row, which gives division its zero divisor.
constexpr int kW = 4, kH = 3;

// A's pixels: frame 1 starts with a 0 (logarithms, NOT); B's hold 0, negatives and halves.
double PixelA(int f, int i) { return f == 1 && i == 0 ? 0 : 10 * f + i; }
// The four columns are 0, -0.5, 2, 4.5 in frame 1 and 0, 0.5, 3, 5.5 in frame 2. All are exact in
// binary, so sums and differences with A can be compared with plain equality.
double PixelB(int f, int i) { return i % 4 == 0 ? 0 : 2.5 * (i % 4) - 4 + f; }

// Rounds halves away from zero: the cast drops the fraction towards zero, so 0.5 is first added on
// the value's own side. 4.5 becomes 5, -2.5 becomes -3 and -0.5 becomes -1. The bitwise operators
// in the table need it to turn pixels into integers.
int64_t Round(double v) { return int64_t(v < 0 ? v - 0.5 : v + 0.5); }

// Each test gets its own temporary folder, shell and pair of input files. Inputs are written,
// saved and closed before a run, so the engine has to open them by path, as it would a user's
// files. Results stay with the shell until TearDown, which lets a test look into them after the
// process object is gone.
class ImageMathEngine : public testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion here keeps the test body from running, but GoogleTest still calls
        // TearDown.
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(shell.Install());
        // Only A carries a calibration, so one found in a result can have come from nowhere else.
        pathA = Make("a.kxd", X_UINT16, 2, PixelA, true);
        pathB = Make("b.kxd", X_FLOAT, 2, PixelB, false);
    }
    void TearDown() override { shell.Remove(); }

    // Writes one native file and returns its path. The path comes back even when the document
    // could not be created, because ASSERT macros need a void function; the failure is recorded
    // with EXPECT and shows again when the run can't open the file.
    QString Make(const char* name, int32_t type, int frames, double (*pixel)(int, int), bool calibrated,
                 int w = kW, int h = kH)
    {
        const QString path = dir.filePath(QLatin1String(name));
        NewFileInfo info;
        info.xdim = uint32_t(w);
        info.ydim = uint32_t(h);
        info.frames = uint32_t(frames);
        info.dataType = type;
        info.name = path;
        CPellamDoc* d = shell.host.OpenDataDocument(QString(), &info, false);
        EXPECT_NE(d, nullptr);
        if (!d) return path;
        for (int f = 1; f <= frames; ++f) {
            // Frames count from 1, and so do the x and y given to SetPixel, while i counts from 0
            // along the rows. With w = 4, i = 5 is x 2, y 2.
            CDataBlock* block = d->GetFramePointer(uint32_t(f), TRUE);
            for (int i = 0; i < w * h; ++i)
                SetPixel(block, i % w + 1, i / w + 1, pixel(f, i));
        }
        // The values 400 and 2 are arbitrary markers; the sub-range test looks for the 2 in its
        // result.
        if (calibrated) {
            CalibRecord calib{};
            calib.valid = 1;
            calib.order = 1;
            calib.coeffs[0] = 400;
            calib.coeffs[1] = 2;
            d->WriteCalibration(calib);
        }
        d->SetParam(DM_LASTFRAMERDY, frames);
        EXPECT_TRUE(d->DoSave(path, TRUE));
        // Once closed, the document is no longer in the host's list, so OpenDataFile loads the
        // file afresh for the engine instead of sharing this object. d must not be used after
        // this.
        shell.host.CloseDocument(d);
        return path;
    }

    // Ranges count from 1 and include both ends, so the whole of a 4 x 3 file is x 1..4 and y
    // 1..3. The type is the caller's claim and need not match the file; one test depends on that.
    static CProcRange Whole(const QString& path, int frames, int32_t type, int w = kW, int h = kH)
    {
        CProcRange r;
        r.value = path;
        r.xStart = r.yStart = r.zStart = 1;
        r.xEnd = w;
        r.yEnd = h;
        r.zEnd = frames;
        r.dataType = type;
        return r;
    }
    // A number in value in place of a path makes the operand a constant. The range members keep
    // their defaults.
    static CProcRange Constant(double c)
    {
        CProcRange r;
        r.value = c;
        return r;
    }

    // Runs and answers the code; the result's pixels of every frame into values.
    int32_t Run(const CProcRange& a, const CProcRange& b, int32_t op, const char* out,
                std::vector<double>* values = nullptr, int32_t outType = X_DOUBLE)
    {
        // The process object dies when this returns, but the result lives on: the shell's services
        // put each created document into the host's list. That keeps last usable until TearDown.
        CImageMathProcess process;
        CPellamDoc* result = nullptr;
        const int32_t code = process.Run(a, b, op, dir.filePath(QLatin1String(out)), outType, &result);
        // After a refusal values keeps what an earlier run left in it, so callers check the code
        // before they read the pixels.
        if (values && result) {
            int32_t x = 0, y = 0, frames = 0;
            result->GetParam(DM_XDIM, x);
            result->GetParam(DM_YDIM, y);
            result->GetParam(DM_NUMFRAMES, frames);
            values->clear();
            // Pixels are appended frame by frame and row by row, so pixel i of frame f lands at (f
            // - 1) * x * y + i. In a 4 x 3 result, x 2, y 3 of frame 2 has i = 9 and index 21.
            for (int f = 1; f <= frames; ++f) {
                CDataBlock* block = result->GetFramePointer(uint32_t(f), FALSE);
                for (int i = 0; i < x * y; ++i)
                    values->push_back(GetPixel(block, i % x + 1, i / x + 1));
            }
        }
        // Set on refusals as well, where it becomes null, so it never points to the result of an
        // earlier run.
        last = result;
        return code;
    }

    QTemporaryDir dir;
    MathTestShell shell;
    QString pathA, pathB;
    CPellamDoc* last = nullptr;
};

// Pairs an operator code with the function that computes the expected pixel. Both operands are
// passed in every case; the unary operators ignore the second.
struct OperatorCase
{
    int32_t op;
    std::function<double(double, double)> value;
};

// The operators as the library defines them (docs/processing.md).
const OperatorCase kOperators[] = {
    {IMAGEMATH_ABSOLUTE, [](double a, double) { return std::fabs(a); }},
    {IMAGEMATH_ADDITION, [](double a, double b) { return a + b; }},
    {IMAGEMATH_AND, [](double a, double b) { return double(Round(a) & Round(b)); }},
    {IMAGEMATH_COMPLEMENT, [](double a, double) { return 65535 - a; }},
    {IMAGEMATH_DIVISION, [](double a, double b) { return b == 0 ? 0 : a / b; }},
    {IMAGEMATH_LOG10, [](double a, double) { return a > 0 ? std::log10(a) : 0; }},
    {IMAGEMATH_MAX, [](double a, double b) { return std::max(a, b); }},
    {IMAGEMATH_MIN, [](double a, double b) { return std::min(a, b); }},
    {IMAGEMATH_MULTIPLICATION, [](double a, double b) { return a * b; }},
    {IMAGEMATH_NATURALLOG, [](double a, double) { return a > 0 ? std::log(a) : 0; }},
    {IMAGEMATH_NOT, [](double a, double) { return a == 0 ? 1.0 : 0.0; }},
    {IMAGEMATH_OR, [](double a, double b) { return double(Round(a) | Round(b)); }},
    {IMAGEMATH_SQUARED, [](double a, double) { return a * a; }},
    {IMAGEMATH_SQUAREROOT, [](double a, double) { return std::sqrt(a); }},
    {IMAGEMATH_SUBTRACTION, [](double a, double b) { return a - b; }},
    {IMAGEMATH_XOR, [](double a, double b) { return double(Round(a) ^ Round(b)); }},
};

// Runs the 16 operators twice each, once with file B and once with -2.5. The negative half
// exercises the rounding before the bitwise operators: it becomes -3, so for A = 11 AND gives 9,
// OR gives -1 and XOR gives -10.
TEST_F(ImageMathEngine, EveryOperatorWithAFileAndWithAConstantGivesItsDefinedValues)
{
    for (const OperatorCase& c : kOperators) {
        for (const bool constant : {false, true}) {
            // The loops share one assertion line, so the trace is what tells which operator and
            // which kind of B failed.
            SCOPED_TRACE(testing::Message() << "operator " << c.op << (constant ? " constant" : " file"));
            std::vector<double> got;
            const CProcRange b = constant ? Constant(-2.5) : Whole(pathB, 2, X_FLOAT);
            ASSERT_EQ(Run(Whole(pathA, 2, X_UINT16), b, c.op, constant ? "outc" : "outf", &got), PROCERR_NOERROR);
            // Has to be fatal: the loops below index got up to 23 and would run past the end of a
            // shorter result.
            ASSERT_EQ(got.size(), std::size_t(2 * kW * kH));
            // The small tolerance is for the logarithms, roots and quotients, whose last bits may
            // differ between two ways of computing them.
            for (int f = 1; f <= 2; ++f)
                for (int i = 0; i < kW * kH; ++i)
                    EXPECT_NEAR(got[std::size_t((f - 1) * kW * kH + i)],
                                c.value(PixelA(f, i), constant ? -2.5 : PixelB(f, i)), 1e-12)
                        << "frame " << f << " pixel " << i;
        }
    }
}

// Compares with literal numbers, so a mistake shared by the engine and the operator table above
// would still show up here.
TEST_F(ImageMathEngine, SubtractionAndAbsoluteValueMatchTheHandTables)
{
    std::vector<double> got;
    ASSERT_EQ(Run(Whole(pathA, 2, X_UINT16), Whole(pathB, 2, X_FLOAT), IMAGEMATH_SUBTRACTION, "diff", &got), 0);
    // Frame 1 of A is 0, 11, 12, 13 and so on, and each row of B is 0, -0.5, 2, 4.5. The first row
    // is therefore 0 - 0, 11 + 0.5, 12 - 2 and 13 - 4.5.
    const std::vector<double> frame1 = {0, 11.5, 10, 8.5, 14, 15.5, 14, 12.5, 18, 19.5, 18, 16.5};
    EXPECT_EQ(std::vector<double>(got.begin(), got.begin() + 12), frame1);
    // Into uint16 the negative constant difference saturates at 0 and halves round away from zero.
    ASSERT_EQ(Run(Whole(pathA, 2, X_UINT16), Constant(10.5), IMAGEMATH_SUBTRACTION, "sat", &got, X_UINT16), 0);
    // The differences are -10.5, 0.5, 1.5, 2.5 up to 10.5. The 0.5 and 2.5 separate this rounding
    // from rounding to even, which would give 0 and 2 instead of 1 and 3.
    const std::vector<double> sat1 = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    EXPECT_EQ(std::vector<double>(got.begin(), got.begin() + 12), sat1);
}

// The expected sums use frame 1 of B throughout. PixelB grows by 1 per frame outside its zero
// column, so an engine that moved on in B would miss them.
TEST_F(ImageMathEngine, ASingleFrameBIsAppliedToEveryFrameOfA)
{
    const QString three = Make("three.kxd", X_UINT16, 3, PixelA, false);
    const QString one = Make("one.kxd", X_FLOAT, 1, PixelB, false);
    std::vector<double> got;
    ASSERT_EQ(Run(Whole(three, 3, X_UINT16), Whole(one, 1, X_FLOAT), IMAGEMATH_ADDITION, "sum", &got), 0);
    ASSERT_EQ(got.size(), std::size_t(3 * kW * kH));
    for (int f = 1; f <= 3; ++f)
        for (int i = 0; i < kW * kH; ++i)
            EXPECT_EQ(got[std::size_t((f - 1) * kW * kH + i)], PixelA(f, i) + PixelB(1, i));
    // The result must also report its three frames as ready, not just contain them.
    int32_t ready = 0;
    last->GetParam(DM_LASTFRAMERDY, ready);
    EXPECT_EQ(ready, 3);
    // Three frames of B against two of A is neither A's count nor one.
    const QString threeB = Make("threeb.kxd", X_FLOAT, 3, PixelB, false);
    EXPECT_EQ(Run(Whole(pathA, 2, X_UINT16), Whole(threeB, 3, X_FLOAT), IMAGEMATH_ADDITION, "bad"),
              PROCERR_ABSIZEMISMATCH);
}

TEST_F(ImageMathEngine, AStagedSubRangeReadsTheRegionAndCarriesCalibrationOnlyAtFullWidth)
{
    // A uint16 and B float over x 2..4, y 2..3 of frame 2: each staged with its own pixel size.
    CProcRange a = Whole(pathA, 2, X_FLOAT); // the range's type is not what the file holds
    // Only the starts move. The ends stay at 4, 3 and 2 from Whole, which leaves 3 x 2 pixels of
    // one frame.
    a.xStart = 2;
    a.yStart = 2;
    a.zStart = 2;
    // The types claimed for A and B are swapped against what the files hold. Reading either file
    // with the claimed pixel size would pick up the wrong bytes and fail the comparison.
    CProcRange b = Whole(pathB, 2, X_UINT16);
    b.xStart = 2;
    b.yStart = 2;
    b.zStart = b.zEnd = 2;
    std::vector<double> got;
    ASSERT_EQ(Run(a, b, IMAGEMATH_ADDITION, "part", &got), 0);
    // x and y count from 0 here, so the loops start at i = 5, which is x 2, y 2 in the file. The
    // first value is 25 + 0.5 = 25.5.
    std::vector<double> want;
    for (int y = 1; y < 3; ++y)
        for (int x = 1; x < 4; ++x)
            want.push_back(PixelA(2, y * kW + x) + PixelB(2, y * kW + x));
    EXPECT_EQ(got, want);
    CalibRecord calib{};
    last->ReadCalibration(calib);
    EXPECT_EQ(calib.valid, 0) << "a part of A's width has no calibration";

    // The full width over part of the strips is staged too, and keeps the calibration.
    CProcRange rows = Whole(pathA, 2, X_UINT16);
    // Leaves rows 2 and 3 of both frames at full width. The first result pixel is then i = 4 of
    // frame 1, which is 14 + 1 = 15.
    rows.yStart = 2;
    ASSERT_EQ(Run(rows, Constant(1), IMAGEMATH_ADDITION, "rows", &got), 0);
    EXPECT_EQ(got[0], PixelA(1, kW) + 1);
    last->ReadCalibration(calib);
    EXPECT_EQ(calib.valid, 1);
    EXPECT_EQ(calib.coeffs[1], 2);
}

// Drives a table of bad calls through Run and checks the code of each. The codes also pin the
// order of the checks, since some rows are wrong in more than one way.
TEST_F(ImageMathEngine, RefusalsAnswerTheirCodesAndOpenNoOutput)
{
    const QString wide = Make("wide.kxd", X_FLOAT, 2, PixelB, false, 5, kH);
    // The name has the right extension, so only the content can give the file away.
    const QString notOurs = dir.filePath(QStringLiteral("text.kxd"));
    {
        // The inner block closes the file, and so flushes it, before the engine tries to open it.
        QFile f(notOurs);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is not a data file\n");
    }
    const CProcRange a = Whole(pathA, 2, X_UINT16), b = Whole(pathB, 2, X_FLOAT);
    // Takes the range by value, so a row's change never reaches the shared a and b.
    auto with = [](CProcRange r, const std::function<void(CProcRange&)>& change) {
        change(r);
        return r;
    };
    struct Case
    {
        const char* what;
        CProcRange a, b;
        int32_t op;
        QString out;
        int32_t outType;
        int32_t code;
    };
    const QString out = dir.filePath(QStringLiteral("out"));
    // The range rows for A use a constant B, since with a file B the sizes could be refused first.
    // "B x end past the file" narrows A to 3 columns so that 3..5 matches in size and the range
    // check is reached. "B start past end" shows the opposite: y 3..1 doesn't match A's three
    // rows, and the size code wins over the range code.
    const Case cases[] = {
        {"A not text", with(a, [](CProcRange& r) { r.value = 3.0; }), b, 1, out, X_DOUBLE, PROCERR_BADINPUTA},
        {"A empty", with(a, [](CProcRange& r) { r.value = QString(); }), b, 1, out, X_DOUBLE, PROCERR_BADINPUTA},
        {"B empty text", a, with(b, [](CProcRange& r) { r.value = QString(); }), 1, out, X_DOUBLE,
         PROCERR_BADINPUTB},
        {"B no number", a, with(b, [](CProcRange& r) { r.value = QVariant::fromValue(QList<int>{1}); }), 1, out,
         X_DOUBLE, PROCERR_BADINPUTB},
        {"B empty text for a unary operator", a, with(b, [](CProcRange& r) { r.value = QString(); }), 0, out,
         X_DOUBLE, PROCERR_BADINPUTB},
        {"operator 16", a, b, 16, out, X_DOUBLE, PROCERR_BADOP},
        {"operator -1", a, b, -1, out, X_DOUBLE, PROCERR_BADOP},
        {"A is the output", a, b, 1, pathA, X_DOUBLE, PROCERR_OUTFILECONFLICTA},
        {"A is the output without extension", a, b, 1, dir.filePath(QStringLiteral("a")), X_DOUBLE,
         PROCERR_OUTFILECONFLICTA},
        {"B is the output", a, b, 1, pathB, X_DOUBLE, PROCERR_OUTFILECONFLICTB},
        {"B wider", a, Whole(wide, 2, X_FLOAT, 5, kH), 1, out, X_DOUBLE, PROCERR_ABSIZEMISMATCH},
        {"A missing", with(a, [&](CProcRange& r) { r.value = dir.filePath(QStringLiteral("none.kxd")); }), b, 1,
         out, X_DOUBLE, PROCERR_FILEOPENA},
        {"A not a data file", with(a, [&](CProcRange& r) { r.value = notOurs; }), b, 1, out, X_DOUBLE,
         PROCERR_FILEOPENA},
        {"B missing", a, with(b, [&](CProcRange& r) { r.value = dir.filePath(QStringLiteral("none.kxd")); }), 1,
         out, X_DOUBLE, PROCERR_FILEOPENB},
        {"A z one past the end", with(a, [](CProcRange& r) { r.zEnd = 3; }), Constant(1), 1, out, X_DOUBLE,
         PROCERR_BADRANGEA},
        {"A start past end", with(a, [](CProcRange& r) { r.xStart = 3, r.xEnd = 2; }), Constant(1), 1, out,
         X_DOUBLE, PROCERR_BADRANGEA},
        {"B x end past the file", with(a, [](CProcRange& r) { r.xStart = 2; }),
         with(b, [](CProcRange& r) { r.xStart = 3, r.xEnd = 5; }), 1, out, X_DOUBLE, PROCERR_BADRANGEB},
        {"B start past end", with(a, [](CProcRange& r) { r.zStart = r.zEnd = 1; }),
         with(b, [](CProcRange& r) { r.zStart = 2, r.zEnd = 2, r.yStart = 3, r.yEnd = 1; }), 1, out, X_DOUBLE,
         PROCERR_ABSIZEMISMATCH},
        {"output type 8", a, b, 1, out, 8, PROCERR_BADPARAM},
        {"output type 0", a, b, 1, out, 0, PROCERR_BADPARAM},
    };
    for (const Case& c : cases) {
        CImageMathProcess process;
        // Starts as a non-null pointer that is not a document, so the check below proves that Run
        // itself clears it. It must never be dereferenced.
        CPellamDoc* result = reinterpret_cast<CPellamDoc*>(&process);
        EXPECT_EQ(process.Run(c.a, c.b, c.op, c.out, c.outType, &result), c.code) << c.what;
        EXPECT_EQ(result, nullptr) << c.what;
    }
    // Holds the documents created through the services, which is the engine's way to an output.
    // The input files made through the host don't count.
    EXPECT_TRUE(shell.services.created.empty()) << "no output was created";
    EXPECT_EQ(shell.host.docs.size(), 0u) << "every input was released";

    // A refused output (it would replace an input) is code 10 with the inputs released.
    GetProcessDefaults()->SetLongParam(PRC_FILEACCESS, PRCFA_OVERWRITE);
    CImageMathProcess process;
    // Names the same file as pathB with an extra "./" in the path. The conflict must be found even
    // though overwriting has just been allowed.
    const QString sameAsB = dir.filePath(QStringLiteral("./b.kxd"));
    EXPECT_EQ(process.Run(a, b, 1, sameAsB, X_DOUBLE), PROCERR_OUTFILECONFLICTB);
}

TEST_F(ImageMathEngine, OutputNamesAreComparedAsTheFilesTheyName)
{
    // The current folder belongs to the whole process. Without the restore at the end, later tests
    // would run in a folder that is deleted with this fixture. After the assertion below only
    // EXPECT is used, so a failed check can't skip the restore.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    CProcRange a = Whole(QStringLiteral("a.kxd"), 2, X_UINT16);
    EXPECT_EQ(Run(a, Constant(1), 1, "unused"), PROCERR_NOERROR);
    CImageMathProcess process;
    // Both spellings lead to a.kxd: one through the current folder, the other once the extension
    // has been added.
    EXPECT_EQ(process.Run(a, Constant(1), 1, QStringLiteral("./a.kxd"), X_DOUBLE), PROCERR_OUTFILECONFLICTA);
    EXPECT_EQ(process.Run(a, Constant(1), 1, QStringLiteral("a"), X_DOUBLE), PROCERR_OUTFILECONFLICTA);
    // Names are case-sensitive here: another spelling is another file.
    EXPECT_EQ(process.Run(a, Constant(1), 1, QStringLiteral("A.kxd"), X_DOUBLE), PROCERR_NOERROR);
    QDir::setCurrent(previous);
}

// A cancelled result is closed by the engine although the shell has already listed it. The shell's
// watcher notices this, and TearDown drops the dead pointer before it closes the rest.
TEST_F(ImageMathEngine, AStoppedRunLeavesNoResultBehind)
{
    CImageMathProcess process;
    CPellamDoc* result = nullptr;
    const QString out = dir.filePath(QStringLiteral("stopped"));
    int calls = 0;
    const int32_t code = process.Run(Whole(pathA, 2, X_UINT16), Constant(1), IMAGEMATH_ADDITION, out, X_DOUBLE,
                                     &result, [&](int32_t done, int32_t total) {
                                         EXPECT_EQ(total, 2);
                                         ++calls;
                                         // Returning false asks the engine to stop. The first
                                         // call, with done at 0, lets it continue and the next one
                                         // stops it, so a count of 2 also shows that no call
                                         // follows the refusal.
                                         return done < 1;
                                     });
    EXPECT_EQ(code, CImageMathProcess::kCancelled);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(result, nullptr);
    // Both names are checked because the engine adds the extension to a bare output name.
    EXPECT_FALSE(QFile::exists(out + QStringLiteral(".kxd")));
    EXPECT_FALSE(QFile::exists(out));
}

} // namespace
