// The ASCII output set-up dialog and automation object.
#include "documents/ASCIIOutputSetup.h"

#include "documents/DocHost.h"
#include "platform/framework/docview/WinApp.h"
#include "ui/MacroMap.h"
#include "ui/TypeLibIds.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace fw;

namespace {

// One radio button: its control id, its caption and the exact characters it stands for. Those
// characters are also the form in which the choice is stored and passed to automation clients.
struct Choice
{
    UINT id;
    const char* caption;
    const char* text;
};
// The ids fill 207 to 210 without a gap, which the CheckRadioButton call in CheckChoices relies
// on. The order here is the order of the buttons on screen.
constexpr Choice kDelimiters[] = {
    {209, "Comma", ","}, {208, "Semicolon", ";"}, {210, "Space", " "}, {207, "Tab", "\t"}};
// These ids do not form one run (1310, then 5580 to 5582), so CheckChoices sets each button by
// itself instead of giving a range.
constexpr Choice kTerminators[] = {{1310, "Line Feed, Carriage Return", "\n\r"},
                                   {5580, "Carriage Return, Line Feed", "\r\n"},
                                   {5582, "Carriage Return Only", "\r"},
                                   {5581, "Line Feed Only", "\n"}};

// Matches the whole text exactly: "," finds Comma, while ", " or an empty text gives null. The
// result points into the static table, so it stays valid.
template <std::size_t N>
const Choice* FindText(const Choice (&choices)[N], const QString& text)
{
    for (const Choice& c : choices)
        if (text == QLatin1String(c.text)) return &c;
    return nullptr;
}

template <std::size_t N>
const Choice* FindId(const Choice (&choices)[N], UINT id)
{
    for (const Choice& c : choices)
        if (c.id == id) return &c;
    return nullptr;
}

// Returns false once the argument is filled in, and true, with out untouched, when the recorder is
// not this dialog. TerminatorArgument keeps to the same convention.
bool DelimiterArgument(ui::MacroRecorder& owner, ui::MacroFetch&, ui::MacroValue& out)
{
    auto* dialog = dynamic_cast<ASCIIOutputSetup*>(&owner);
    if (!dialog) return true;
    out = ui::MacroValue::Text(ASCIIOutputSetup::DelimiterMacroText(dialog->Delimiter()));
    return false;
}

bool TerminatorArgument(ui::MacroRecorder& owner, ui::MacroFetch&, ui::MacroValue& out)
{
    auto* dialog = dynamic_cast<ASCIIOutputSetup*>(&owner);
    if (!dialog) return true;
    out = ui::MacroValue::Text(ASCIIOutputSetup::TerminatorMacroText(dialog->Terminator()));
    return false;
}

constexpr std::uint32_t kAssignProperty =
    ui::MMF_REPLACE_SAME_HEAD | ui::MMF_ASSIGN | ui::MMF_PROPERTY | ui::MMF_IMMEDIATE;

// Both entries name IDOK and not the radio buttons, so the recorded assignments belong to the
// confirmed choice and not to each click.
constexpr ui::MacroMapEntry kEntries[] = {
    ui::MacroMapEntry{.firstId = IDOK, .valueType = ui::MMT_STRING_OBJECT | ui::MMT_PTEXT, .argCount = 1,
                      .argumentProvider = &DelimiterArgument, .methodName = "Delimiter", .helpText = "",
                      .flags = kAssignProperty},
    ui::MacroMapEntry{.firstId = IDOK, .valueType = ui::MMT_STRING_OBJECT | ui::MMT_PTEXT, .argCount = 1,
                      .argumentProvider = &TerminatorArgument, .methodName = "Terminator", .helpText = "",
                      .flags = kAssignProperty},
    ui::MacroMapEnd()};

constexpr com::ParamInfo kTextParam[] = {{"newVal", com::VT_BSTR}};
// The get and the put of a property share one memid, and the invoke kind tells them apart. The
// numbers 101 and 102 must match the cases in InvokeMember.
constexpr com::MemberInfo kMembers[] = {
    {"Delimiter", 101, com::INVOKE_PROPERTYGET, com::VT_BSTR, {}, "Column delimiter"},
    {"Delimiter", 101, com::INVOKE_PROPERTYPUT, com::VT_EMPTY, kTextParam, "Column delimiter"},
    {"Terminator", 102, com::INVOKE_PROPERTYGET, com::VT_BSTR, {}, "Line terminator"},
    {"Terminator", 102, com::INVOKE_PROPERTYPUT, com::VT_EMPTY, kTextParam, "Line terminator"},
};
const com::InterfaceInfo kInterface{"IASCIIOutputSetupUI", automation::LumetraGuid(0x0040, 10), "ASCII output setup",
                                    kMembers, &ui::QVDialogInterface(), false};

} // namespace

const ui::MacroMap ASCIIOutputSetup::kMacroMap{kEntries, &ui::CQVDialog::kMacroMap};

ASCIIOutputSetup::ASCIIOutputSetup() : CQVDialog(&kInterface) {}

ASCIIOutputSetup::ASCIIOutputSetup(CWnd* parent) : CQVDialog(IDD, parent, &kInterface) {}

// Tab becomes the Basic constant; other text is put in quotes, with each quote inside it doubled.
// So ; gives ";" and a single quotation mark gives """".
QString ASCIIOutputSetup::DelimiterMacroText(const QString& delimiter)
{
    if (delimiter == QLatin1String("\t")) return QStringLiteral("vbTab");
    return QLatin1Char('"') + QString(delimiter).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// The three tests leave "\n" as the one remaining table entry for the last line. The order of the
// two characters matters: "\n\r" and "\r\n" give different expressions.
QString ASCIIOutputSetup::TerminatorMacroText(const QString& terminator)
{
    if (terminator == QLatin1String("\n\r")) return QStringLiteral("vbLf & vbCr");
    if (terminator == QLatin1String("\r\n")) return QStringLiteral("vbCrLf");
    if (terminator == QLatin1String("\r")) return QStringLiteral("vbCr");
    return QStringLiteral("vbLf");
}

void ASCIIOutputSetup::CreateControls()
{
    QWidget* w = GetClientArea();
    w->setWindowTitle(QStringLiteral("ASCII Output Setup"));
    auto* layout = new QVBoxLayout(w);
    auto* groups = new QHBoxLayout;
    // Qt makes radio buttons exclusive among those with the same parent, so each set needs its own
    // box. With one shared parent, choosing a delimiter would clear the terminator.
    auto addGroup = [&](const char* title, const auto& choices) {
        auto* box = new QGroupBox(QString::fromLatin1(title), w);
        auto* inner = new QVBoxLayout(box);
        for (const Choice& c : choices) inner->addWidget(AddControl(c.id, new QRadioButton(QString::fromLatin1(c.caption), box)));
        groups->addWidget(box);
    };
    addGroup("Delimiter", kDelimiters);
    addGroup("Terminator", kTerminators);
    layout->addLayout(groups);
    AddOkCancelRow(layout);
}

BOOL ASCIIOutputSetup::OnInitDialog()
{
    CQVDialog::OnInitDialog();
    DocHost::Get().AsciiSeparators(m_delimiter, m_terminator);
    // A stored text that is not in the table, an empty one included, falls back to comma or
    // "\n\r", so each group has a button to check. The fallback changes just the members; it is
    // not stored until OK.
    if (!FindText(kDelimiters, m_delimiter)) m_delimiter = QStringLiteral(",");
    if (!FindText(kTerminators, m_terminator)) m_terminator = QStringLiteral("\n\r");
    CheckChoices();
    PlaceByName(QString::fromLatin1(kPlacementName));
    // Only the modeless form records a declaration of the object; the modal dialog skips it.
    if (ui::IsMacroRecording() && IsModeless()) {
        const com::Guid clsid = automation::UiClassGuid(10);
        RecordDeclaration(&clsid);
    }
    return TRUE;
}

void ASCIIOutputSetup::CheckChoices()
{
    // The automation puts also come here, so without a window there is simply nothing to check;
    // OnInitDialog calls this again when the dialog is set up.
    if (!IsWindow()) return;
    if (const Choice* c = FindText(kDelimiters, m_delimiter)) CheckRadioButton(207, 210, c->id);
    // For "\r\n" this checks 5580 and clears 1310, 5582 and 5581.
    if (const Choice* c = FindText(kTerminators, m_terminator))
        for (const Choice& t : kTerminators) CheckDlgButton(t.id, t.id == c->id ? 1 : 0);
}

BOOL ASCIIOutputSetup::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // A non-null pHandlerInfo means, as in MFC, a query for the handler and not a real command, so
    // it must not change the choice. A button that is not checked is ignored as well, and the
    // command still goes on to the base class.
    if (nCode == CN_COMMAND && !pHandlerInfo) {
        if (const Choice* c = FindId(kDelimiters, nID); c && IsDlgButtonChecked(nID)) m_delimiter = QString::fromLatin1(c->text);
        if (const Choice* c = FindId(kTerminators, nID); c && IsDlgButtonChecked(nID))
            m_terminator = QString::fromLatin1(c->text);
    }
    return CQVDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void ASCIIOutputSetup::OnOK()
{
    // Stored before the base class handles OK, so whatever runs from there on already finds the
    // new pair.
    DocHost::Get().SetAsciiSeparators(&m_delimiter, &m_terminator);
    CQVDialog::OnOK();
}

// Clicks have changed only the members, so they are dropped here. A value put through automation
// was stored at once and is not taken back.
void ASCIIOutputSetup::OnCancel() { CQVDialog::OnCancel(); }

bool ASCIIOutputSetup::PutDelimiter(const QString& text)
{
    // A text outside the table changes nothing, neither the member nor the stored setting.
    if (!FindText(kDelimiters, text)) return false;
    m_delimiter = text;
    // Hands over the delimiter alone, so a terminator clicked but not yet confirmed with OK is not
    // stored along with it.
    DocHost::Get().SetAsciiSeparators(&m_delimiter, nullptr);
    CheckChoices();
    return true;
}

bool ASCIIOutputSetup::PutTerminator(const QString& text)
{
    if (!FindText(kTerminators, text)) return false;
    m_terminator = text;
    DocHost::Get().SetAsciiSeparators(nullptr, &m_terminator);
    CheckChoices();
    return true;
}

com::HRESULT ASCIIOutputSetup::InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args)
{
    // The results of the puts are not passed on: a refused text leaves the property as it was and
    // still returns S_OK. Other memids go to the base class, which serves the inherited members.
    switch (member.memid) {
    case 101:
        if (kind == com::INVOKE_PROPERTYGET)
            args.Result() = com::Variant(m_delimiter);
        else
            PutDelimiter(args.Str(0));
        return com::S_OK;
    case 102:
        if (kind == com::INVOKE_PROPERTYGET)
            args.Result() = com::Variant(m_terminator);
        else
            PutTerminator(args.Str(0));
        return com::S_OK;
    default:
        return CQVDialog::InvokeMember(member, kind, args);
    }
}
