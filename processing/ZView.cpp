// The Z profile; see ZView.h.
#include "processing/ZView.h"

#include "display/DiParam.h"
#include "display/DispInfo.h"
#include "documents/CalibRecord.h"
#include "documents/CalibUnits.h"
#include "documents/DataBlock.h"
#include "documents/DataType.h"
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "experiment/DocumentServices.h"
#include "platform/framework/base/Wnd.h"
#include "platform/win32/Paths.h"
#include "processing/ProcessBase.h"
#include "processing/ProcessingServices.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>

namespace {

// Reduces a multi-frame source to a curve with one point per frame, each the sum of the pixels in
// a region. Run names and opens the output, takes the region from the window's display state,
// fills the curve, then settles the x axis before saving. The axis comes from a pulse file if the
// source names one, otherwise from a non-zero repetitive delay; failing both, it is labelled as
// frames. Source, output and pulse file use 1-based pixels, strips and frames.
constexpr unsigned kTileVertically = fw::ID_WINDOW_TILE_VERT;
constexpr int32_t kMoviePicture = 6;

// The buffer has one zeroed byte more than the size passed on, so the text stays terminated even
// when the parameter fills all of it.
QString DocText(CPellamDoc* doc, int32_t id, uint16_t size)
{
    QByteArray buffer(size + 1, '\0');
    doc->GetParamString(id, buffer.data(), size);
    return QString::fromLocal8Bit(buffer.constData());
}

// Clearing first and copying at most size - 1 characters keeps the last byte zero, so a long text
// is cut but still terminated.
void SetLabel(std::array<char, CalibRecord::kLabelWidth>& field, const char* text)
{
    field.fill(0);
    std::strncpy(field.data(), text, field.size() - 1);
}

// The delays of the run's pulse file (seconds, frame 1, strip 1) as a polynomial over the
// output's points; false when the file is missing, unreadable or holds fewer than two points.
bool CalibrateFromPulseFile(const QString& path, CalibRecord& calib)
{
    IDocumentServices* services = GetDocumentServices();
    if (path.isEmpty() || !QFileInfo::exists(path) || !services) return false;
    CPellamDoc* delays = services->OpenDataFile(path);
    if (!delays) return false;
    int32_t points = 0;
    delays->GetParam(DM_XDIM, points);
    // The number of intervals between points, so a file with one point gives 0 and no frame is
    // fetched.
    const int32_t n = points - 1;
    CDataBlock* frame = n >= 1 ? delays->GetFramePointer(1, FALSE) : nullptr;
    bool done = false;
    if (frame) {
        // Up to five evenly spaced samples are taken. With 10 points, n is 9, c is 4 and step is
        // 2, giving pixels 1, 3, 5, 7 and 9; with 3 points they are 1, 2 and 3. The last pixel, 1
        // + c * step, cannot exceed the point count.
        const int32_t c = std::min(n, 4);
        const int32_t step = n > c ? n / c : 1;
        for (int32_t i = 0; i <= c; ++i) {
            const int32_t pixel = 1 + i * step;
            calib.pixelPos[std::size_t(i)] = pixel;
            calib.pixelVal[std::size_t(i)] = GetPixel(frame, pixel, 1) * 1e6;
        }
        // A polynomial of degree c needs c + 1 pairs, so the order follows the number of samples.
        calib.pairCount = int8_t(c + 1);
        calib.order = int8_t(c);
        done = true;
    }
    // The samples are already copied into the record, so the document can be closed whether or not
    // a frame was found.
    delays->OnCloseDocument();
    return done;
}

} // namespace

int CZView::Run()
{
    IProcessingServices* services = GetProcessingServices();
    CPellamDoc* source = nullptr;
    CDispInfo* state = nullptr;
    if (!services || !services->ActiveDataWindow(source, state)) return 0;
    int32_t xDim = 0, yDim = 0, frames = 0;
    source->GetParam(DM_XDIM, xDim);
    source->GetParam(DM_YDIM, yDim);
    source->GetParam(DM_NUMFRAMES, frames);
    if (frames <= 1 || xDim < 1 || yDim < 1) return 0;

    CProcessBase output;
    const QFileInfo sourceName(DocText(source, DM_FILENAME, 260));
    const QString suffix =
        sourceName.suffix().isEmpty() ? QString() : QStringLiteral(".") + sourceName.suffix();
    const QString folder = sourceName.path();
    // Only the last extension is split off: /d/run.a.dat becomes /d/run.a_ZVU.dat.
    outputName = folder + QLatin1Char('/') + sourceName.completeBaseName() + QStringLiteral("_ZVU") + suffix;
    const QString pulseName = DocText(source, DM_PULSEFILENAME, 120);
    // Cleared so that a path from an earlier run cannot select the pulse file branch below.
    pulseDataPath.clear();
    if (!pulseName.isEmpty()) {
        // The run names its values file by the run's name (the file adds "_PDW") or, when the
        // user chose one, by that file's own name; an extension differs in case only.
        const std::string where = folder.toStdString();
        for (const QString& candidate : {pulseName + QStringLiteral("_PDW") + suffix, pulseName + suffix}) {
            const std::string found = win32::FindFileNoCase(where, candidate.toStdString());
            if (!found.empty()) {
                pulseDataPath = QString::fromStdString(found);
                break;
            }
        }
        // The expected name is kept even when no file was found. A non-empty path makes the
        // calibration step try the file and fail, so the repetitive delay is not used as a
        // substitute for a named but missing pulse file.
        if (pulseDataPath.isEmpty())
            pulseDataPath = folder + QLatin1Char('/') + pulseName + QStringLiteral("_PDW") + suffix;
    }

    DataDescription record;
    record.xSize = frames;
    record.ySize = 1;
    record.frameCount = 1;
    record.dataType = X_FLOAT;
    record.path = &outputName;
    output.AddInputDocument(source);
    CPellamDoc* out = output.OpenOutputDocument(record, true);
    // The source is registered only while the output is opened; clearing comes before the null
    // test so that the failure path does it too.
    output.ClearInputDocuments();
    if (!out) return 0;

    // The region in pixels: the cursor pixel, or the ROI box.
    int64_t x1 = state->GetCursorX(), x2 = x1, y1 = state->GetCursorStrip(), y2 = y1;
    if (state->GetRoiBoxOn()) {
        const CDRect& roi = state->Roi().box;
        // For these picture types the box is read directly as pixels and strips. For the others
        // its horizontal edges are calibrated units and need converting, and the strip stays the
        // cursor's.
        if (state->m_pictureType == PELLAM_IMAGE || state->m_pictureType == kMoviePicture) {
            x1 = int64_t(roi.left);
            x2 = int64_t(roi.right);
            y1 = int64_t(roi.top);
            y2 = int64_t(roi.bottom);
        } else {
            x1 = int64_t(state->Calibration().UnitToPixel(roi.left));
            x2 = int64_t(state->Calibration().UnitToPixel(roi.right));
        }
        if (x1 > x2) std::swap(x1, x2);
    }
    // The dimensions were checked to be at least 1, so the result is in 1 to size: with size 512,
    // 0 becomes 1 and 600 becomes 512.
    auto limit = [](int64_t v, int32_t size) { return std::max<int64_t>(1, std::min<int64_t>(v, size)); };
    x1 = limit(x1, xDim);
    x2 = limit(x2, xDim);
    y1 = limit(y1, yDim);
    y2 = limit(y2, yDim);

    std::vector<double> sums(std::size_t(frames), 0.0);
    for (int32_t f = 1; f <= frames; ++f) {
        CDataBlock* frame = source->GetFramePointer(uint32_t(f), FALSE);
        // A frame that cannot be fetched keeps its initial sum of zero, so later frames stay at
        // their own positions.
        if (!frame) continue;
        double sum = 0;
        for (int64_t y = y1; y <= y2; ++y)
            for (int64_t x = x1; x <= x2; ++x)
                sum += GetPixel(frame, int32_t(x), int32_t(y));
        sums[std::size_t(f - 1)] = sum;
    }
    if (CDataBlock* target = out->GetFramePointer(1, TRUE))
        for (int32_t f = 1; f <= frames; ++f)
            SetPixel(target, f, 1, sums[std::size_t(f - 1)]);
    out->SetParam(DM_LASTFRAMERDY, 1);

    CalibRecord calib{};
    bool calibrated = false;
    if (!pulseDataPath.isEmpty()) {
        calibrated = CalibrateFromPulseFile(pulseDataPath, calib);
    } else {
        double delay = 0;
        source->GetParamDouble(DM_PULSEREPDELAY, delay);
        if (delay != 0.0) {
            // The header keeps the repetitive delay in microseconds.
            calib.pixelPos[0] = 1;
            // Microseconds to nanoseconds, matching the label set below. A delay of 2 puts 2000 at
            // pixel 1 and 4000 at pixel 2, a straight line on which frame f lies at f times the
            // delay.
            calib.pixelVal[0] = delay * 1e3;
            calib.pixelPos[1] = 2;
            calib.pixelVal[1] = 2 * delay * 1e3;
            calib.pairCount = 2;
            calib.order = 1;
            calibrated = true;
        }
    }
    if (calibrated) {
        calib.displayUnit = calib.inputUnit = calib.polynomUnit = XW_POLYNOM;
        SetLabel(calib.calibLabel, "nanoSecs");
        // Runs after the pairs, order and units are set, since it works on the record's own
        // contents.
        calib.Calibrate(false);
    }
    // The output may have no window; the document still gets its data and calibration record
    // below.
    if (CDispInfo* window = services->DocumentWindowState(out)) {
        if (calibrated) {
            calib.SetUnitLabel();
            calib.usage = 1;
            window->Calibration() = calib;
        } else {
            window->SetStringParam(DI_LABELXAX, "Frames");
        }
    }
    // The length counts the six letters without the terminating zero.
    if (!calibrated) out->SetParamString(DM_XLABEL, "Frames", 6);
    // Without a calibration this writes the zero-initialised record.
    out->WriteCalibration(calib);
    out->UpdateAllViews(nullptr, -6);
    out->UpdateAllViews(nullptr, -5);
    // SendMessage returns only after the command has been handled, so tiling comes before the
    // save.
    if (fw::CWnd* main = services->MainWindow()) main->SendMessage(fw::WM_COMMAND, kTileVertically, 0);
    // Saved last, once the pixels, axis label and calibration are all in the document.
    output.SaveOutputDocument(out, true);
    return 0;
}
