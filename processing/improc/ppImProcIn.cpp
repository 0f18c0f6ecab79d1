// The input page of the image-processing sheet.
#include "processing/improc/ppImProcIn.h"

#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "experiment/DocumentServices.h"
#include "processing/ProcDocHelpers.h"
#include "processing/improc/ImProcHost.h"
#include "processing/improc/psImProc.h"
#include "ui/MacroMap.h"
#include "ui/MacroRecorder.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <climits>

using namespace fw;
using namespace ui;

// Holds the image to process and its frame, x and y ranges, counted from 1 with both ends
// included. The active window, the browse button and a typed name all lead to LoadDocument, which
// stores the sizes and opens the ranges to the full image. Edits and scroll bars then change
// m_range through ReadRange and LimitAndShow, in that order, since the second writes the edits
// anew. An invalid m_range.value marks a page without usable input. RecordApply writes the same
// state to a macro, or script expressions when the input is the active window or a document
// variable.
IMPLEMENT_DYNAMIC(CppImProcIn, CQVPropPage)

namespace {

constexpr UINT kApply = 12321;

// The range edits and their scroll bars: frame start, frame end, x start, x end, y start, y end.
constexpr UINT kRangeEdits[] = {CppImProcIn::IDC_ZSTART, CppImProcIn::IDC_ZEND, CppImProcIn::IDC_XSTART,
                                CppImProcIn::IDC_XEND,   CppImProcIn::IDC_YSTART, CppImProcIn::IDC_YEND};
// Entry i belongs to edit i of kRangeEdits and to entry i of the values table in OnRangeScroll, so
// the three must be reordered together.
constexpr UINT kRangeBars[] = {CppImProcIn::IDC_ZSTART_BAR, CppImProcIn::IDC_ZEND_BAR,
                               CppImProcIn::IDC_XSTART_BAR, CppImProcIn::IDC_XEND_BAR,
                               CppImProcIn::IDC_YSTART_BAR, CppImProcIn::IDC_YEND_BAR};
// Bounds only what a dragged thumb can set, 0 to 512 before limiting. The arrows and the edits
// reach larger values, and the image size has the last word.
constexpr int kBarMaximum = 512;

// A null document reads as 0.
int32_t DocLong(CPellamDoc* d, int32_t id)
{
    int32_t v = 0;
    if (d) d->GetParam(id, v);
    return v;
}

// The entry's index tells RecordedValue which property is wanted. The text goes out as it is
// returned, so any quotes must already be in it.
bool InputValue(MacroRecorder& owner, MacroFetch& fetch, MacroValue& out)
{
    auto* page = dynamic_cast<CppImProcIn*>(&owner);
    if (!page) return true;
    out = MacroValue::Text(page->RecordedValue(fetch.entry.index));
    return false;
}

constexpr MacroMapEntry Property(const char* name, int which)
{
    return MacroMapEntry{.firstId = kApply,
                         .valueType = MMT_PTEXT,
                         .argCount = 1,
                         .argumentProvider = InputValue,
                         .methodName = name,
                         .index = which,
                         .flags = MMF_ASSIGN | MMF_PROPERTY};
}

// The numbers are the case labels in RecordedValue, with 7 taking its default branch. They run x,
// y, z, unlike the edit and bar tables, which begin with the frames.
constexpr MacroMapEntry kEntries[] = {Property("Value", 0),  Property("XStart", 1),   Property("XEnd", 2),
                                      Property("YStart", 3), Property("YEnd", 4),     Property("ZStart", 5),
                                      Property("ZEnd", 6),   Property("DataType", 7), MacroMapEnd(0xFFFF)};

} // namespace

const MacroMap CppImProcIn::kMacroMap{kEntries, &CppImProcIn::kMacroMap};

CppImProcIn::CppImProcIn() : CQVPropPage(IDD, QStringLiteral("Input"))
{
    MapNotify(IDC_BROWSE, BN_CLICKED, [this] { OnBrowse(); });
    MapNotify(IDC_NAME, EN_KILLFOCUS, [this] { OnNameKillFocus(); });
    // Leaving one edit reads all six, because limiting an end depends on its start. Reading comes
    // first, or LimitAndShow would put the old values back over the typed one.
    for (UINT id : kRangeEdits)
        MapNotify(id, EN_KILLFOCUS, [this] {
            ReadRange();
            LimitAndShow();
        });
}

CpsImProc* CppImProcIn::Sheet() const
{
    return dynamic_cast<CpsImProc*>(GetOwnerSheet());
}

void CppImProcIn::CreateControls()
{
    auto* grid = new QGridLayout(GetClientArea());
    grid->addWidget(new QLabel(QStringLiteral("Input File")), 0, 0);
    grid->addWidget(AddControl(IDC_NAME, new QLineEdit), 0, 1, 1, 4);
    grid->addWidget(AddControl(IDC_BROWSE, new QPushButton(QStringLiteral("Browse..."))), 0, 5);
    grid->addWidget(AddControl(IDC_FOLDER, new QLabel), 1, 0, 1, 6);
    const char* rows[] = {"Frames", "X", "Y"};
    // Row r uses entries 2r and 2r + 1 of the tables: r = 1 is the X row, with entries 2 and 3, x
    // start and x end.
    for (int r = 0; r < 3; ++r) {
        grid->addWidget(new QLabel(QString::fromLatin1(rows[r])), 2 + r, 0);
        grid->addWidget(AddControl(kRangeEdits[2 * r], new QLineEdit), 2 + r, 1);
        grid->addWidget(AddRangeBar(2 * r), 2 + r, 2);
        grid->addWidget(new QLabel(QStringLiteral("to")), 2 + r, 3);
        grid->addWidget(AddControl(kRangeEdits[2 * r + 1], new QLineEdit), 2 + r, 4);
        grid->addWidget(AddRangeBar(2 * r + 1), 2 + r, 5);
    }
    grid->addWidget(new QLabel(QStringLiteral("Data Type")), 5, 0);
    grid->addWidget(AddControl(IDC_TYPE, new QLabel), 5, 1, 1, 4);
}

// A range bar sends its scrolls to the page as a vertical scroll bar control would: the
// codes of its arrows, pages and thumb with the thumb's position. The bar itself stays where
// the page put it (the values live in the edits), so a thumb let go springs back.
QWidget* CppImProcIn::AddRangeBar(int which)
{
    auto* bar = new QScrollBar(Qt::Vertical);
    bar->setFixedHeight(bar->sizeHint().width() * 2);
    AddControl(kRangeBars[which], bar);
    // The position travels in the upper 16 bits of wParam and the bar's pointer in lParam, by
    // which OnWndMsg finds the range. Positions of 0 to 512 fit easily.
    auto send = [this, bar](UINT code, int position) {
        SendMessage(WM_VSCROLL, MAKEWPARAM(WORD(code), WORD(position)), reinterpret_cast<LPARAM>(bar));
    };
    // Qt emits this after moving the slider position but before the value follows, so setting the
    // position back cancels the bar's own move. A thumb drag returns earlier and keeps its
    // position, which is the number being sent.
    QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [bar, send](int action) {
        UINT code = SB_ENDSCROLL;
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            code = SB_LINEUP;
            break;
        case QAbstractSlider::SliderSingleStepAdd:
            code = SB_LINEDOWN;
            break;
        case QAbstractSlider::SliderPageStepSub:
            code = SB_PAGEUP;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            code = SB_PAGEDOWN;
            break;
        case QAbstractSlider::SliderToMinimum:
            code = SB_TOP;
            break;
        case QAbstractSlider::SliderToMaximum:
            code = SB_BOTTOM;
            break;
        case QAbstractSlider::SliderMove:
            send(SB_THUMBTRACK, bar->sliderPosition());
            return;
        default:
            return;
        }
        bar->setSliderPosition(bar->value()); // the arrows and pages move the value, not the bar
        send(code, 0);
    });
    // The final position has to be sent before setValue(0) returns the thumb to rest, or it would
    // be read as 0.
    QObject::connect(bar, &QAbstractSlider::sliderReleased, bar, [bar, send] {
        send(SB_THUMBPOSITION, bar->sliderPosition());
        send(SB_ENDSCROLL, 0);
        bar->setValue(0);
    });
    return bar;
}

BOOL CppImProcIn::OnInitDialog()
{
    CQVPropPage::OnInitDialog();
    for (UINT id : kRangeBars)
        if (auto* bar = Control<QScrollBar>(id)) {
            bar->setRange(0, kBarMaximum);
            bar->setValue(0);
        }
    IImProcHost* host = GetImProcHost();
    ImProcRegion region;
    // Shows the whole active image first. TakeActiveRegion below loads it again and narrows the
    // range to the current frame and, if there is one, the accepted region.
    if (host && host->ActiveRegion(region) && region.document) LoadDocument(region.document);
    LimitAndShow();
    TakeActiveRegion();
    return TRUE;
}

// The document is only read, and no pointer to it is kept, so LoadByName may close it straight
// afterwards. A null document leaves the page as it was.
void CppImProcIn::LoadDocument(CPellamDoc* document)
{
    if (!document) return;
    // A document not saved yet (an acquired image, a result) is named by its title,
    // which the processing resolves to the open document.
    const bool saved = !document->GetPathName().isEmpty();
    m_path = saved ? document->GetPathName() : document->GetTitle();
    // Invalid until the end of the load, so the early return for a document with neither path nor
    // title leaves no stale input behind.
    m_range.value = QVariant();
    if (m_path.isEmpty()) {
        m_loaded = false;
        return;
    }
    const QFileInfo info(m_path);
    if (IsWindow()) {
        // The name edit shows only the file name, and the folder stands in its own label.
        // OnNameKillFocus puts the two together again from m_path.
        SetDlgItemText(IDC_FOLDER,
                       saved ? QDir::toNativeSeparators(info.absolutePath()) + QLatin1Char('/') : QString());
        SetDlgItemText(IDC_NAME, saved ? info.fileName() : m_path);
    }
    // The sizes must be stored before LimitAndShow runs, which limits against them. An image of
    // 640 by 480 with 3 frames gives x 1 to 640, y 1 to 480 and frames 1 to 3.
    m_frames = DocLong(document, DM_NUMFRAMES);
    m_ySize = DocLong(document, DM_YDIM);
    m_xSize = DocLong(document, DM_XDIM);
    m_range.xStart = m_range.yStart = m_range.zStart = 1;
    m_range.xEnd = m_xSize;
    m_range.yEnd = m_ySize;
    m_range.zEnd = m_frames;
    m_range.dataType = DocLong(document, DM_DATATYPE);
    QString name;
    GetDataTypeName(m_range.dataType, nullptr, name);
    if (IsWindow()) SetDlgItemText(IDC_TYPE, name);
    m_loaded = true;
    m_range.value = m_path;
    LimitAndShow();
}

// The document is opened just long enough to copy its path, sizes and type. If it cannot be
// opened, the input becomes invalid while m_path and the edits keep their former contents.
void CppImProcIn::LoadByName(const QString& path)
{
    IImProcHost* host = GetImProcHost();
    CPellamDoc* document = host ? host->OpenDataDocument(path) : nullptr;
    if (!document) {
        m_range.value = QVariant();
        m_loaded = false;
        return;
    }
    LoadDocument(document);
    host->CloseDocument(document);
}

// The result tells whether an accepted region was taken, not whether a document was loaded: with
// an image but no accepted region it loads the image, takes the frame and returns false.
bool CppImProcIn::TakeActiveRegion()
{
    IImProcHost* host = GetImProcHost();
    ImProcRegion region;
    if (!host || !host->ActiveRegion(region) || !region.document) return false;
    // Must come before the assignments below, because it resets the range to the full image.
    LoadDocument(region.document);
    m_range.zStart = m_range.zEnd = region.frame;
    if (region.accepted) {
        m_range.xStart = region.xStart;
        m_range.xEnd = region.xEnd;
        m_range.yStart = region.yStart;
        m_range.yEnd = region.yEnd;
    }
    LimitAndShow();
    return region.accepted;
}

// Takes the numbers as typed, without limits, so LimitAndShow has to follow before they are used.
// Without a window the stored range stays.
void CppImProcIn::ReadRange()
{
    if (!IsWindow()) return;
    m_range.zStart = GetDlgItemInt(IDC_ZSTART);
    m_range.zEnd = GetDlgItemInt(IDC_ZEND);
    m_range.xStart = GetDlgItemInt(IDC_XSTART);
    m_range.xEnd = GetDlgItemInt(IDC_XEND);
    m_range.yStart = GetDlgItemInt(IDC_YSTART);
    m_range.yEnd = GetDlgItemInt(IDC_YEND);
}

void CppImProcIn::LimitAndShow()
{
    // The end is raised to the start and cut to the size, then the start is brought within 1 and
    // the size. With size 512, a range of 200 to 100 becomes 200 to 200, and 600 to 100 becomes
    // 512 to 512. The start thus pushes the end along, not the other way round.
    auto limit = [](int32_t& start, int32_t& end, int32_t size) {
        end = std::min(std::max(end, start), size);
        start = std::min(std::max(start, 1), size);
    };
    limit(m_range.xStart, m_range.xEnd, m_xSize);
    limit(m_range.yStart, m_range.yEnd, m_ySize);
    limit(m_range.zStart, m_range.zEnd, m_frames);
    if (!IsWindow()) return;
    SetDlgItemInt(IDC_ZSTART, m_range.zStart);
    SetDlgItemInt(IDC_ZEND, m_range.zEnd);
    SetDlgItemInt(IDC_XSTART, m_range.xStart);
    SetDlgItemInt(IDC_XEND, m_range.xEnd);
    SetDlgItemInt(IDC_YSTART, m_range.yStart);
    SetDlgItemInt(IDC_YEND, m_range.yEnd);
}

BOOL CppImProcIn::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // AddRangeBar sends its bar's pointer as lParam, so comparing it with the six controls gives
    // the range's index. Scrolls from elsewhere go on to the base class.
    if (message == WM_VSCROLL)
        for (int i = 0; i < 6; ++i)
            if (reinterpret_cast<LPARAM>(GetControl(kRangeBars[i])) == lParam) {
                OnRangeScroll(i, LOWORD(wParam), int16_t(HIWORD(wParam)));
                if (pResult) *pResult = 0;
                return TRUE;
            }
    return CQVPropPage::OnWndMsg(message, wParam, lParam, pResult);
}

void CppImProcIn::OnRangeScroll(int which, UINT code, int position)
{
    // The end code arrives with position 0 after each thumb drag; going on would store that 0 as
    // the value.
    if (code == SB_ENDSCROLL) return;
    ReadRange(); // a value typed but not yet left counts
    int32_t* values[] = {&m_range.zStart, &m_range.zEnd, &m_range.xStart,
                         &m_range.xEnd,   &m_range.yStart, &m_range.yEnd};
    int32_t& value = *values[which];
    // The up arrow raises the number, as on a spin control: an x start of 10 becomes 11. The
    // comparison with INT32_MAX keeps an extreme typed number from overflowing before LimitAndShow
    // cuts it. The thumb codes take the position itself.
    if (code == SB_LINEUP)
        value = value < INT32_MAX ? value + 1 : value;
    else if (code == SB_LINEDOWN)
        value = value > INT32_MIN ? value - 1 : value;
    else
        value = position;
    LimitAndShow();
}

void CppImProcIn::OnBrowse()
{
    IImProcHost* host = GetImProcHost();
    if (!host) return;
    const QString chosen = host->BrowseFile(true, QStringLiteral("Input File"), m_path);
    // An empty name means nothing was chosen, and the input stays.
    if (chosen.isEmpty()) return;
    // A file picked during recording replaces the script variable, so RecordedValue writes the
    // quoted path instead.
    if (IsMacroRecording()) m_inputFileVariable.clear();
    LoadByName(chosen);
}

void CppImProcIn::OnNameKillFocus()
{
    const QString typed = GetDlgItemText(IDC_NAME).trimmed();
    // Clearing the name drops the input but leaves the range numbers in place.
    if (typed.isEmpty()) {
        SetDlgItemText(IDC_FOLDER, QString());
        m_path.clear();
        m_range.value = QVariant();
        m_loaded = false;
        return;
    }
    if (typed == m_path) return; // an unsaved document's title, left as it was
    QFileInfo info(typed);
    // A bare name is taken from the folder of the current input. With m_path D:/data/a.img, an
    // untouched a.img gives the same path again, so nothing is reloaded and the chosen range
    // survives.
    QString full = info.isAbsolute() ? typed : QFileInfo(m_path).absolutePath() + QLatin1Char('/') + typed;
    // The default extension is added only to a name without one: scan gets it, scan.v2 does not,
    // as v2 counts as its suffix.
    if (QFileInfo(full).suffix().isEmpty())
        if (IDocumentServices* services = GetDocumentServices()) full += services->GetDefaultExtension();
    if (full != m_path) LoadByName(full);
}

// The sheet's mouse control is enabled while this page is active and disabled by OnKillActive,
// since it concerns the range kept here.
BOOL CppImProcIn::OnSetActive()
{
    if (CpsImProc* sheet = Sheet(); sheet && sheet->IsWindow())
        if (CWnd* mouse = sheet->GetDlgItem(CpsImProc::IDC_MOUSE)) mouse->EnableWindow(TRUE);
    return CQVPropPage::OnSetActive();
}

BOOL CppImProcIn::OnKillActive()
{
    if (CpsImProc* sheet = Sheet(); sheet && sheet->IsWindow())
        if (CWnd* mouse = sheet->GetDlgItem(CpsImProc::IDC_MOUSE)) mouse->EnableWindow(FALSE);
    // Takes in a number still being typed, so the page that follows finds a limited, current
    // range.
    ReadRange();
    LimitAndShow();
    return CQVPropPage::OnKillActive();
}

// Slot 0 of the sheet's names is for the input object; the operation pages write theirs to slot 1.
void CppImProcIn::RecordDeclaration(const com::Guid*)
{
    if (!IsMacroRecording()) return;
    SetObjectName(MakeMacroObjectName(nullptr));
    RecordMacroLine(
        QStringLiteral("Dim %1: Set %1 = CreateObject(\"Pellam32.ProcInput\")").arg(GetObjectName()));
    SetDeclared(true);
    if (CpsImProc* sheet = Sheet()) sheet->SetNameAt(0, GetObjectName());
}

// The declaration must precede the property lines, which use the object's name. The name is given
// to the sheet again even when the object was declared earlier.
void CppImProcIn::RecordApply()
{
    if (!IsMacroRecording()) return;
    if (!IsDeclared()) RecordDeclaration(nullptr);
    if (CpsImProc* sheet = Sheet()) sheet->SetNameAt(0, GetObjectName());
    MacroRecorder::RecordCommand(GetMacroMap(), *this, GetObjectName(), kApply, 0, true);
}

QString CppImProcIn::RecordedValue(int which) const
{
    // Fixed values are written only when neither the active window nor a document variable
    // supplies the input. If both are set, the variable wins, as the two choices below show.
    if (!IsUseActiveWindow() && m_documentVariable.isEmpty()) {
        switch (which) {
        case 0:
            return m_inputFileVariable.isEmpty() ? QuoteMacroText(m_path) : m_inputFileVariable;
        case 1:
            return QString::number(m_range.xStart);
        case 2:
            return QString::number(m_range.xEnd);
        case 3:
            return QString::number(m_range.yStart);
        case 4:
            return QString::number(m_range.yEnd);
        case 5:
            return QString::number(m_range.zStart);
        case 6:
            return QString::number(m_range.zEnd);
        default:
            return EnumConstantName("dataType", m_range.dataType);
        }
    }
    const QString d =
        m_documentVariable.isEmpty() ? QStringLiteral("Winds.GetActive.GetDocument") : m_documentVariable;
    // With a document variable doc, the left edge becomes doc.GetWindow.GetROI.Left. These texts
    // are script expressions evaluated at replay, so they are not quoted and the region may differ
    // from the one on the page.
    const QString r = m_documentVariable.isEmpty() ? QStringLiteral("Winds.GetActive.GetROI")
                                                   : m_documentVariable + QStringLiteral(".GetWindow.GetROI");
    switch (which) {
    case 0:
        return d + QStringLiteral(".GetParam(DM_FILENAME)");
    case 1:
        return r + QStringLiteral(".Left");
    case 2:
        return r + QStringLiteral(".Right");
    case 3:
        return r + QStringLiteral(".Top");
    case 4:
        return r + QStringLiteral(".Bottom");
    case 5:
        // Here the frames run from 1 to the document's own count, not over the range in the edits.
        return QStringLiteral("1");
    case 6:
        return d + QStringLiteral(".GetParam(DM_NUMFRAMES)");
    default:
        return d + QStringLiteral(".GetParam(DM_DATATYPE)");
    }
}
