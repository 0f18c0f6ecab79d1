// Base of the seven Display Layout pages: the borrowed working copy of the sheet, the
// declaration of the page in a recorded macro when its window is made, and the small
// control helpers the pages share (absolute spins with their edits, "%g" numbers).
// User-interface thread only.
#pragma once

#include "ui/MacroMap.h"
#include "ui/QVPropPage.h"

#include <QString>

class CDispInfo;
class CDisplayLayout;

// Macro-map entries of the layout pages: the control's value in a line that replaces
// the previous line of the same head.
namespace layoutmap {
constexpr ui::MacroMapEntry Entry(fw::UINT id, std::uint32_t type, const char* method, const char* help)
{
    return ui::MacroMapEntry{.firstId = id,
                             .valueType = type,
                             .argCount = type == ui::MMT_NONE ? 0 : 1,
                             .methodName = method,
                             .helpText = help,
                             .flags = ui::MMF_REPLACE_SAME_HEAD};
}
constexpr ui::MacroMapEntry Plain(fw::UINT id, const char* method, const char* help)
{
    return Entry(id, ui::MMT_NONE, method, help);
}
constexpr ui::MacroMapEntry Check(fw::UINT id, const char* method, const char* help)
{
    return Entry(id, ui::MMT_CHECK, method, help);
}
// With the value from the page (a provider).
constexpr ui::MacroMapEntry Provided(fw::UINT id, std::uint32_t type, ui::MacroArgProvider provider, const char* method,
                                     const char* help)
{
    ui::MacroMapEntry e = Entry(id, type, method, help);
    e.argumentProvider = provider;
    return e;
}
} // namespace layoutmap

class CLayoutPage : public ui::CQVPropPage
{
    DECLARE_DYNAMIC(CLayoutPage)
public:
    CLayoutPage(fw::UINT templateId, const QString& caption, const com::InterfaceInfo* typeInfo);

    // The working copy (borrowed from the sheet) and the page's mode flag.
    virtual void SetDispInfo(CDispInfo* dispInfo, fw::BOOL flag);
    CDispInfo* GetDispInfo() const { return m_pDispInfo; }
    fw::BOOL OnInitDialog() override;

    // A value as the pages write numbers ("%g", C locale).
    static QString FormatG(double value);
    // A coordinate as an index: truncated toward zero, 0 for a non-finite value.
    static int TruncIndex(double value);
    // The leading number of a text as atof reads it (0 for none).
    static double ParseNumber(const QString& text);

protected:
    // Notifications while the page fills its controls are the program's, not the
    // user's: they run their handlers but record nothing.
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;
    struct Filling
    {
        explicit Filling(CLayoutPage* page) : m_page(page) { ++m_page->m_filling; }
        ~Filling() { --m_page->m_filling; }
        CLayoutPage* m_page;
    };
    int m_filling = 0;

    // The edit holds a number (an integer with integer set); otherwise the user is told
    // what is wrong, the edit gets the focus, and FALSE is answered.
    fw::BOOL CheckNumber(fw::UINT edit, const QString& what, bool integer = false);
    // The edit of an absolute spin holds an integer within the spin's range.
    fw::BOOL CheckSpinEdit(fw::UINT spin, fw::UINT edit, const QString& what);

    // An absolute spin with a range whose edit shows its position.
    void SetupSpin(fw::UINT spin, fw::UINT edit, int minimum, int maximum, int position);
    // A relative spin (-1 .. 1, position 0) as step source.
    void SetupStepSpin(fw::UINT spin);
    // The position of an absolute spin, taking what the user typed into its edit.
    int SpinPos(fw::UINT spin, fw::UINT edit) const;
    void SetSpinPos(fw::UINT spin, int position);
    // Selects the combo item beginning with text, searching from the second item and
    // wrapping round to the first; -1 when none.
    int FindComboPrefix(fw::UINT combo, const QString& text) const;

    CDispInfo* m_pDispInfo = nullptr;
};
