// The page scheme of the file-information sheet.
#include "fileinfo/FInfoPage.h"

#include "documents/PellamDoc.h"
#include "fileinfo/FileInfo.h"
#include "hardware/ControllerTable.h"
#include "platform/framework/richedit/RichEditCtrl.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <array>

using namespace fw;

namespace app {

// Gives the pages their two outlets: their own controls, or text in the sheet's print window. A
// derived page builds its controls with AddField and AddBox and supplies Fill, where a null target
// means display and any other means print; Put makes that choice for a single value. Header values
// come through Long, Double and Text from the sheet's current document, which may be absent.
IMPLEMENT_DYNAMIC(CFInfoPage, CQVPropPage)

CFInfoPage::CFInfoPage(UINT templateId, const QString& caption, const char* exportHeading)
    : CQVPropPage(templateId, caption), m_heading(exportHeading)
{
    MapNotify(IDC_SEND, BN_CLICKED, [this] { SendToPrintWindow(); });
}

CFileInfo* CFInfoPage::Sheet() const { return dynamic_cast<CFileInfo*>(GetOwnerSheet()); }

// Not cached, so each read follows the sheet to the document it reports at that moment. The result
// is null without a sheet.
CPellamDoc* CFInfoPage::Doc() const
{
    CFileInfo* sheet = Sheet();
    return sheet ? sheet->CurrentDocument() : nullptr;
}

BOOL CFInfoPage::OnInitDialog()
{
    CQVPropPage::OnInitDialog();
    Fill(nullptr);
    return TRUE;
}

BOOL CFInfoPage::OnSetActive()
{
    const BOOL result = CQVPropPage::OnSetActive();
    CFileInfo* sheet = Sheet();
    // Refills only when the sheet asks for it. Filling on each tab switch would end comment
    // editing on the General page and drop what was typed.
    if (result && sheet && sheet->TakeRefresh(this))
        Fill(nullptr);
    return result;
}

void CFInfoPage::SendToPrintWindow()
{
    CFileInfo* sheet = Sheet();
    if (!sheet || !sheet->OpenPrintWindow())
        return;
    CWnd* target = sheet->PrintTarget();
    // A null target would turn the Fill below into a display refresh instead of an export.
    if (!target)
        return;
    // The heading is kept as a bare pointer, so a page must pass text that outlives it, such as a
    // string literal.
    Write(target, QString::fromLatin1(m_heading));
    Fill(target);
}

std::int32_t CFInfoPage::Long(std::int32_t id, std::int16_t index) const
{
    std::int32_t value = 0;
    if (CPellamDoc* doc = Doc())
        doc->GetParam(id, value, index);
    return value;
}

double CFInfoPage::Double(std::int32_t id) const
{
    double value = 0.0;
    if (CPellamDoc* doc = Doc())
        doc->GetParamDouble(id, value);
    return value;
}

QString CFInfoPage::Text(std::int32_t id, int size) const
{
    CPellamDoc* doc = Doc();
    if (!doc || size <= 0)
        return {};
    std::array<char, 512> buffer{};
    // Leaves one byte for the terminator: a size of 16 reads up to 16 bytes and sets buffer[16],
    // while sizes above 511 are cut to 511.
    const int n = std::min<int>(size, int(buffer.size()) - 1);
    doc->GetParamString(id, buffer.data(), static_cast<std::uint16_t>(n));
    buffer[std::size_t(n)] = '\0';
    // Stored text may end inside a character when the field was cut: drop the broken tail.
    QByteArray bytes(buffer.data());
    QString text = QString::fromUtf8(bytes);
    // "A€" cut after two of the euro sign's three bytes is 41 E2 82: two chops leave 41, so the
    // result is "A". A lone broken character ends as empty text.
    while (!bytes.isEmpty() && text.endsWith(QChar(QChar::ReplacementCharacter))) {
        bytes.chop(1);
        text = QString::fromUtf8(bytes);
    }
    return text;
}

void CFInfoPage::WriteText(CWnd* target, const QString& text)
{
    // A null target, or one that is not a QTextEdit, is ignored, so Fill can call Write in display
    // mode without a test.
    auto* edit = target ? qobject_cast<QTextEdit*>(target->GetSafeHwnd()) : nullptr;
    if (edit)
        CRichEditCtrl(edit).ReplaceSel(text, false);
}

void CFInfoPage::AppendLine(CWnd* target, const QString& prefix, UINT labelId, const QString& s1, const QString& s2,
                            const QString& s3)
{
    QString line = prefix;
    // The label is read back from the page's control, so print uses the page's wording; an id of 0
    // prints no label.
    if (labelId)
        line += GetDlgItemText(labelId);
    Write(target, line + s1 + s2 + s3);
}

void CFInfoPage::Put(CWnd* target, UINT label, UINT value, const QString& text, const QString& prefix,
                     const QString& ending)
{
    if (target)
        AppendLine(target, prefix, label, QStringLiteral("  "), text, ending);
    else
        SetDlgItemText(value, text);
}

void CFInfoPage::PutRows(CWnd* target, std::span<const FieldRow> rows)
{
    for (const FieldRow& row : rows) {
        QString text;
        // There is no default case, so a new Kind would give empty text until it is handled here.
        switch (row.kind) {
        case Kind::Long: text = Num(Long(row.source)); break;
        case Kind::YesNo: text = YesNo(Long(row.source)); break;
        case Kind::Double: text = Dbl(Double(row.source)); break;
        case Kind::Enum: text = EnumText(row.enumId, Long(row.source)); break;
        }
        Put(target, row.label, row.value, text, QString::fromLatin1(row.prefix));
    }
}

void CFInfoPage::Show(std::initializer_list<UINT> ids, bool show)
{
    for (UINT id : ids)
        ShowControl(id, show);
}

void CFInfoPage::Empty(std::initializer_list<UINT> ids)
{
    for (UINT id : ids)
        SetDlgItemText(id, QString());
}

void CFInfoPage::ClearValues(std::initializer_list<UINT> ids)
{
    // Fill must switch the button on again once there is a document.
    EnableControl(IDC_SEND, false);
    Empty(ids);
}

QString CFInfoPage::Num(std::int64_t value) { return QString::number(value); }

QString CFInfoPage::Dbl(double value) { return QString::asprintf("%g", value); }

QString CFInfoPage::Unknown(std::int32_t value) { return QStringLiteral("Unknown (%1)").arg(value); }

// out changes only on success; EnumText turns a failure into text such as "Unknown (7)".
bool CFInfoPage::EnumName(std::int32_t expId, std::int32_t value, QString& out)
{
    std::array<char, 512> buffer{};
    if (!GetControllerEnumString(expId, value, buffer.data(), std::int32_t(buffer.size())))
        return false;
    buffer.back() = '\0';
    out = QString::fromLatin1(buffer.data());
    return true;
}

QString CFInfoPage::EnumText(std::int32_t expId, std::int32_t value)
{
    QString text;
    return EnumName(expId, value, text) ? text : Unknown(value);
}

void CFInfoPage::AddField(QGridLayout* grid, int row, UINT labelId, const char* label, UINT valueId, UINT unitId,
                          const char* unit, int column)
{
    // A grid not yet added to a page's layout has no parent widget; Qt then gives the labels their
    // parent when the grid is added.
    QWidget* area = grid->parentWidget();
    if (labelId)
        grid->addWidget(AddControl(labelId, new QLabel(QString::fromLatin1(label), area)), row, column);
    auto* value = new QLabel(area);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setMinimumWidth(60);
    // Without a unit the value spreads over the unit's column as well.
    grid->addWidget(AddControl(valueId, value), row, column + 1, 1, unitId ? 1 : 2);
    if (unitId)
        grid->addWidget(AddControl(unitId, new QLabel(QString::fromLatin1(unit ? unit : ""), area)), row, column + 2);
}

QWidget* CFInfoPage::AddBox(UINT id, const char* title, QGridLayout*& grid)
{
    auto* box = new QGroupBox(QString::fromLatin1(title), GetClientArea());
    // Created on the box, so the grid's parentWidget is the box and AddField puts its labels
    // inside it.
    grid = new QGridLayout(box);
    grid->setVerticalSpacing(2);
    grid->setColumnStretch(1, 1);
    return id ? AddControl(id, box) : box;
}

void CFInfoPage::AddSendButton(QGridLayout* pageGrid, int row, int columns)
{
    auto* send = new QPushButton(QStringLiteral("Send Data To Print Window"), GetClientArea());
    pageGrid->addWidget(AddControl(IDC_SEND, send), row, 0, 1, columns, Qt::AlignRight);
    pageGrid->setRowStretch(row - 1 < 0 ? 0 : row - 1, 0);
}

} // namespace app
