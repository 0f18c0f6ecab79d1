// The scheme every file-information page shares: one Fill routine that either shows
// the header fields of the sheet's document in the page's value controls or writes
// them as text lines into a print window, labels taken from the page itself.
// User-interface thread only.
#pragma once

#include "ui/QVPropPage.h"

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <span>

class CPellamDoc;
class QGridLayout;
class QWidget;

namespace app {

class CFileInfo;

class CFInfoPage : public ui::CQVPropPage {
    DECLARE_DYNAMIC(CFInfoPage)
public:
    // The page's button "Send Data To Print Window".
    static constexpr fw::UINT IDC_SEND = 5758;

    CFInfoPage(fw::UINT templateId, const QString& caption, const char* exportHeading);

    // Display (target null) or export into the rich-edit window target.
    virtual void Fill(fw::CWnd* target) = 0;
    // The page heading and then the page's lines, into the sheet's print window.
    void SendToPrintWindow();

    fw::BOOL OnInitDialog() override;
    fw::BOOL OnSetActive() override;

    // One plain field of a page's table: where it shows, where it comes from, how it reads.
    enum class Kind : std::uint8_t { Long, YesNo, Double, Enum };
    struct FieldRow {
        fw::UINT label;
        fw::UINT value;
        std::int32_t source; // DM_CMD id
        Kind kind;
        std::int32_t enumId = 0; // the controller parameter naming an Enum field
        const char* prefix = "    ";
    };
    // Inserts text at the rich-edit window's selection, without undo.
    static void WriteText(fw::CWnd* target, const QString& text);

protected:
    CFileInfo* Sheet() const;
    CPellamDoc* Doc() const;

    // ---- reading the header (what a refused read leaves: 0 or empty) ----
    std::int32_t Long(std::int32_t id, std::int16_t index = 0) const;
    double Double(std::int32_t id) const;
    QString Text(std::int32_t id, int size) const;

    // ---- writing a field ----
    // Display: the text into the value control; export: prefix + label + "  " + text + ending.
    void Put(fw::CWnd* target, fw::UINT label, fw::UINT value, const QString& text,
             const QString& prefix = QStringLiteral("    "), const QString& ending = QStringLiteral("\n"));
    void AppendLine(fw::CWnd* target, const QString& prefix, fw::UINT labelId, const QString& s1 = QString(),
                    const QString& s2 = QString(), const QString& s3 = QString());
    // Export only: the text as it stands.
    static void Write(fw::CWnd* target, const QString& text) { WriteText(target, text); }
    void Show(std::initializer_list<fw::UINT> ids, bool show);
    void Empty(std::initializer_list<fw::UINT> ids);
    // The no-document state of display mode: the send button off, the values empty.
    void ClearValues(std::initializer_list<fw::UINT> ids);

    // Reads, formats and writes each row in order.
    void PutRows(fw::CWnd* target, std::span<const FieldRow> rows);

    // ---- value texts ----
    static QString Num(std::int64_t value);
    static QString Dbl(double value);
    static QString YesNo(std::int32_t value) { return value ? QStringLiteral("Yes") : QStringLiteral("No"); }
    static QString Unknown(std::int32_t value);
    // The controller-parameter enumeration's name of a value, else "Unknown (%d)".
    static QString EnumText(std::int32_t expId, std::int32_t value);
    static bool EnumName(std::int32_t expId, std::int32_t value, QString& out);

    // ---- building the template ----
    // A label static and an empty value static side by side in row of grid; unitId adds a unit static.
    void AddField(QGridLayout* grid, int row, fw::UINT labelId, const char* label, fw::UINT valueId,
                  fw::UINT unitId = 0, const char* unit = nullptr, int column = 0);
    QWidget* AddBox(fw::UINT id, const char* title, QGridLayout*& grid);
    // The page's bottom row: the send button.
    void AddSendButton(QGridLayout* pageGrid, int row, int columns);

private:
    const char* m_heading;
};

} // namespace app
