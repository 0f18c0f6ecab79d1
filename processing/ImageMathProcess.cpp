// Image math over data files; see ImageMathProcess.h.
#include "processing/ImageMathProcess.h"

#include "documents/CalibRecord.h"
#include "documents/DataBlock.h"
#include "documents/DataType.h"
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "experiment/DocumentServices.h"
#include "libs/qvdp/Qvdp.h"
#include "platform/win32/Paths.h"
#include "processing/ProcDocHelpers.h"
#include "processing/ProcMathFrame.h"

#include <QFileInfo>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Gives 0 when GetParam leaves the variable untouched.
int32_t DocLong(CPellamDoc* d, int32_t id)
{
    int32_t v = 0;
    d->GetParam(id, v);
    return v;
}

// One library process for the run; destroyed on every way out.
struct MathHandle
{
    // A handle of 0 means the library refused; Run tests for it before setting any parameter.
    QVDP_HANDLE h = QVDP_Create(IMAGE_MATH);
    ~MathHandle()
    {
        if (h) QVDP_Destroy(h);
    }
};

// An input document held for the run: released (closed when nobody else uses it) on the way out.
struct HeldDoc
{
    CPellamDoc* doc = nullptr;
    HeldDoc() = default;
    HeldDoc(const HeldDoc&) = delete;
    HeldDoc& operator=(const HeldDoc&) = delete;
    ~HeldDoc() { Release(); }
    void Release()
    {
        // The pointer is cleared before the close, so an explicit Release followed by the
        // destructor closes the document once.
        if (doc) std::exchange(doc, nullptr)->OnCloseDocument();
    }
};

// Null both when the document services are absent and when the file does not open; Run reports the
// two alike.
CPellamDoc* OpenInput(const QString& name)
{
    IDocumentServices* services = GetDocumentServices();
    return services ? services->OpenDataFile(name) : nullptr;
}

// The range of one frame, row by row; rows of the document's width.
void StageRegion(const uint8_t* frame, int32_t xDim, const CProcRange& r, int32_t pixelBytes, uint8_t* out)
{
    const std::size_t rowBytes = std::size_t(r.XCount()) * std::size_t(pixelBytes);
    for (int32_t y = r.yStart; y <= r.yEnd; ++y) {
        // Positions count from 1. With 100 pixels a row, 2 bytes each, xStart 11 and yStart 3, the
        // first row starts at (2 * 100 + 10) * 2 = 420. The factors are widened before multiplying
        // so that large frames do not overflow 32 bits. The rows land in out without gaps, as the
        // library is given only the range's width.
        const std::size_t first = (std::size_t(y - 1) * std::size_t(xDim) + std::size_t(r.xStart - 1)) *
                                  std::size_t(pixelBytes);
        std::memcpy(out, frame + first, rowBytes);
        out += rowBytes;
    }
}

// A full frame already has the layout the library expects and can be passed without a copy.
bool IsFullFrame(const CProcRange& r, int32_t xDim, int32_t yDim)
{
    return r.xStart == 1 && r.xEnd == xDim && r.yStart == 1 && r.yEnd == yDim;
}

} // namespace

// Builds "A symbol B = C", or "symbol(A) = C" for a unary operation, where b is ignored. Empty
// names and an unknown operation show as bracketed placeholders, so a half-filled form still gives
// a readable line.
QString CImageMathProcess::Formula(const QString& a, int32_t operation, const QString& b, const QString& c)
{
    QString symbol = QStringLiteral("[Operation]");
    for (const MathOperatorButton& button : kMathOperatorButtons)
        if (button.operation == operation) symbol = QLatin1String(button.symbol);
    const QString left = a.isEmpty() ? QStringLiteral("[A]") : a;
    const QString right = c.isEmpty() ? QStringLiteral("[C]") : c;
    if (IsUnary(operation)) return symbol + QStringLiteral("(") + left + QStringLiteral(") = ") + right;
    return left + QLatin1Char(' ') + symbol + QLatin1Char(' ') + (b.isEmpty() ? QStringLiteral("[B]") : b) +
           QStringLiteral(" = ") + right;
}

// Decides whether Run opens a second file, and how Formula is laid out. A new one-input operation
// must be listed here, or it will be treated as needing B.
bool CImageMathProcess::IsUnary(int32_t operation)
{
    switch (operation) {
    case IMAGEMATH_ABSOLUTE:
    case IMAGEMATH_COMPLEMENT:
    case IMAGEMATH_LOG10:
    case IMAGEMATH_NATURALLOG:
    case IMAGEMATH_NOT:
    case IMAGEMATH_SQUARED:
    case IMAGEMATH_SQUAREROOT:
        return true;
    default:
        return false;
    }
}

// A name without an extension gets the default one before comparing, so "result" and "result.kxd"
// count as the same file when that default is ".kxd". An empty name matches nothing, which lets an
// unnamed output pass.
bool CImageMathProcess::SameFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty()) return false;
    IDocumentServices* services = GetDocumentServices();
    const QString extension = services ? services->GetDefaultExtension() : QStringLiteral(".kxd");
    auto named = [&](const QString& name) {
        const win32::PathParts parts = win32::SplitPath(name.toStdString());
        return parts.extension.empty() ? name + extension : name;
    };
    return CPellamDoc::SamePath(named(a), named(b));
}

// Checks run from cheap to costly, and the output is created only after all of them pass. The
// ranges are taken by value because their data types are overwritten below. On any return other
// than PROCERR_NOERROR, result stays null.
int32_t CImageMathProcess::Run(CProcRange a, CProcRange b, int32_t operation, const QString& outputName,
                               int32_t outputType, CPellamDoc** result, const Progress& progress)
{
    if (result) *result = nullptr;
    m_failure.clear();

    // 1-3: the names and the operator.
    if (a.value.typeId() != QMetaType::QString || a.value.toString().isEmpty()) return PROCERR_BADINPUTA;
    const QString nameA = a.value.toString();
    if (SameFile(nameA, outputName)) return PROCERR_OUTFILECONFLICTA;
    bool bConstant = false;
    double constant = 0;
    // The type of the value decides what B is: a string is a file name, anything else must convert
    // to a number. A number typed as text would therefore be taken as a file name.
    if (b.value.typeId() == QMetaType::QString) {
        const QString nameB = b.value.toString();
        if (nameB.isEmpty()) return PROCERR_BADINPUTB;
        if (SameFile(nameB, outputName)) return PROCERR_OUTFILECONFLICTB;
    } else if (!b.value.isValid() || b.value.isNull()) {
        bConstant = true; // an empty value is the constant 0
    } else {
        bool ok = false;
        constant = b.value.toDouble(&ok);
        if (!ok) return PROCERR_BADINPUTB;
        bConstant = true;
    }
    // IMAGEMATH_END_OF_LIST is one past the last operation.
    if (operation < 0 || operation >= IMAGEMATH_END_OF_LIST) return PROCERR_BADOP;
    if (!IsPixelType(outputType)) return PROCERR_BADPARAM;

    // 4-5: sizes and inputs.
    const bool twoFiles = !IsUnary(operation) && !bConstant;
    // Both holders are declared before the first open, so each early return below releases
    // whatever was opened.
    HeldDoc docA, docB;
    if (twoFiles) {
        // B must match A in width and height, and in frames too unless it has just one, which is
        // then used with every frame of A.
        if (b.XCount() != a.XCount() || b.YCount() != a.YCount() || (b.ZCount() != a.ZCount() && b.ZCount() != 1))
            return PROCERR_ABSIZEMISMATCH;
        docB.doc = OpenInput(b.value.toString());
        if (!docB.doc) return PROCERR_FILEOPENB;
    }
    docA.doc = OpenInput(nameA);
    if (!docA.doc) return PROCERR_FILEOPENA;

    // 7: ranges inside their files, start not past end (no negative count reaches a buffer).
    const int32_t xDimA = DocLong(docA.doc, DM_XDIM), yDimA = DocLong(docA.doc, DM_YDIM);
    if (!a.FitsFile(xDimA, yDimA, DocLong(docA.doc, DM_NUMFRAMES))) return PROCERR_BADRANGEA;
    int32_t xDimB = 0, yDimB = 0;
    if (twoFiles) {
        xDimB = DocLong(docB.doc, DM_XDIM);
        yDimB = DocLong(docB.doc, DM_YDIM);
        if (!b.FitsFile(xDimB, yDimB, DocLong(docB.doc, DM_NUMFRAMES))) return PROCERR_BADRANGEB;
    }
    // Each input is read as what its file holds.
    a.dataType = DocLong(docA.doc, DM_DATATYPE);
    if (twoFiles) b.dataType = DocLong(docB.doc, DM_DATATYPE);
    // An element size of 0 marks a type that cannot be processed. It is refused here, before the
    // sizes go into the buffer lengths.
    const int32_t bytesA = GetElementSize(a.dataType), bytesB = twoFiles ? GetElementSize(b.dataType) : 0;
    if (bytesA == 0 || (twoFiles && bytesB == 0)) return PROCERR_BADPARAM;

    // 8: the output.
    DataDescription record;
    record.xSize = a.XCount();
    record.ySize = a.YCount();
    record.frameCount = a.ZCount();
    record.dataType = outputType;
    // The record keeps only a pointer to this string, so it must live until OpenOutputDocument has
    // returned.
    const QString name = outputName.left(260);
    record.path = &name;
    // The inputs are registered only around the opening of the output; the list is cleared before
    // the result is tested, so a failed open leaves none behind.
    AddInputDocument(docA.doc);
    if (twoFiles) AddInputDocument(docB.doc);
    int32_t display = 1;
    GetLongParam(PRC_DISPLAYOUTPUT, &display);
    CPellamDoc* out = OpenOutputDocument(record, display != 0);
    ClearInputDocuments();
    if (!out) return PROCERR_FILEOPENOUTPUT;

    // 9-10: staging and the library. The same document as A and B has one frame block:
    // A is then always copied before B's frame is fetched.
    const bool stageA = !IsFullFrame(a, xDimA, yDimA) || (twoFiles && docA.doc == docB.doc);
    const bool stageB = twoFiles && !IsFullFrame(b, xDimB, yDimB);
    const std::size_t pixels = std::size_t(a.XCount()) * std::size_t(a.YCount());
    // The staging buffers hold one frame and are reused for each; an input that needs no staging
    // gets an empty one.
    std::vector<uint8_t> bufferA(stageA ? pixels * std::size_t(bytesA) : 0);
    std::vector<uint8_t> bufferB(stageB ? pixels * std::size_t(bytesB) : 0);

    // Declared after the buffers and so destroyed before them: the library process never outlives
    // the staging memory it was pointed at.
    MathHandle math;
    bool refused = math.h == 0;
    if (!refused) {
        // These settings hold for the whole run; the loop changes only the data pointers.
        QVDP_SetLongParam(math.h, IF1_DATATYPE, a.dataType);
        if (twoFiles) QVDP_SetLongParam(math.h, IF2_DATATYPE, b.dataType);
        if (bConstant) QVDP_SetDoubleParam(math.h, IMAGEMATH_CONSTANT, constant);
        QVDP_SetLongParam(math.h, IMAGEMATH_CONSTANT_FLAG, bConstant ? 1 : 0);
        QVDP_SetLongParam(math.h, XPIXELS, a.XCount());
        QVDP_SetLongParam(math.h, YPIXELS, a.YCount());
        QVDP_SetLongParam(math.h, DEST_DATATYPE, outputType);
        QVDP_SetLongParam(math.h, IMAGEMATH_OPERATION, operation);
    }

    // 11: the frames.
    const int32_t total = a.ZCount();
    int32_t done = 0;
    bool cancelled = false;
    // B's frame counter runs apart from A's because the two ranges may start at different frames.
    int32_t zB = b.zStart;
    for (int32_t z = a.zStart; z <= a.zEnd && !refused; ++z) {
        // Asked before each frame with the number already finished, so the first call reports 0
        // and a cancel never interrupts a frame halfway.
        if (progress && !progress(done, total)) {
            cancelled = true;
            break;
        }
        CDataBlock* frameA = docA.doc->GetFramePointer(uint32_t(z), FALSE);
        if (!frameA) {
            refused = true;
            break;
        }
        uint8_t* inA = frameA->data;
        if (stageA) {
            StageRegion(frameA->data, xDimA, a, bytesA, bufferA.data());
            inA = bufferA.data();
        }
        // Set again for each frame, since an unstaged input points into the block just fetched.
        QVDP_SetLongParam(math.h, IF1_INPUT_PTR, reinterpret_cast<QVDP_LONG>(inA));
        if (twoFiles) {
            CDataBlock* frameB = docB.doc->GetFramePointer(uint32_t(zB), FALSE);
            if (!frameB) {
                refused = true;
                break;
            }
            uint8_t* inB = frameB->data;
            if (stageB) {
                StageRegion(frameB->data, xDimB, b, bytesB, bufferB.data());
                inB = bufferB.data();
            }
            QVDP_SetLongParam(math.h, IF2_INPUT_PTR, reinterpret_cast<QVDP_LONG>(inB));
        }
        // Output frames count from 1 whatever range A covers: frames 5 to 7 of A become 1 to 3.
        CDataBlock* target = out->GetFramePointer(uint32_t(done + 1), TRUE);
        if (!target) {
            refused = true;
            break;
        }
        QVDP_SetLongParam(math.h, DEST_PTR, reinterpret_cast<QVDP_LONG>(target->data));
        void* cell = nullptr;
        // Any return other than 1 ends the run as refused, and the frames already made are
        // discarded with the output.
        if (QVDP_Process(math.h, &cell) != 1) {
            refused = true;
            break;
        }
        ++done;
        // With A at 5 to 7 and B at 1 to 3, the pairs are 5 and 1, 6 and 2, 7 and 3. A single
        // frame of B stays where it is.
        if (twoFiles && b.ZCount() != 1) zB = zB < b.zEnd ? zB + 1 : b.zStart;
    }

    if (cancelled || refused) {
        // Nothing half-written is kept.
        DiscardOutputDocument(out);
        // A missing library handle, a missing frame and a failed step all return the same code.
        return cancelled ? kCancelled : PROCERR_BADPARAM;
    }

    // The result's header tells how it was made, whichever road ran the step, before it is
    // written: a header stamped after the save left the result changed, and No at its close
    // put the bare header back on disk.
    CopyDocParams(docA.doc, out);
    SetResultDocParams(out);
    QByteArray comment(81, '\0');
    out->GetParamString(DM_USERCOMMENT1, comment.data(), 81);
    // A comment already in the header, such as one copied from A, is kept; the formula goes only
    // into an empty field.
    m_formulaWritten = comment.constData()[0] == '\0';
    if (m_formulaWritten) {
        // Fifteen significant digits show a constant such as 0.1 as "0.1", without binary rounding
        // noise.
        const QString bText = IsUnary(operation) ? QString()
                              : bConstant        ? QString::number(constant, 'g', 15)
                                                 : QFileInfo(b.value.toString()).fileName();
        // A named result is not yet saved under its name here: its title is that name.
        const QString c = outputName.isEmpty()           ? QString()
                          : out->GetPathName().isEmpty() ? out->GetTitle()
                                                         : QFileInfo(out->GetPathName()).fileName();
        // Cut to 79 characters before the conversion, which makes one byte of each, so the text
        // fits the 81-byte field read above.
        const QByteArray text = Formula(QFileInfo(nameA).fileName(), operation, bText, c).left(79).toLatin1();
        out->SetParamString(DM_USERCOMMENT1, text.constData(), uint16_t(text.size()));
    }

    // 13: calibration only over A's full width.
    CalibRecord calib{};
    // For part of the width the record stays zeroed and is written like that, because A's
    // calibration counts pixels from the file's first column.
    if (a.XCount() == xDimA) docA.doc->ReadCalibration(calib);
    out->WriteCalibration(calib);

    // 14.
    docA.Release();
    docB.Release();
    out->SetParam(DM_LASTFRAMERDY, done);
    out->UpdateAllViews(nullptr, -6);
    SaveOutputDocument(out, false);
    // The save reports failure through this text, so it is tested directly afterwards and copied
    // to m_failure before the document is discarded.
    if (!SaveFailure().isEmpty()) {
        // A result that never reached its file is no result: no window stands in for it.
        m_failure = SaveFailure();
        DiscardOutputDocument(out);
        // The same code as for an output that could not be opened; a text in m_failure tells the
        // caller that the save was what failed.
        return PROCERR_FILEOPENOUTPUT;
    }
    if (result) *result = out;
    return PROCERR_NOERROR;
}
