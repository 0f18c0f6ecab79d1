// The General page: creator, versions and the five comment lines, which it edits.
#include "fileinfo/FInfoPages.h"

#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "fileinfo/FileInfo.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "ui/MacroRecorder.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace fw;

namespace app {

// Fills the page from the document's header, or prints the same data, and runs the editing of the
// comment lines. Edit Comments unlocks the lines; saving or cancelling locks them again and ends
// in LeaveEditing. On each change OnChangeComment copies a line that fits into m_comments, the
// array that saving writes from, so controls and array must be refreshed together. m_filling holds
// back the length message while the page itself clears or restores the lines.
IMPLEMENT_DYNAMIC(CFInfoGen, CFInfoPage)

namespace {
constexpr UINT IDC_VERSION_LABEL = 5673, IDC_VERSION = 5674, IDC_CREATOR_LABEL = 5677, IDC_CREATOR = 5678,
               IDC_HEADER_LABEL = 5679, IDC_HEADER = 5680, IDC_COMMENTS_LABEL = 5681;
constexpr std::int32_t kComment1 = DM_USERCOMMENT1;

// A code without a name keeps its number in the text: 3 gives "Unknown (3)".
QString CreatorText(std::int32_t code)
{
    switch (code) {
    case 1: return QStringLiteral("Lumetra/32");
    case 2: return QStringLiteral("Corvana/32");
    case 4: return QStringLiteral("PellamTest");
    default: return QStringLiteral("Unknown (%1)").arg(code);
    }
}
} // namespace

CFInfoGen::CFInfoGen() : CFInfoPage(IDD, QStringLiteral("General"), "\nGeneral:\n")
{
    MapNotify(IDC_EDIT, BN_CLICKED, [this] { OnEditComments(); });
    MapNotify(IDC_SAVE, BN_CLICKED, [this] { OnSaveAllEdits(); });
    MapNotify(IDC_CANCEL_EDITS, BN_CLICKED, [this] { OnCancelAllEdits(); });
    // The edit ids must run on from IDC_LINE1 without a gap. k is captured by value, so each
    // handler keeps its own line number after the loop.
    for (int k = 0; k < 5; ++k)
        MapNotify(IDC_LINE1 + UINT(k), EN_CHANGE, [this, k] { OnChangeComment(k); });
}

void CFInfoGen::CreateControls()
{
    QWidget* area = GetClientArea();
    auto* page = new QGridLayout(area);
    auto* fields = new QGridLayout;
    AddField(fields, 0, IDC_VERSION_LABEL, "Software Version:", IDC_VERSION);
    AddField(fields, 1, IDC_CREATOR_LABEL, "File Created By:", IDC_CREATOR);
    AddField(fields, 2, IDC_HEADER_LABEL, "File Header Version:", IDC_HEADER);
    fields->setColumnStretch(1, 1);
    page->addLayout(fields, 0, 0, 1, 3);
    page->addWidget(AddControl(IDC_COMMENTS_LABEL, new QLabel(QStringLiteral("Comments (5 Lines):"), area)), 1, 0, 1, 3);
    // The lines take grid rows 2 to 6: k = 4 lands in row 2 + 4 = 6, just above the buttons in row
    // 7.
    for (int k = 0; k < 5; ++k) {
        auto* edit = new QLineEdit(area);
        edit->setMinimumWidth(420);
        page->addWidget(AddControl(IDC_LINE1 + UINT(k), edit), 2 + k, 0, 1, 2);
        page->addWidget(AddControl(IDC_COUNTER1 + UINT(k), new QLabel(QStringLiteral("( 80 of 80 )"), area)), 2 + k, 2);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(AddControl(IDC_EDIT, new QPushButton(QStringLiteral("Edit Comments"), area)));
    buttons->addWidget(AddControl(IDC_SAVE, new QPushButton(QStringLiteral("Save All Edits"), area)));
    buttons->addWidget(AddControl(IDC_CANCEL_EDITS, new QPushButton(QStringLiteral("Cancel All Edits"), area)));
    buttons->addStretch(1);
    page->addLayout(buttons, 7, 0, 1, 3);
    page->setRowStretch(8, 1);
    AddSendButton(page, 9, 3);
}

void CFInfoGen::Fill(CWnd* target)
{
    if (!Doc()) {
        if (target)
            return;
        ClearValues({IDC_CREATOR, IDC_VERSION, IDC_HEADER});
        EnableControl(IDC_EDIT, false);
        m_filling = true;
        for (int k = 0; k < 5; ++k) {
            EnableControl(IDC_LINE1 + UINT(k), false);
            SetDlgItemText(IDC_LINE1 + UINT(k), QString());
        }
        m_filling = false;
        Show({IDC_COUNTER1, IDC_COUNTER1 + 1, IDC_COUNTER1 + 2, IDC_COUNTER1 + 3, IDC_COUNTER1 + 4, IDC_SAVE,
              IDC_CANCEL_EDITS},
             false);
        m_editing = false;
        return;
    }
    EnableControl(IDC_EDIT, true);
    EnableControl(IDC_SEND, true);
    Put(target, IDC_CREATOR_LABEL, IDC_CREATOR, CreatorText(Long(DM_SWMADE)), QString());
    Put(target, IDC_VERSION_LABEL, IDC_VERSION, Text(DM_SWVERSION, 16), QString());
    Put(target, IDC_HEADER_LABEL, IDC_HEADER, Dbl(Double(DM_FILEVERSION)), QString());
    Write(target, QStringLiteral("  Comments:\n"));
    for (int k = 0; k < 5; ++k) {
        // An export takes the line from the header, not from the edit control, so unsaved typing
        // is not printed.
        const QString comment = Text(kComment1 + k, kCommentBytes);
        if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(IDC_LINE1 + UINT(k))
                                                      ? GetDlgItem(IDC_LINE1 + UINT(k))->GetSafeHwnd()
                                                      : nullptr))
            edit->setReadOnly(true);
        if (target)
            Write(target, QStringLiteral("    Line %1: ").arg(k + 1) + comment + QLatin1Char('\n'));
        else
            SetDlgItemText(IDC_LINE1 + UINT(k), comment);
        // Called directly so that m_comments and the counter match the control even if setting the
        // text raised no change notification.
        OnChangeComment(k);
    }
    LeaveEditing();
}

// Hides the editing controls and clears the mode. It leaves the read-only state and the Edit
// button alone, so a caller must set both itself, as Fill, saving and cancelling do beforehand.
void CFInfoGen::LeaveEditing()
{
    Show({IDC_SAVE, IDC_CANCEL_EDITS}, false);
    m_editing = false;
    for (int k = 0; k < 5; ++k) {
        EnableControl(IDC_LINE1 + UINT(k), true);
        ShowControl(IDC_COUNTER1 + UINT(k), false);
    }
}

static void SetEditsReadOnly(CDialog* page, bool readOnly)
{
    for (int k = 0; k < 5; ++k)
        if (CWnd* w = page->GetDlgItem(CFInfoGen::IDC_LINE1 + UINT(k)))
            if (auto* edit = qobject_cast<QLineEdit*>(w->GetSafeHwnd()))
                edit->setReadOnly(readOnly);
}

// Does not test for a document; Fill keeps the Edit button disabled while there is none. The
// counters can be shown as they are, since OnChangeComment keeps them current while hidden.
void CFInfoGen::OnEditComments()
{
    m_editing = true;
    EnableControl(IDC_EDIT, false);
    SetEditsReadOnly(this, false);
    if (CWnd* first = GetDlgItem(IDC_LINE1))
        first->SetFocus();
    Show({IDC_SAVE, IDC_CANCEL_EDITS, IDC_COUNTER1, IDC_COUNTER1 + 1, IDC_COUNTER1 + 2, IDC_COUNTER1 + 3,
          IDC_COUNTER1 + 4},
         true);
}

// Text over the limit stays in the control but is not copied, so m_comments holds the last version
// that fit, and that is what saving writes.
void CFInfoGen::OnChangeComment(int line)
{
    // The limit is the header field's bytes, so a line is never cut inside a character.
    const QString text = GetDlgItemText(IDC_LINE1 + UINT(line));
    // Counts UTF-8 bytes, not letters: "Größe" has five letters but counts as 7, since ö and ß
    // take two bytes each.
    const int bytes = int(text.toUtf8().size());
    if (bytes <= kCommentBytes)
        m_comments[std::size_t(line)] = text;
    else if (!m_filling)
        fw::MessageBox(QStringLiteral("Comments Must Have From 0 to %1 Characters").arg(kCommentBytes), QString(),
                       MB_OK);
    SetDlgItemText(IDC_COUNTER1 + UINT(line), QStringLiteral("(%1 of %2)").arg(bytes).arg(kCommentBytes));
}

// Writes all five lines, changed or not, but records macro lines only for those that changed and
// were accepted. A refused line does not stop the others from being written.
void CFInfoGen::OnSaveAllEdits()
{
    CPellamDoc* doc = Doc();
    if (!doc)
        return;
    bool refused = false;
    QStringList lines;
    for (int k = 0; k < 5; ++k) {
        const QByteArray bytes = m_comments[std::size_t(k)].toUtf8();
        // Must be read before SetParamString replaces it, or no change could be detected.
        const QString before = Text(kComment1 + k, kCommentBytes);
        if (doc->SetParamString(kComment1 + k, bytes.constData(), std::uint16_t(kCommentBytes)) != 1)
            refused = true;
        else if (m_comments[std::size_t(k)] != before)
            lines << QStringLiteral(".SetParam DM_USERCOMMENT%1, %2 ' Set file comment %1")
                         .arg(k + 1)
                         .arg(ui::QuoteMacroText(m_comments[std::size_t(k)]));
    }
    // The lines changed, on the document of the active window the sheet follows.
    if (!lines.isEmpty() && ui::IsMacroRecording()) {
        // The recorded lines begin with a dot and need a variable name in front, so without one
        // nothing is recorded.
        const QString var = doc->DeclareThroughActiveWindow();
        if (!var.isEmpty())
            for (const QString& line : lines)
                ui::RecordMacroLine(var + line);
    }
    if (refused) {
        // Editing stays on, so nothing typed is lost.
        const QString name = Sheet() ? Sheet()->FileName() : QString();
        fw::MessageBox(QStringLiteral("Comments Not Saved: %1 Is Read-Only").arg(name), QString(), MB_OK | MB_ICONSTOP);
        return;
    }
    EnableControl(IDC_EDIT, true);
    SetEditsReadOnly(this, true);
    LeaveEditing();
}

void CFInfoGen::OnCancelAllEdits()
{
    if (!Doc())
        return;
    EnableControl(IDC_EDIT, true);
    SetEditsReadOnly(this, true);
    // Stored text is being put back, so no length message should appear. The flag must be cleared
    // afterwards, or over-long typing would go unannounced.
    m_filling = true;
    for (int k = 0; k < 5; ++k) {
        // The document's text replaces the typing, and OnChangeComment then resets m_comments, or
        // a later save would write the abandoned text.
        SetDlgItemText(IDC_LINE1 + UINT(k), Text(kComment1 + k, kCommentBytes));
        OnChangeComment(k);
    }
    m_filling = false;
    LeaveEditing();
}

} // namespace app
