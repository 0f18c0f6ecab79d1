/*
 * Lets the user type a text label on the picture of the active data window and turns it into draw
 * objects there. The edit is created with the label dialog but handed to the view's selection
 * tracker, so the text is typed on the picture while the dialog holds the options. Text can also
 * come from one of five file comments or be saved to one. OK reads the edit line by line and adds
 * one string object per non-empty line, using the colour, background and direction held by the
 * settings dialog. Those values are loaded from the profile when the label dialog opens and stored
 * when the settings are confirmed.
 */
#include "display/dialogs/LabelDlg.h"

#include "display/DispInfo.h"
#include "display/DrawObjects.h"
#include "display/PaneView.h"
#include "display/SelectionTracker.h"
#include "display/dialogs/InfoBox.h"
#include "display/dialogs/LayoutHost.h"
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "platform/framework/docview/AppProfile.h"
#include "platform/framework/dialogs/ColorDialog.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/docview/WinApp.h"
#include "ui/AppStrings.h"
#include "ui/WindowPlacement.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

using namespace fw;

IMPLEMENT_DYNAMIC(CLabelDlg, CDialog)

namespace {

// Limits a file comment and also each drawn line, in characters.
constexpr int kCommentLength = 80;
constexpr const char* kPlacementKey = "Label Display";
const QString kColorKey = QStringLiteral("Label Color");
const QString kBackgroundKey = QStringLiteral("Label Backgnd");
const QString kDirectionKey = QStringLiteral("Label Direction");

bool AskYesNo(const QString& question)
{
    // Any answer but Yes counts as a refusal, so callers overwrite nothing without consent.
    return fw::MessageBox(question, fw::MessageBoxService::SeverityCaption(2), MB_YESNO | MB_ICONQUESTION) ==
           IDYES;
}

// A missing document and an empty comment both give an empty string, so callers cannot tell them
// apart.
QString ReadComment(CPellamDoc* doc, int id)
{
    if (!doc) return {};
    char buffer[kCommentLength + 1] = {};
    doc->GetParamString(id, buffer, sizeof buffer);
    // The buffer has one byte more than the longest comment; forcing the last to zero ends the
    // string inside the buffer whatever was written to it.
    buffer[kCommentLength] = '\0';
    return QString::fromLatin1(buffer);
}

} // namespace

// ---- CLabelSettingsDlg ----

CLabelSettingsDlg::CLabelSettingsDlg(CWnd* parent) : CDialog(IDD, parent) {}

void CLabelSettingsDlg::Load()
{
    CWinApp* app = AfxGetApp();
    if (!app) return;
    // A colour stored in another size is not ours to read.
    if (auto bytes = app->Profile().GetBinary(QString(), kColorKey); bytes && bytes->size() == 4) {
        const auto* b = reinterpret_cast<const unsigned char*>(bytes->constData());
        // The lowest byte comes first: 10 20 30 00 in hex gives 0x00302010. Reading through
        // unsigned char keeps bytes above 0x7F from being sign-extended into the others.
        m_crColor = gdi::COLORREF(b[0]) | gdi::COLORREF(b[1]) << 8 | gdi::COLORREF(b[2]) << 16 |
                    gdi::COLORREF(b[3]) << 24;
    }
    // Nothing stored yet is the transparent background labels draw with, not a mode
    // the radios cannot show.
    m_nBkMode = app->GetProfileInt(QString(), kBackgroundKey, 1) == 2 ? 2 : 1;
    // The radios offer horizontal (0) and vertical (900) only; the dialog shows what is used.
    m_nDirection = app->GetProfileInt(QString(), kDirectionKey, 0) == 900 ? 900 : 0;
}

void CLabelSettingsDlg::Save() const
{
    CWinApp* app = AfxGetApp();
    if (!app) return;
    QByteArray bytes(4, '\0');
    // Writes the byte order Load expects, lowest first, independent of the machine: 0x00302010
    // becomes 10 20 30 00. Load ignores a value that is not exactly four bytes long.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((m_crColor >> (8 * i)) & 0xFF);
    app->Profile().WriteBinary(QString(), kColorKey, bytes);
    app->WriteProfileInt(QString(), kBackgroundKey, m_nBkMode);
    app->WriteProfileInt(QString(), kDirectionKey, m_nDirection);
}

void CLabelSettingsDlg::CreateControls()
{
    QWidget* area = GetClientArea();
    area->setWindowTitle(QStringLiteral("Display Label Settings"));
    auto* top = new QVBoxLayout(area);
    auto* groups = new QHBoxLayout;
    auto* direction = new QGroupBox(QStringLiteral("Direction"), area);
    auto* dl = new QVBoxLayout(direction);
    dl->addWidget(AddControl(IDC_HORIZONTAL, new QRadioButton(QStringLiteral("Horizontal"), direction)));
    dl->addWidget(AddControl(IDC_VERTICAL, new QRadioButton(QStringLiteral("Vertical"), direction)));
    groups->addWidget(direction);
    auto* background = new QGroupBox(QStringLiteral("Background"), area);
    auto* bl = new QVBoxLayout(background);
    bl->addWidget(AddControl(IDC_TRANSPARENT, new QRadioButton(QStringLiteral("Transparent"), background)));
    bl->addWidget(AddControl(IDC_OPAQUE, new QRadioButton(QStringLiteral("Opaque"), background)));
    groups->addWidget(background);
    top->addLayout(groups);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(AddControl(IDC_COLOR, new QPushButton(QStringLiteral("Color"), area)));
    // Labels keep the window's axis font, so there is no font of their own to choose.
    auto* font = new QPushButton(QStringLiteral("Font"), area);
    buttons->addWidget(AddControl(IDC_FONT, font));
    font->hide();
    buttons->addStretch();
    auto* ok = new QPushButton(QStringLiteral("OK"), area);
    ok->setDefault(true);
    buttons->addWidget(AddControl(IDOK, ok));
    buttons->addWidget(AddControl(IDCANCEL, new QPushButton(QStringLiteral("Cancel"), area)));
    top->addLayout(buttons);

    // The radios change the members at once, not on OK. Undoing them after Cancel is therefore the
    // job of the caller, CLabelDlg::OnSettings.
    MapCommand(IDC_TRANSPARENT, [this] { m_nBkMode = 1; });
    MapCommand(IDC_OPAQUE, [this] { m_nBkMode = 2; });
    MapCommand(IDC_HORIZONTAL, [this] { m_nDirection = 0; });
    MapCommand(IDC_VERTICAL, [this] { m_nDirection = 900; });
    MapCommand(IDC_COLOR, [this] { OnColor(); });
}

BOOL CLabelSettingsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CheckRadioButton(IDC_TRANSPARENT, IDC_OPAQUE, m_nBkMode == 1 ? IDC_TRANSPARENT : IDC_OPAQUE);
    CheckRadioButton(IDC_HORIZONTAL, IDC_VERTICAL, m_nDirection == 900 ? IDC_VERTICAL : IDC_HORIZONTAL);
    return TRUE;
}

void CLabelSettingsDlg::OnColor()
{
    CColorDialog dialog(m_crColor, CC_RGBINIT, this);
    // Cancelling the colour dialog keeps the present colour.
    if (dialog.DoModal() == IDOK) m_crColor = dialog.GetColor();
}

// ---- CLabelDlg ----

CLabelDlg::CLabelDlg(CWnd* parent)
    : CDialog(IDD, parent), m_pEdit(new QPlainTextEdit), m_pSettingsDlg(std::make_unique<CLabelSettingsDlg>())
{
}

// Covers a dialog that goes without OK or Cancel. After either of those the edit is already
// deleted and null, and deleting null does nothing.
CLabelDlg::~CLabelDlg() { DestroyEdit(); }

void CLabelDlg::CreateControls()
{
    QWidget* area = GetClientArea();
    area->setWindowTitle(QStringLiteral("Label:"));
    auto* top = new QVBoxLayout(area);
    top->addWidget(new QLabel(QStringLiteral("Type the label into the box on the picture."), area));
    top->addWidget(AddControl(IDC_REMOVE_EXISTING, new QCheckBox(QStringLiteral("Remove existing labels"), area)));

    auto* grid = new QGridLayout;
    // Builds one row: label, number edit starting at 1, and the stepper tied to that edit. The ids
    // given here must match the pairs in the WM_VSCROLL handler, or the arrows change nothing.
    auto numberRow = [&](int row, QWidget* label, UINT edit, UINT spin) {
        grid->addWidget(label, row, 0);
        auto* line = new QLineEdit(QStringLiteral("1"), area);
        line->setMaximumWidth(40);
        grid->addWidget(AddControl(edit, line), row, 1);
        auto* stepper = new CSpinStepper(area);
        stepper->SetBuddy(line);
        grid->addWidget(AddControl(spin, stepper), row, 2);
    };
    numberRow(0, AddControl(IDC_SAVE_COMMENT, new QCheckBox(QStringLiteral("Save Label in File comment number:"), area)),
              IDC_SAVE_NUMBER, IDC_SAVE_SPIN);
    numberRow(1, new QLabel(QStringLiteral("Load File comment number:"), area), IDC_LOAD_NUMBER, IDC_LOAD_SPIN);
    grid->addWidget(AddControl(IDC_LOAD, new QPushButton(QStringLiteral("Load"), area)), 1, 3);
    top->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(AddControl(IDC_SETTINGS, new QPushButton(QStringLiteral("Settings..."), area)));
    buttons->addStretch();
    auto* ok = new QPushButton(QStringLiteral("OK"), area);
    ok->setDefault(true);
    buttons->addWidget(AddControl(IDOK, ok));
    buttons->addWidget(AddControl(IDCANCEL, new QPushButton(QStringLiteral("Cancel"), area)));
    buttons->addWidget(AddControl(fw::ID_HELP, new QPushButton(QStringLiteral("Help"), area)));
    top->addLayout(buttons);

    // The arrows step the number typed beside them, within 1 .. 5.
    MapMessage(WM_VSCROLL, [this](WPARAM w, LPARAM l) -> LRESULT {
        // The step is the signed high word, so 0xFFFF means -1. Text that is not a number counts
        // as 1: one step up gives 2. At 5 a step up stays at 5.
        const int step = static_cast<std::int16_t>(HIWORD(w));
        for (auto [spin, edit] : {std::pair{IDC_SAVE_SPIN, IDC_SAVE_NUMBER}, std::pair{IDC_LOAD_SPIN, IDC_LOAD_NUMBER}})
            if (reinterpret_cast<QWidget*>(l) == GetControl(spin)) {
                bool ok = false;
                const int n = GetDlgItemInt(edit, &ok);
                SetDlgItemInt(edit, std::clamp((ok ? n : 1) + step, 1, 5));
            }
        return 0;
    });
    MapCommand(IDC_LOAD, [this] { OnLoad(); });
    MapCommand(IDC_SETTINGS, [this] { OnSettings(); });
}

BOOL CLabelDlg::OnInitDialog()
{
    ILayoutHost* host = GetLayoutHost();
    m_pFrame = host ? host->ActiveDataWindow() : nullptr;
    CDialog::OnInitDialog();
    if (!m_pFrame || !m_pView) {
        // Without a data window and view there is nothing to label. The close is posted, not done
        // here, so that initialisation can finish first.
        PostMessage(WM_CLOSE);
        return TRUE;
    }
    // host cannot be null here, since m_pFrame is only set through it.
    m_pDoc = host->WindowDocument(m_pFrame);
    SetWindowText(GetWindowText() + host->WindowTitle(m_pFrame));
    SetDlgItemInt(IDC_SAVE_NUMBER, 1);
    SetDlgItemInt(IDC_LOAD_NUMBER, 1);
    // Hands the edit to the tracker, which shows it on the picture; an edit the tracker already
    // has is left in place.
    if (CSelectionTracker* tracker = m_pView->GetTracker(); tracker && !tracker->GetEdit() && m_pEdit)
        tracker->CreateEdit(m_pEdit);
    CWindowPlacement placement;
    // With no stored placement the dialog is first put beside the main window; Restore runs in
    // both cases.
    if (!placement.Read(app::LoadAppString(app::IDS_WINDOWS_SECTION), QString::fromLatin1(kPlacementKey)))
        PlaceBesideMainWindow(this);
    placement.Restore(QString::fromLatin1(kPlacementKey), this, true, false, false);
    // Needed even if the settings are never opened, because OnOK takes colour, background and
    // direction from this object.
    m_pSettingsDlg->Load();
    FocusEditAtEnd();
    return TRUE;
}

void CLabelDlg::FocusEditAtEnd()
{
    if (!m_pEdit) return;
    m_pEdit->setFocus();
    m_pEdit->moveCursor(QTextCursor::End);
}

void CLabelDlg::OnLoad()
{
    if (!m_pEdit) return;
    // Asks only when typed text would be lost; a refusal leaves it unchanged and returns to it.
    if (!m_pEdit->toPlainText().isEmpty() && !AskYesNo(QStringLiteral("Overwrite present Label?"))) {
        FocusEditAtEnd();
        return;
    }
    bool ok = false;
    const int n = GetDlgItemInt(IDC_LOAD_NUMBER, &ok);
    if (!ok || n < 1 || n > 5) return;
    // The five comment ids must be consecutive: 1 gives DM_USERCOMMENT1 and 5 gives
    // DM_USERCOMMENT1 + 4. An empty comment clears the edit.
    m_pEdit->setPlainText(ReadComment(m_pDoc, DM_USERCOMMENT1 - 1 + n));
    FocusEditAtEnd();
}

void CLabelDlg::OnSettings()
{
    CLabelSettingsDlg& s = *m_pSettingsDlg;
    // The dialog object is reused and its controls write straight into these members, so the old
    // values are kept for Cancel. With bkMode 1, choosing Opaque sets 2 and Cancel brings back 1.
    const gdi::COLORREF colour = s.m_crColor;
    const int bkMode = s.m_nBkMode, direction = s.m_nDirection;
    if (s.DoModal() == IDOK) {
        s.Save();
    } else {
        s.m_crColor = colour;
        s.m_nBkMode = bkMode;
        s.m_nDirection = direction;
    }
}

void CLabelDlg::OnOK()
{
    CWindowPlacement placement;
    // The placement has to be saved while the window still exists.
    placement.Save(QString::fromLatin1(kPlacementKey), this);
    ILayoutHost* host = GetLayoutHost();
    CDispInfo* state = host && m_pFrame ? host->WindowDispInfo(m_pFrame) : nullptr;
    // Old labels go before new ones are added, and they go even when no text was typed. A non-null
    // state implies a non-null host.
    if (state && IsDlgButtonChecked(IDC_REMOVE_EXISTING)) host->RemoveAllDrawObjects(m_pFrame);

    // This cut governs what is saved; the drawn lines are read from the edit again and cut one by
    // one. Two lines of 50 characters are drawn in full, while the comment gets the first line,
    // the line break and 29 characters of the second.
    const QString text = m_pEdit ? m_pEdit->toPlainText().left(kCommentLength) : QString();
    if (!text.isEmpty() && state && m_pView) {
        if (IsDlgButtonChecked(IDC_SAVE_COMMENT) && m_pDoc) {
            bool ok = false;
            const int n = GetDlgItemInt(IDC_SAVE_NUMBER, &ok);
            // Unlike OnLoad, which ignores a bad number, this falls back to the first comment: 3
            // gives DM_USERCOMMENT1 + 2, while 7 or unreadable text gives DM_USERCOMMENT1.
            const int id = ok && n >= 2 && n <= 5 ? DM_USERCOMMENT1 - 1 + n : DM_USERCOMMENT1;
            // Asks only when the comment is occupied. A refusal skips the saving, but the label is
            // still drawn.
            if (ReadComment(m_pDoc, id).isEmpty() || AskYesNo(QStringLiteral("Overwrite File Comment?"))) {
                const QByteArray bytes = text.toLatin1();
                // Latin-1 takes one byte per character, so the size is at most 80 and fits the
                // 16-bit length.
                m_pDoc->SetParamString(id, bytes.constData(), static_cast<uint16_t>(bytes.size()));
            }
        }
        const CDispInfo& d = *state;
        // Every line shares this anchor, the top left of the ROI box; only the left edge goes
        // through the calibration. The offset below keeps the lines apart.
        const CDPoint3 anchor(d.Calibration().UnitToPixel(d.Roi().box.left), d.Roi().box.top, 0.0);
        const CLabelSettingsDlg& s = *m_pSettingsDlg;
        CDPoint3 offset;
        for (QTextBlock line = m_pEdit->document()->begin(); line.isValid(); line = line.next()) {
            const QString lineText = line.text().left(kCommentLength);
            // An empty line creates no object but still advances the offset, so "a", "", "b" puts
            // b two steps from a and keeps the gap.
            if (!lineText.isEmpty())
                if (CDrawObject* object = m_pView->AddDrawObject(CDrawObject::KIND_STRING)) {
                    object->SetText(lineText);
                    object->SetTextAlign(0);
                    object->SetPosition(anchor);
                    object->SetPoint2(offset);
                    object->SetBkMode(s.m_nBkMode);
                    object->SetColor(s.m_crColor);
                    object->SetStyle(s.m_nDirection);
                }
            // Vertical lines stand side by side, so they step in x; horizontal ones step down in
            // y.
            if (s.m_nDirection == 900)
                offset.x += 1.0;
            else
                offset.y += 1.0;
        }
    }
    // Labelling is over even when nothing was typed: tracker and ROI box go off first, then the
    // repaint shows the picture without them and with any new labels.
    if (m_pView) m_pView->SetTrackerOn(0);
    if (state) state->SetROIBoxOn(0);
    if (m_pView) m_pView->Invalidate(TRUE);
    // The edit belongs to the picture rather than to this dialog's controls, so it is removed
    // explicitly. DestroyWindow comes last and no member is used after it.
    DestroyEdit();
    DestroyWindow();
}

void CLabelDlg::OnCancel()
{
    // Discards the text. Placement, tracker state, ROI box and existing labels stay as they are,
    // unlike in OnOK.
    DestroyEdit();
    DestroyWindow();
}

// Closing the window counts as Cancel, also for the WM_CLOSE that OnInitDialog posts.
void CLabelDlg::OnClose() { OnCancel(); }

void CLabelDlg::DestroyEdit()
{
    // The tracker holds the edit guarded: it forgets it when it goes.
    delete m_pEdit.data();
    // Later checks of m_pEdit and a second call then find no edit.
    m_pEdit = nullptr;
}
