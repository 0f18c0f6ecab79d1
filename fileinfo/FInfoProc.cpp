// The Processes page: the online corrections the acquisition applied.
#include "fileinfo/FInfoPages.h"

#include "documents/DmCmd.h"
#include "ui/MessageReporter.h"

#include <QGridLayout>
#include <QLabel>

using namespace fw;

namespace app {

// Reports which corrections the document's header records as applied: background, flat field,
// blemish, absorbance, thresholds and cosmic rays. CreateControls lays out the numbered label and
// value pairs, and Fill writes to them by the same numbers, so the two lists have to agree. Fill
// serves two uses: with a null target it sets the page's own controls, otherwise it writes text to
// the target window. Each correction has a flag in the header, and its details, such as a file
// name or a limit, are read only when that flag is nonzero.
IMPLEMENT_DYNAMIC(CFInfoProc, CFInfoPage)

namespace {
// The exported Applied lines start with four spaces. Six are passed for the details under them and
// eight for the details that depend on the absorbance method.
const QString kSix = QStringLiteral("      ");
const QString kEight = QStringLiteral("        ");

// The spectroscopy edition's switch (string resource 88).
bool SpectroscopyEdition() { return Get_resource_value(88) != 0.0; }
} // namespace

CFInfoProc::CFInfoProc() : CFInfoPage(IDD, QStringLiteral("Processes"), "\nProcesses:\n") {}

void CFInfoProc::CreateControls()
{
    auto* page = new QGridLayout(GetClientArea());
    QGridLayout* g = nullptr;
    page->addWidget(AddBox(40, "Background Subtraction", g), 0, 0);
    AddField(g, 0, 41, "Applied:", 42);
    AddField(g, 1, 43, "File Name:", 44);
    page->addWidget(AddBox(45, "Flat Field Correction:", g), 1, 0);
    AddField(g, 0, 46, "Applied:", 47);
    AddField(g, 1, 48, "File Name:", 49);
    page->addWidget(AddBox(50, "Blemish Removal:", g), 2, 0);
    AddField(g, 0, 51, "Applied:", 52);
    AddField(g, 1, 53, "File Name:", 54);
    page->addWidget(AddBox(1598, "On-Line Absorbance:", g), 3, 0);
    AddField(g, 0, 56, "Applied:", 57);
    AddField(g, 1, 5698, "Method:", 5699);
    AddField(g, 2, 5700, "Reference Strip:", 5701);
    AddField(g, 3, 58, "File Name:", 59);
    // The two boxes of the right column span two rows each, rows 0 to 1 and 2 to 3, to stand
    // beside the four boxes on the left. Row 4 takes the spare height, which keeps the boxes
    // together above the send button in row 5.
    page->addWidget(AddBox(1599, "Threshold:", g), 0, 1, 2, 1);
    AddField(g, 0, 5704, "Minimum:", 5702);
    AddField(g, 1, 2410, "Minimum Value:", 5707);
    AddField(g, 2, 5705, "Maximum:", 5703);
    AddField(g, 3, 2409, "Maximum Value:", 5708);
    page->addWidget(AddBox(5808, "Cosmic Ray Removal", g), 2, 1, 2, 1);
    AddField(g, 0, 5712, "Applied:", 60);
    AddField(g, 1, 5706, "Method:", 5709);
    AddField(g, 2, 5710, "Sensitivity %:", 5711);
    page->setRowStretch(4, 1);
    AddSendButton(page, 5, 2);
}

void CFInfoProc::Fill(CWnd* target)
{
    // Without a document only the page itself is blanked; an export writes nothing.
    if (!Doc()) {
        if (!target)
            ClearValues({42, 44, 47, 49, 52, 54, 57, 5699, 5701, 59, 5702, 5707, 5703, 5708, 60, 5709, 5711});
        return;
    }
    EnableControl(IDC_SEND, true);
    // Reports one flag and returns it as a bool, so the caller can decide about the details. The
    // export needs a label of its own because the on-screen one just says "Applied:" and takes its
    // meaning from the box around it.
    auto applied = [&](std::int32_t source, UINT value, const char* exportLabel) {
        const std::int32_t on = Long(source);
        if (target)
            Write(target, QString::fromLatin1(exportLabel) + QStringLiteral("  ") + YesNo(on) + QLatin1Char('\n'));
        else
            SetDlgItemText(value, YesNo(on));
        return on != 0;
    };
    // Handles a correction whose only detail is a file name. When the flag is 0 the name is
    // emptied as well as hidden, so the control does not keep the name from the document shown
    // before.
    auto named = [&](std::int32_t flag, UINT valueId, const char* label, UINT fileLabel, UINT fileValue,
                     std::int32_t fileSource) {
        const bool on = applied(flag, valueId, label);
        if (on)
            Put(target, fileLabel, fileValue, Text(fileSource, 120), kSix);
        else if (!target)
            SetDlgItemText(fileValue, QString());
        Show({fileLabel, fileValue}, on);
    };
    named(DM_BACKGROUNDAPPLIED, 42, "    Background Subtraction Applied:", 43, 44, DM_BACKSUBNAME);
    named(DM_FLATFIELDAPPLIED, 47, "    Flatfield Applied:", 48, 49, DM_FLATFIELDNAME);
    named(DM_BLEMISHAPPLIED, 52, "    Blemish Correction Applied:", 53, 54, DM_BLEMISHFILE);

    // In other editions the absorbance flag is not read at all: absorbOn stays false, and the last
    // branch below hides every detail of the box.
    const bool absorbance = SpectroscopyEdition();
    Show({1598, 56, 57}, absorbance);
    bool absorbOn = false;
    if (absorbance)
        absorbOn = applied(DM_ABSORBLIVE, 57, "    On-Line Absorbance Applied:");
    if (absorbOn) {
        const std::int32_t method = Long(DM_ABSORBMODE);
        // Method 2 means a reference strip and any other value a file. With 2 the strip number is
        // shown and the file name pair hidden; with 1 it is the other way round.
        const bool strip = method == 2;
        Put(target, 5698, 5699, strip ? QStringLiteral("Strip") : QStringLiteral("File"), kSix);
        if (strip)
            Put(target, 5700, 5701, Num(Long(DM_ABSORBSTRIPNUM)), kEight);
        else
            Put(target, 58, 59, Text(DM_ABSORBFILENAME, 120), kEight);
        Show({5698, 5699}, true);
        Show({5700, 5701}, strip);
        Show({58, 59}, !strip);
    } else {
        if (!target && absorbance)
            SetDlgItemText(59, QString());
        Show({5698, 5699, 5700, 5701, 58, 59}, false);
    }

    // The two limits have separate flags, so a file may show a minimum without a maximum or the
    // reverse.
    const bool minimum = applied(DM_THRESHOLDMINLIVE, 5702, "    Minimum Threshold Applied:");
    if (minimum)
        Put(target, 2410, 5707, Dbl(Double(DM_THRESHOLDMINVAL)), kSix);
    Show({2410, 5707}, minimum);
    const bool maximum = applied(DM_THRESHOLDMAXLIVE, 5703, "    Maximum Threshold Applied:");
    if (maximum)
        Put(target, 2409, 5708, Dbl(Double(DM_THRESHOLDMAXVAL)), kSix);
    Show({2409, 5708}, maximum);

    const bool cosmic = applied(DM_COSMICAPPLIED, 60, "    Cosmic Ray Removal Applied:");
    Show({5706, 5709}, cosmic);
    bool sensitivity = false;
    if (cosmic) {
        const std::int32_t type = Long(DM_COSMICTYPE);
        // Type 1 is the only one with a sensitivity. Type 2 shows just the method, and a value
        // such as 3 goes to Unknown, also without a sensitivity.
        const QString method = type == 1   ? QStringLiteral("Spatial")
                               : type == 2 ? QStringLiteral("Temporal")
                                           : Unknown(type);
        Put(target, 5706, 5709, method, kSix);
        sensitivity = type == 1;
        if (sensitivity)
            Put(target, 5710, 5711, Dbl(Double(DM_COSMICTHRESHOLD)), kSix);
    }
    Show({5710, 5711}, sensitivity);
}

} // namespace app
