// The macro-button set-up and modify dialogs.
#include "app/mainframe/MacroButtonSetupDlg.h"

#include "app/CommandTexts.h"
#include "platform/framework/dialogs/FileDialog.h"
#include "platform/win32/Registry.h"
#include "ui/RegistryHelpers.h"
#include "ui/WindowPlacement.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>
#include <iterator>

using namespace fw;

namespace app {

namespace {

// Lets the user view and change the macro toolbar buttons and keeps their settings in the
// registry. The set-up dialog loads one record per button when constructed and shows them
// read-only. Modify hands a copy of the chosen record to the second dialog and takes it back on
// OK. Nothing reaches the registry until the set-up dialog closes or WriteAll is called. An empty
// bitmap path stands for the button's built-in picture throughout.
constexpr QSize kPictureSize(16, 15);
// The room a line edit keeps beside its text, and the widest a column grows for a long path.
constexpr int kTextMargin = 8;
constexpr int kWidestColumn = 480;
// One row of the dialog per macro button of the frame.
constexpr int kButtons = int(kMacroButtonCommands.size());
// Loops over the buttons index both tables with the same number, so a command added without its
// row of edit ids stops the build here.
static_assert(std::size(CMacroButtonSetupDlg::kEdits) == kMacroButtonCommands.size());
// The order must match Field, which maps the same index to the record's member. These are also the
// stored value names: after a rename, existing entries would no longer read and the buttons would
// fall back to their defaults.
constexpr const char* kValueNames[] = {"Bitmap", "Filename", "Status Bar", "Tool Tip"};

// Stored keys count from 1 while indexes count from 0: index 0 gives "Macro Buttons\Macro1".
std::string ButtonKeyName(int index) { return "Macro Buttons\\Macro" + std::to_string(index + 1); }

// Gives the reading and writing loops one numbering for the four texts. There is no range check,
// so i must be 0 to 3.
QString* Field(MacroButtonRecord& r, int i)
{
    QString* fields[] = {&r.bitmapFile, &r.macroFile, &r.statusText, &r.toolTipText};
    return fields[i];
}

// The button's record, or its defaults unless all four values read.
MacroButtonRecord ReadButton(int index)
{
    MacroButtonRecord record;
    win32::HKEY key = nullptr;
    if (!OpenPellamRegistryKey(&key, ButtonKeyName(index).c_str(), "ToolBars"))
        return DefaultMacroButtonRecord(index);
    int read = 0;
    // Stops at the first value that fails, leaving its position in read. With the tool tip
    // missing, read ends at 3 and the three texts already read are dropped in favour of the full
    // default record, so a button never mixes stored and default texts.
    while (read < 4 && ReadRegistryString(key, kValueNames[read], *Field(record, read), false))
        ++read;
    win32::RegCloseKey(key);
    return read == 4 ? record : DefaultMacroButtonRecord(index);
}

// When the key cannot be created the button is skipped without a message, and the caller is not
// told.
void WriteButton(int index, const MacroButtonRecord& record)
{
    win32::HKEY key = nullptr;
    if (!CreatePellamRegistryKey(&key, ButtonKeyName(index).c_str(), "ToolBars"))
        return;
    // Field needs a record it may modify, so the const one is copied first.
    MacroButtonRecord copy = record;
    for (int i = 0; i < 4; ++i)
        WriteRegistryString(key, kValueNames[i], Field(copy, i)->toUtf8().constData(), true);
    win32::RegCloseKey(key);
}

// A control that is missing or is not a label is left alone. An image that did not load clears the
// label, so the previous picture does not linger.
void SetPicture(CDialog* dialog, QWidget* control, int index, const QString& bitmap)
{
    (void)dialog;
    if (auto* label = qobject_cast<QLabel*>(control)) {
        const QImage image = LoadMacroButtonBitmap(index, bitmap);
        label->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
    }
}

} // namespace

QImage LoadMacroButtonBitmap(int index, const QString& bitmapFile)
{
    // The index is checked even when a file is given, so an out-of-range button yields a null
    // image in either case.
    if (index < 0 || index >= int(kMacroButtonCommands.size()))
        return {};
    if (bitmapFile.isEmpty())
        return CommandIcon(kMacroButtonCommands[std::size_t(index)]).pixmap(kPictureSize).toImage();
    const QImage file(bitmapFile);
    if (file.isNull())
        return {};
    // The proportions are not kept: a 32 x 32 file is squeezed to 16 x 15 so that it fills the
    // button's picture exactly.
    return file.scaled(kPictureSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

MacroButtonRecord DefaultMacroButtonRecord(int index)
{
    MacroButtonRecord r;
    r.statusText = QStringLiteral("Run VBScript or Executable");
    r.toolTipText = QStringLiteral("Macro %1").arg(index + 1);
    return r;
}

// ---- set-up dialog ----

IMPLEMENT_DYNAMIC(CMacroButtonSetupDlg, CDialog)

CMacroButtonSetupDlg::CMacroButtonSetupDlg(CWnd* parent) : CDialog(IDD, parent)
{
    // Loaded here rather than when the window opens, so Records and WriteAll work on real data
    // without DoModal.
    for (int k = 0; k < kButtons; ++k)
        m_records[std::size_t(k)] = ReadButton(k);
    MapNotify(IDC_MODIFY, BN_CLICKED, [this] { OnModify(); });
    MapNotify(IDC_CLOSE, BN_CLICKED, [this] { PostMessage(WM_CLOSE); });
}

// Grid row 0 holds the headings and button k sits in row k + 1. The radio buttons share one
// parent, so Qt keeps at most one of them checked, which OnModify relies on.
void CMacroButtonSetupDlg::CreateControls()
{
    QWidget* area = GetClientArea();
    auto* page = new QGridLayout(area);
    const char* headings[] = {"", "Macro or Program", "Status Bar Text", "Tool Tip"};
    for (int c = 0; c < 4; ++c)
        page->addWidget(new QLabel(QString::fromLatin1(headings[c]), area), 0, c + 1);
    for (int k = 0; k < kButtons; ++k) {
        page->addWidget(AddControl(IDC_RADIO0 + UINT(k), new QRadioButton(area)), 1 + k, 0);
        auto* picture = new QLabel(area);
        picture->setFixedSize(kPictureSize + QSize(4, 4));
        page->addWidget(AddControl(IDC_PICTURE0 + UINT(k), picture), 1 + k, 1);
        for (int c = 0; c < 3; ++c) {
            auto* edit = new QLineEdit(area);
            // The texts are changed through the modify dialog; typing here would not reach
            // m_records.
            edit->setReadOnly(true);
            edit->setMinimumWidth(c == 0 ? 260 : 160);
            page->addWidget(AddControl(kEdits[k][c], edit), 1 + k, 2 + c);
        }
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(AddControl(IDC_MODIFY, new QPushButton(QStringLiteral("Modify"), area)));
    buttons->addWidget(AddControl(IDC_CLOSE, new QPushButton(QStringLiteral("Close"), area)));
    // Row 6 follows the heading row and five button rows. The number is fixed, so it has to move
    // if the count of buttons grows.
    page->addLayout(buttons, 6, 0, 1, 5);
}

BOOL CMacroButtonSetupDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(QStringLiteral("Macro Toolbar Button Setup"));
    // The texts first: the columns widen to them before the window takes its size.
    for (int k = 0; k < kButtons; ++k)
        ShowButton(k);
    CWindowPlacement().Restore(QString::fromLatin1(kPlacementName), this, true, false, false);
    return TRUE;
}

// Refreshes one row from its record, both at start-up and after a modification. Column widths only
// grow: a shorter text later leaves the wider minimum in place.
void CMacroButtonSetupDlg::ShowButton(int k)
{
    const MacroButtonRecord& r = m_records[std::size_t(k)];
    SetPicture(this, GetControl(IDC_PICTURE0 + UINT(k)), k, r.bitmapFile);
    const QString* texts[3] = {&r.macroFile, &r.statusText, &r.toolTipText};
    for (int c = 0; c < 3; ++c) {
        SetDlgItemText(kEdits[k][c], *texts[c]);
        auto* edit = Control<QLineEdit>(kEdits[k][c]);
        if (!edit) continue;
        // A text is read from its start, and the column is as wide as its texts (a long
        // path up to a bound; the start of the rest shows).
        edit->setCursorPosition(0);
        QStyleOptionFrame option;
        option.initFrom(edit);
        const int needed = edit->style()
                               ->sizeFromContents(QStyle::CT_LineEdit, &option,
                                                  QSize(edit->fontMetrics().horizontalAdvance(*texts[c]) +
                                                            kTextMargin, edit->fontMetrics().height()),
                                                  edit)
                               .width();
        // A file text needing 300 raises the minimum from 260 to 300, one needing 700 stops at
        // 480, and one needing 200 changes nothing.
        if (needed > edit->minimumWidth()) edit->setMinimumWidth(std::min(needed, kWidestColumn));
    }
}

// Does nothing when no radio button is checked. An accepted change goes into m_records and the
// row, and is stored in the registry when the dialog closes.
void CMacroButtonSetupDlg::OnModify()
{
    int chosen = -1;
    for (int k = 0; k < kButtons && chosen < 0; ++k)
        if (IsDlgButtonChecked(IDC_RADIO0 + UINT(k)))
            chosen = k;
    if (chosen < 0)
        return;
    CMacroButtonModifyDlg modify(chosen, m_records[std::size_t(chosen)], this);
    if (modify.DoModal() != IDOK)
        return;
    m_records[std::size_t(chosen)] = modify.Record();
    ShowButton(chosen);
}

// Writes unchanged buttons too, so a button that was showing defaults has them stored afterwards.
void CMacroButtonSetupDlg::WriteAll() const
{
    for (int k = 0; k < kButtons; ++k)
        WriteButton(k, m_records[std::size_t(k)]);
}

// Shared end of the Close button, Escape and the close box. The flag makes a second close request
// a no-op, so the records are written and the dialog ended once.
void CMacroButtonSetupDlg::SaveAndClose()
{
    if (m_closing)
        return;
    m_closing = true;
    WriteAll();
    // The placement is taken from the window, so this has to come before EndDialog.
    CWindowPlacement().Save(QString::fromLatin1(kPlacementName), this);
    // The result is IDCANCEL although the buttons were written; a caller cannot use it to tell
    // whether anything changed.
    EndDialog(IDCANCEL);
}

// Escape and the close box close the way "Close" does: the buttons are written.
void CMacroButtonSetupDlg::OnCancel() { SaveAndClose(); }

void CMacroButtonSetupDlg::OnClose() { SaveAndClose(); }

// ---- modify dialog ----

IMPLEMENT_DYNAMIC(CMacroButtonModifyDlg, CDialog)

CMacroButtonModifyDlg::CMacroButtonModifyDlg(int index, const MacroButtonRecord& record, CWnd* parent)
    : CDialog(IDD, parent), m_index(index), m_record(record)
{
    MapNotify(IDC_BROWSE_FILE, BN_CLICKED, [this] { OnBrowseFile(); });
    MapNotify(IDC_BROWSE_BITMAP, BN_CLICKED, [this] { OnBrowseBitmap(); });
    MapNotify(IDC_DEFAULT_BITMAP, BN_CLICKED, [this] { OnLoadDefaultBitmap(); });
    MapNotify(IDC_CLEAR, BN_CLICKED, [this] { OnClear(); });
}

void CMacroButtonModifyDlg::CreateControls()
{
    QWidget* area = GetClientArea();
    auto* page = new QGridLayout(area);
    auto* picture = new QLabel(area);
    picture->setFixedSize(kPictureSize + QSize(4, 4));
    page->addWidget(new QLabel(QStringLiteral("Bitmap:"), area), 0, 0);
    page->addWidget(AddControl(IDC_PICTURE, picture), 0, 1);
    page->addWidget(AddControl(IDC_BROWSE_BITMAP, new QPushButton(QStringLiteral("..."), area)), 0, 2);
    page->addWidget(AddControl(IDC_DEFAULT_BITMAP, new QPushButton(QStringLiteral("Load Default Bitmap"), area)), 0, 3);
    page->addWidget(new QLabel(QStringLiteral("File Name:"), area), 1, 0);
    auto* file = new QLineEdit(area);
    // The path comes from the browse button or Clear, which keep m_record in step. The status and
    // tool tip edits below accept typing and are read back in OnOK.
    file->setReadOnly(true);
    file->setMinimumWidth(280);
    page->addWidget(AddControl(IDC_FILE, file), 1, 1, 1, 2);
    page->addWidget(AddControl(IDC_BROWSE_FILE, new QPushButton(QStringLiteral("..."), area)), 1, 3);
    page->addWidget(new QLabel(QStringLiteral("Status Bar:"), area), 2, 0);
    page->addWidget(AddControl(IDC_STATUS, new QLineEdit(area)), 2, 1, 1, 3);
    page->addWidget(new QLabel(QStringLiteral("Tool Tip:"), area), 3, 0);
    page->addWidget(AddControl(IDC_TOOLTIP, new QLineEdit(area)), 3, 1, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(AddControl(IDC_CLEAR, new QPushButton(QStringLiteral("Clear"), area)));
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), area);
    ok->setDefault(true);
    buttons->addWidget(AddControl(IDOK, ok));
    buttons->addWidget(AddControl(IDCANCEL, new QPushButton(QStringLiteral("Cancel"), area)));
    page->addLayout(buttons, 4, 0, 1, 4);
}

BOOL CMacroButtonModifyDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(QStringLiteral("Modify Macro Toolbar Button"));
    ShowRecord();
    return TRUE;
}

// Overwrites the status and tool tip edits from m_record, losing text typed since the last call.
// The browse and default-bitmap handlers therefore update just their own control.
void CMacroButtonModifyDlg::ShowRecord()
{
    SetPicture(this, GetControl(IDC_PICTURE), m_index, m_record.bitmapFile);
    SetDlgItemText(IDC_FILE, m_record.macroFile);
    SetDlgItemText(IDC_STATUS, m_record.statusText);
    SetDlgItemText(IDC_TOOLTIP, m_record.toolTipText);
}

void CMacroButtonModifyDlg::OnBrowseFile()
{
    CFileDialog dialog(true, QString(), m_record.macroFile, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                       QStringLiteral("VB Automation Files (*.exe; *.vbs)|*.exe; *.vbs||"), this);
    if (dialog.DoModal() != IDOK)
        return;
    m_record.macroFile = dialog.GetPathName();
    SetDlgItemText(IDC_FILE, m_record.macroFile);
}

void CMacroButtonModifyDlg::OnBrowseBitmap()
{
    CFileDialog dialog(true, QString(), m_record.bitmapFile, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                       QStringLiteral("Bitmap Files (*.bmp)|*.bmp||"), this);
    if (dialog.DoModal() != IDOK)
        return;
    // The path is kept even if the picture fails to load; the label is then blank.
    m_record.bitmapFile = dialog.GetPathName();
    SetPicture(this, GetControl(IDC_PICTURE), m_index, m_record.bitmapFile);
}

void CMacroButtonModifyDlg::OnLoadDefaultBitmap()
{
    // The empty path is what selects the built-in picture, both here and when the record is next
    // loaded.
    m_record.bitmapFile.clear();
    SetPicture(this, GetControl(IDC_PICTURE), m_index, QString());
}

// Resets typed texts as well as both paths. Cancel still undoes it, because the set-up dialog
// takes the record on IDOK alone.
void CMacroButtonModifyDlg::OnClear()
{
    m_record = DefaultMacroButtonRecord(m_index);
    ShowRecord();
}

void CMacroButtonModifyDlg::OnOK()
{
    // Typed texts enter the record here, before the base class ends the dialog, so that Record
    // returns them to OnModify.
    m_record.statusText = GetDlgItemText(IDC_STATUS);
    m_record.toolTipText = GetDlgItemText(IDC_TOOLTIP);
    CDialog::OnOK();
}

} // namespace app
