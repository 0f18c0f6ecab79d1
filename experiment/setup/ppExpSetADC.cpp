// The ADC and clamping-level pages of the experiment setup sheet.
#include "experiment/setup/ppExpSetADC.h"

#include "documents/CameraParam.h"
#include "experiment/ExpReport.h"
#include "experiment/setup/psExpSet.h"
#include "hardware/ControllerTable.h"
#include "hardware/ParamControls.h"
#include "libs/common/IdClash.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/win32/CLocale.h"
#include "ui/InputHelpers.h"
#include "ui/MacroMap.h"
#include "ui/MacroRecorder.h"
#include "ui/TypeLibIds.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

using namespace fw;
using namespace ui;

// Two property pages show a controller's analog-to-digital settings and write them back. The ADC
// page joins a fixed set of lists with the settings that camera::kParams puts on the page; the
// filter Described picks these for the script methods, the macro entries and the controls, which
// must keep one order. A choice or a typed number goes to the controller at once, and a new ADC
// type refills the settings that depend on it. The clamping page holds its values in its edits
// until SendLevels, except that a standalone object sends a script's value directly. The ADC
// page's macro entries share one text buffer for their comments, so the order in which it is
// filled matters.
IMPLEMENT_DYNAMIC(CppExpSetADC, CQVPropPage)
IMPLEMENT_DYNAMIC(CADLevel, CQVPropPage)

// One list of the controller's values: its controls and label, its parameter, and the
// controller's own operations where it has them (else the parameter by id).
struct CppExpSetADC::List
{
    UINT list, label;
    int32_t id;
    int32_t (*get)(ControllerFunctionTable*);
    int32_t (*set)(ControllerFunctionTable*, int32_t);
    const char* text;
};

namespace {

// The macro entries point at this buffer, so it must hold the text of the setting just changed
// when its line is recorded. It takes 80 characters and the terminator.
char g_valueText[81] = {};

void FillValueText(int32_t id, int32_t value)
{
    // Emptied first, so that a value without a text does not keep the previous setting's words.
    g_valueText[0] = 0;
    GetParamValueText(id, value, g_valueText, sizeof g_valueText);
}

// A number's recorded line is commented with its label, as the offset's is.
void FillLabelText(const char* label)
{
    // Drops one closing colon, so "Rate:" becomes "Rate". The label must not be null; one longer
    // than the buffer is cut.
    std::string text(label);
    if (!text.empty() && text.back() == ':') text.pop_back();
    std::snprintf(g_valueText, sizeof g_valueText, "%s", text.c_str());
}

int32_t ReadParam(ControllerFunctionTable* c, int32_t id)
{
    // The result of GetParam is not tested; starting from 0 gives a defined value if nothing is
    // written.
    int32_t v = 0;
    c->GetParam(c, id, &v);
    return v;
}

// These wrappers give the table's own operations the one signature that List::get and List::set
// need; the table is passed to itself as its first argument.
int32_t GetRate(ControllerFunctionTable* c) { return c->GetAdcRate(c); }
int32_t SetRate(ControllerFunctionTable* c, int32_t v) { return c->SetAdcRate(c, v); }
int32_t GetGainSlot(ControllerFunctionTable* c) { return c->GetGain(c); }
int32_t SetGainSlot(ControllerFunctionTable* c, int32_t v) { return c->SetGain(c, v); }
int32_t GetBits(ControllerFunctionTable* c) { return c->GetBitAdjust(c); }
int32_t SetBits(ControllerFunctionTable* c, int32_t v) { return c->SetBitAdjust(c, v); }
int32_t GetResolutionSlot(ControllerFunctionTable* c) { return c->GetResolution(c); }
int32_t SetResolutionSlot(ControllerFunctionTable* c, int32_t v) { return c->SetResolution(c, v); }

// kFirstDescribed is 108 and must stay last: the described settings take the ids from there on,
// and a new member put before it moves them all.
enum AdcMember : com::DISPID
{
    kADCRate = 101,
    kADCResolution,
    kADCType,
    kBitAdjust,
    kControllerGain,
    kADCOffset,
    kAnalogGain,
    kFirstDescribed, // the lists the descriptors add, in their order
};
constexpr com::ParamInfo kLong[] = {{"Value", com::VT_I4}};
const CameraParam& kType = camera::Param(ostrel::EXP_ADC_TYPE);
const CameraParam& kOffset = camera::Param(ostrel::EXP_ADC_OFFSET);
const CameraParam& kAnalog = camera::Param(ostrel::EXP_ANALOG_GAIN);

// A setting whose descriptor puts it on the page and the page's own lists leave out.
constexpr bool Described(const CameraParam& p)
{
    return p.page.control && p.id != kType.id && p.id != kOffset.id && p.id != kAnalog.id;
}

constexpr com::MemberInfo kAdcMembers[] = {
    {"ADCRate", kADCRate, com::INVOKE_FUNC, com::VT_BOOL, kLong},
    {"ADCResolution", kADCResolution, com::INVOKE_FUNC, com::VT_BOOL, kLong},
    {kType.page.script, kADCType, com::INVOKE_FUNC, com::VT_BOOL, kLong},
    {"BitAdjust", kBitAdjust, com::INVOKE_FUNC, com::VT_BOOL, kLong},
    {"ControllerGain", kControllerGain, com::INVOKE_FUNC, com::VT_BOOL, kLong},
    {kOffset.page.script, kADCOffset, com::INVOKE_FUNC, com::VT_BOOL, kLong},
    {kAnalog.page.script, kAnalogGain, com::INVOKE_FUNC, com::VT_BOOL, kLong},
};

const com::InterfaceInfo& AdcInterface()
{
    // Function statics, built on the first call and kept until the program ends, since the page is
    // given a pointer to the interface.
    static const std::vector<com::MemberInfo> members = [] {
        std::vector<com::MemberInfo> all(std::begin(kAdcMembers), std::end(kAdcMembers));
        // Ids follow the order of kParams under the same filter as DescribedLists, so id minus
        // kFirstDescribed is the index there. The third described setting gets 110 and index 2.
        com::DISPID next = kFirstDescribed;
        for (const CameraParam& p : camera::kParams)
            if (Described(p)) all.push_back({p.page.script, next++, com::INVOKE_FUNC, com::VT_BOOL, kLong});
        return all;
    }();
    static const com::InterfaceInfo info{"IppExpSetADC",
                                         automation::LumetraGuid(0x0041, 8),
                                         "Experiment setup ADC page",
                                         members,
                                         &QVPropPageInterface(),
                                         false};
    return info;
}

// A described number's line carries the value the controller holds, commented with
// its label (a refused text leaves the value as it was).
bool DescribedArgument(MacroRecorder& owner, MacroFetch& fetch, MacroValue& out)
{
    // The provider returns false once it has set out, and true if the owner is not this page and
    // there is no value to give.
    auto* page = dynamic_cast<CppExpSetADC*>(&owner);
    if (!page) return true;
    out = MacroValue::Int(page->DescribedValue(fetch.id));
    // The entry's comment text is g_valueText, so the label has to be put there before the line is
    // written.
    for (const CameraParam& p : camera::kParams)
        if (p.page.control == fetch.id) FillLabelText(p.page.text);
    return false;
}

// A described setting records as a list or as a number, as the page drew it.
bool IsNumberField(MacroRecorder& owner, std::uint32_t id)
{
    // Looks at the control that was really drawn, not at the parameter's type, so the answer stays
    // the same if the controller later describes the parameter otherwise. A missing control counts
    // as a list.
    auto* page = dynamic_cast<CppExpSetADC*>(&owner);
    return page && qobject_cast<QLineEdit*>(page->GetControl(id));
}
bool SkipUnlessList(MacroRecorder& owner, const MacroMapEntry&, std::uint32_t id, int)
{
    // This test and SkipUnlessNumber are exact opposites, so one of a described control's two
    // entries applies and the other is skipped.
    return IsNumberField(owner, id);
}
bool SkipUnlessNumber(MacroRecorder& owner, const MacroMapEntry&, std::uint32_t id, int)
{
    return !IsNumberField(owner, id);
}

// The recorded argument belongs with the item's data, not its row: InvokeMember finds the item by
// data again when a script passes the number.
constexpr MacroMapEntry ListEntry(UINT id, const char* method)
{
    return MacroMapEntry{.firstId = id,
                         .valueType = MMT_COMBO_DATA,
                         .argCount = 1,
                         .methodName = method,
                         .helpText = g_valueText};
}
constexpr MacroMapEntry kAdcEntries[] = {
    ListEntry(CppExpSetADC::IDC_RATE, "ADCRate"),
    ListEntry(CppExpSetADC::IDC_RESOLUTION, "ADCResolution"),
    ListEntry(CppExpSetADC::IDC_TYPE, kType.page.script),
    ListEntry(CppExpSetADC::IDC_BIT_ADJUST, "BitAdjust"),
    ListEntry(CppExpSetADC::IDC_GAIN, "ControllerGain"),
    MacroMapEntry{.firstId = CppExpSetADC::IDC_OFFSET,
                  .valueType = MMT_EDIT_UINT,
                  .argCount = 1,
                  .methodName = kOffset.page.script,
                  .helpText = "ADC Offset",
                  .flags = MMF_REPLACE_SAME_HEAD},
    ListEntry(CppExpSetADC::IDC_ANALOG_GAIN, kAnalog.page.script),
};

// The map is made before a page exists, when it is not yet known whether a described setting will
// be a list or a number. Both forms are therefore entered under one control id, and the skip tests
// choose between them while recording.
const MacroMapEntry* AdcEntries()
{
    static const std::vector<MacroMapEntry> entries = [] {
        std::vector<MacroMapEntry> all(std::begin(kAdcEntries), std::end(kAdcEntries));
        for (const CameraParam& p : camera::kParams) {
            if (!Described(p)) continue;
            MacroMapEntry list = ListEntry(p.page.control, p.page.script);
            list.skipTest = SkipUnlessList;
            all.push_back(list);
            all.push_back(MacroMapEntry{.firstId = p.page.control,
                                        .valueType = MMT_I32,
                                        .argCount = 1,
                                        .argumentProvider = DescribedArgument,
                                        .methodName = p.page.script,
                                        .helpText = g_valueText,
                                        .flags = MMF_REPLACE_SAME_HEAD,
                                        .skipTest = SkipUnlessNumber});
        }
        // The map receives a bare pointer without a length, so the end mark must come last.
        // kAdcEntries has none of its own because more entries are added after it.
        all.push_back(MacroMapEnd());
        return all;
    }();
    // The vector is static and not changed after it is built, which keeps this pointer valid for
    // the map.
    return entries.data();
}

// --- the clamping-level page ---
enum LevelMember : com::DISPID
{
    // The numbering starts at 101 again because this page has an interface of its own.
    kWhiteClampingLevel = 101,
    kBlackClampingLevel,
};
constexpr com::ParamInfo kDouble[] = {{"Value", com::VT_R8}};
constexpr com::MemberInfo kLevelMembers[] = {
    {"WhiteClampingLevel", kWhiteClampingLevel, com::INVOKE_FUNC, com::VT_BOOL, kDouble},
    {"BlackClampingLevel", kBlackClampingLevel, com::INVOKE_FUNC, com::VT_BOOL, kDouble},
};
const com::InterfaceInfo kLevelInterface{"IADLevel",
                                         automation::LumetraGuid(0x0041, 9),
                                         "Video analog to digital conversion levels",
                                         kLevelMembers,
                                         &QVPropPageInterface(),
                                         false};

// Records the millivolts kept in the members, not the microvolts in the edit: 1250000 in the edit
// is recorded as 1250, the unit InvokeMember expects.
bool LevelArgument(MacroRecorder& owner, MacroFetch& fetch, MacroValue& out)
{
    auto* page = dynamic_cast<CADLevel*>(&owner);
    if (!page) return true;
    out = MacroValue::Int(fetch.id == CADLevel::IDC_WHITE ? page->WhiteMillivolts() : page->BlackMillivolts());
    return false;
}
constexpr MacroMapEntry kLevelEntries[] = {
    MacroMapEntry{.firstId = CADLevel::IDC_WHITE,
                  .valueType = MMT_I32,
                  .argCount = 1,
                  .argumentProvider = LevelArgument,
                  .methodName = "WhiteClampingLevel",
                  .helpText = "White Clamping Level is set to %ld mV",
                  .flags = MMF_REPLACE_SAME_HEAD},
    MacroMapEntry{.firstId = CADLevel::IDC_BLACK,
                  .valueType = MMT_I32,
                  .argCount = 1,
                  .argumentProvider = LevelArgument,
                  .methodName = "BlackClampingLevel",
                  .helpText = "Black Clamping Level is set to %ld mV",
                  .flags = MMF_REPLACE_SAME_HEAD},
    MacroMapEnd()};

// Also false for a null controller, so a caller that has tested this may use the controller
// without a test of its own. The scratch record serves callers that want only the answer.
bool Offered(ControllerFunctionTable* c, int32_t id, ParamInfo* info = nullptr)
{
    ParamInfo scratch{};
    return c && c->GetParamInfo(c, id, info ? info : &scratch) != 0;
}

// An integer with a range and no enumeration: a number field rather than a list.
bool IsNumber(ControllerFunctionTable* c, int32_t id)
{
    ParamInfo info{};
    // A parameter with choices is a list even if its type is an integer: a long from 0 to 4095
    // with no choices becomes a number field, the same with three choices a list.
    if (!Offered(c, id, &info) || info.count > 0) return false;
    switch (info.dataType) {
    case OSTREL_TYPE_SHORT:
    case OSTREL_TYPE_LONG:
    case OSTREL_TYPE_BYTE:
    case OSTREL_TYPE_UINT16:
    case OSTREL_TYPE_ULONG:
        // A range of a single value, or none, leaves nothing to type, so it does not make a number
        // field.
        return info.minimum < info.maximum;
    default:
        return false;
    }
}

} // namespace

// ---------------------------------------------------------------- ADC page

namespace {

// The page's own lists, in their rows; the descriptors' lists follow the offset.
constexpr CppExpSetADC::List kLists[] = {
    {CppExpSetADC::IDC_TYPE, CppExpSetADC::IDC_TYPE_LABEL, kType.id, nullptr, nullptr, kType.page.text},
    {CppExpSetADC::IDC_RATE, CppExpSetADC::IDC_RATE_LABEL, ostrel::EXP_ADC_RATE, GetRate, SetRate, "Rate:"},
    {CppExpSetADC::IDC_ANALOG_GAIN, CppExpSetADC::IDC_ANALOG_GAIN_LABEL, kAnalog.id, nullptr, nullptr,
     kAnalog.page.text},
    {CppExpSetADC::IDC_GAIN, CppExpSetADC::IDC_GAIN_LABEL, ostrel::EXP_GAIN, GetGainSlot, SetGainSlot,
     "Controller Gain:"},
    {CppExpSetADC::IDC_BIT_ADJUST, CppExpSetADC::IDC_BIT_ADJUST_LABEL, ostrel::EXP_BIT_ADJUST, GetBits,
     SetBits, "Bit Adjust:"},
    {CppExpSetADC::IDC_RESOLUTION, CppExpSetADC::IDC_RESOLUTION_LABEL, ostrel::EXP_RESOLUTION,
     GetResolutionSlot, SetResolutionSlot, "Resolution:"},
};
// Only the count is checked. FillAll and FillDependentLists pick rows by position, through
// kTypeList and the like, so moving a row means moving its index too.
static_assert(std::size(kLists) == CppExpSetADC::kListCount);

// One id, one control: a descriptor's label or control that another control of the
// page has already fails the build, naming both.
constexpr ids::Clash PageIdsClash()
{
    std::vector<ids::Row> rows = {{"IDC_RATE_LABEL", CppExpSetADC::IDC_RATE_LABEL},
                                  {"IDC_RATE", CppExpSetADC::IDC_RATE},
                                  {"IDC_GAIN_LABEL", CppExpSetADC::IDC_GAIN_LABEL},
                                  {"IDC_GAIN", CppExpSetADC::IDC_GAIN},
                                  {"IDC_BIT_ADJUST_LABEL", CppExpSetADC::IDC_BIT_ADJUST_LABEL},
                                  {"IDC_BIT_ADJUST", CppExpSetADC::IDC_BIT_ADJUST},
                                  {"IDC_RESOLUTION_LABEL", CppExpSetADC::IDC_RESOLUTION_LABEL},
                                  {"IDC_RESOLUTION", CppExpSetADC::IDC_RESOLUTION},
                                  {"IDC_OFFSET_SPIN", CppExpSetADC::IDC_OFFSET_SPIN}};
    // Takes each descriptor that has a control, not just the Described ones, because the type, the
    // offset and the analog gain have descriptors as well.
    for (const CameraParam& p : camera::kParams) {
        if (!p.page.control) continue;
        // A label id of 0 means no label and is left out; two such settings would otherwise clash
        // on 0.
        if (p.page.label) rows.push_back(ids::Row(p.page.text, p.page.label).Append(" (label)"));
        rows.push_back(ids::Row(p.page.text, p.page.control).Append(" (control)"));
    }
    // Starting k after i compares each pair once and no row with itself.
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t k = i + 1; k < rows.size(); ++k)
            if (rows[i].id == rows[k].id) return ids::Between(rows[i], rows[k]);
    return {};
}
// Declared but not defined: the type serves only as a tag whose name states the error in the
// failed assertion.
struct a_control_id_of_the_ADC_page_is_taken_twice;
static_assert(ids::Check<a_control_id_of_the_ADC_page_is_taken_twice, PageIdsClash()>::ok);

// A script calls the page's methods by name, whatever the case: a descriptor's list named
// as another list or as one of the page's own methods would never be reached.
constexpr bool SameScriptName(const char* a, const char* b)
{
    // Written out because std::tolower can't run at compile time. It folds only A to Z, so 'Q'
    // becomes 'q' and a digit stays as it is.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (; *a && *b; ++a, ++b)
        if (lower(*a) != lower(*b)) return false;
    // The loop ends at the shorter name, so the names match only if both have ended: "Gain" and
    // "GainX" differ here.
    return *a == *b;
}

constexpr ids::Clash ScriptNamesClash()
{
    struct Method
    {
        const char* name;
        ids::Row row;
    };
    std::vector<Method> methods;
    for (const com::MemberInfo& m : kAdcMembers)
        methods.push_back({m.name, ids::Row(m.name, m.memid).Append(" (the page's own)")});
    // A missing script name is compared as an empty one, so two described settings without a name
    // also count as a clash.
    for (const CameraParam& p : camera::kParams)
        if (Described(p))
            methods.push_back(
                {p.page.script ? p.page.script : "", ids::Row(p.page.script, p.id).Append(" (a list's)")});
    for (std::size_t i = 0; i < methods.size(); ++i)
        for (std::size_t k = i + 1; k < methods.size(); ++k)
            if (SameScriptName(methods[i].name, methods[k].name))
                return ids::Between(methods[i].row, methods[k].row);
    return {};
}
struct a_script_name_of_the_ADC_page_is_taken_twice;
static_assert(ids::Check<a_script_name_of_the_ADC_page_is_taken_twice, ScriptNamesClash()>::ok);

} // namespace

// The spin of a described number gets no control id; this object name, the script name followed by
// "Spin", identifies it instead. An unknown id or a setting without a script name gives an empty
// string.
QString CppExpSetADC::NumberSpinName(int32_t id)
{
    for (const CameraParam& p : camera::kParams)
        if (p.id == id && p.page.script) return QString::fromLatin1(p.page.script) + QStringLiteral("Spin");
    return {};
}

// The handlers and spin callbacks keep references to these elements, so the vector is filled once
// and must not grow later. Its order must match the ids given out in AdcInterface.
const std::vector<CppExpSetADC::List>& CppExpSetADC::DescribedLists()
{
    static const std::vector<List> lists = [] {
        std::vector<List> all;
        for (const CameraParam& p : camera::kParams)
            if (Described(p))
                all.push_back({p.page.control, p.page.label, p.id, nullptr, nullptr, p.page.text});
        return all;
    }();
    return lists;
}

// AdcEntries runs during static initialisation. It builds its own vector from compile-time tables,
// so it does not rely on another file's variables being ready.
const MacroMap CppExpSetADC::kMacroMap{AdcEntries(), &CQVPropPage::kMacroMap};

CppExpSetADC::CppExpSetADC() : CExpSetPage(235, QStringLiteral("ADC"), &AdcInterface())
{
    // Capturing l by reference is valid because it names an element of the static table, not the
    // loop's own storage.
    for (const List& l : kLists)
        MapNotify(l.list, CBN_SELCHANGE, [this, &l] { OnList(l); });
    for (const List& l : DescribedLists()) {
        // One id may turn out to be a combo box or an edit when CreateControls runs, so the
        // notifications of both are mapped here.
        MapNotify(l.list, CBN_SELCHANGE, [this, &l] { OnList(l); });
        MapNotify(l.list, EN_CHANGE, [this, &l] { OnNumberText(l); });
        // Leaving the field shows what the controller holds, which replaces a text that was
        // emptied or not taken. The cast keeps this from acting on a combo box with the same id.
        MapNotify(l.list, EN_KILLFOCUS, [this, &l] {
            if (ControllerFunctionTable* c = Controller(); c && qobject_cast<QLineEdit*>(GetControl(l.list)))
                ::ShowStoredNumber(this, l.list, Get(c, l));
        });
    }
    MapNotify(IDC_OFFSET, EN_CHANGE, [this] { OnOffsetText(); });
    MapNotify(IDC_OFFSET, EN_KILLFOCUS, [this] {
        if (ControllerFunctionTable* c = Controller())
            ::ShowStoredNumber(this, IDC_OFFSET, ReadParam(c, ostrel::EXP_ADC_OFFSET));
    });
    // Only the offset's spin is handled this way; a described number's spin calls OnNumberStep
    // through onStep.
    MapMessage(WM_VSCROLL, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
        OnSpin(lParam, static_cast<int16_t>(HIWORD(wParam)));
        return 0;
    });
}

bool CppExpSetADC::IsOffered(ControllerFunctionTable* c)
{
    for (int32_t id : {ostrel::EXP_ADC_TYPE, ostrel::EXP_ADC_RATE, ostrel::EXP_GAIN, ostrel::EXP_BIT_ADJUST,
                       ostrel::EXP_RESOLUTION, ostrel::EXP_ADC_OFFSET})
        if (Offered(c, id)) return true;
    // One offered setting is enough for the page. With a null controller the answer is false, as
    // Offered tests for it.
    for (const List& l : DescribedLists())
        if (Offered(c, l.id)) return true;
    return false;
}

// Null while the page has no sheet or the sheet has no controller; the handlers test for this
// before they read or write.
ControllerFunctionTable* CppExpSetADC::Controller() const
{
    CpsExpSet* sheet = Sheet();
    return sheet ? sheet->Controller() : nullptr;
}

// The controller must not be null: both ways call through its function table.
int32_t CppExpSetADC::Get(ControllerFunctionTable* c, const List& l)
{
    return l.get ? l.get(c) : ReadParam(c, l.id);
}

void CppExpSetADC::Set(ControllerFunctionTable* c, const List& l, int32_t value)
{
    if (l.set)
        l.set(c, value);
    else
        c->SetParam(c, l.id, value);
}

void CppExpSetADC::CreateControls()
{
    auto* grid = new QGridLayout(GetClientArea());
    int r = 0;
    auto addList = [&](const List& l) {
        grid->addWidget(AddControl(l.label, new QLabel(QString::fromLatin1(l.text))), r, 0);
        // The combo box spans two columns, the width that the edit and its spin take in the number
        // rows.
        grid->addWidget(AddControl(l.list, new QComboBox), r, 1, 1, 2);
        ++r;
    };
    for (const List& l : kLists)
        addList(l);
    grid->addWidget(AddControl(IDC_OFFSET_LABEL, new QLabel(QString::fromLatin1(kOffset.page.text))), r, 0);
    grid->addWidget(AddControl(IDC_OFFSET, new QLineEdit), r, 1);
    grid->addWidget(AddControl(IDC_OFFSET_SPIN, new CSpinStepper), r, 2);
    ++r;
    for (const List& l : DescribedLists()) {
        // The choice between list and number is made here once, from the controller at hand. Later
        // code asks which widget exists rather than asking the controller again.
        if (!IsNumber(Controller(), l.id)) {
            addList(l);
            continue;
        }
        grid->addWidget(AddControl(l.label, new QLabel(QString::fromLatin1(l.text))), r, 0);
        auto* edit = new QLineEdit;
        grid->addWidget(AddControl(l.list, edit), r, 1);
        auto* spin = new CSpinStepper;
        spin->setObjectName(NumberSpinName(l.id));
        spin->SetAccel({{0, 1}, {3, 10}, {6, 100}});
        spin->JoinTo(edit);
        spin->onStep = [this, &l](WORD, int step) { OnNumberStep(l, step); };
        ++r;
    }
    // The empty row below the last one takes the spare height and keeps the others together at the
    // top.
    grid->setRowStretch(r, 1);
}

BOOL CppExpSetADC::OnInitDialog()
{
    // The declaration is recorded before the controls are filled, so the script has its object
    // before a line that uses it.
    if (IsMacroRecording()) RecordDeclaration(nullptr);
    CQVPropPage::OnInitDialog();
    FillControls();
    return TRUE;
}

BOOL CppExpSetADC::OnSetActive()
{
    CQVPropPage::OnSetActive();
    CpsExpSet* sheet = Sheet();
    // Going back to the page reads the controller again only if the sheet has a refresh waiting
    // for this page.
    if (sheet && sheet->TakeRefresh(CpsExpSet::kRefreshAdc)) FillControls();
    return TRUE;
}

// Returns whether the setting is offered; FillDependentLists uses that to choose between the two
// gains.
bool CppExpSetADC::FillList(const List& l)
{
    if (qobject_cast<QLineEdit*>(GetControl(l.list))) return FillNumber(l);
    ControllerFunctionTable* c = Controller();
    if (!c || !SetupParamControl(GetControl(l.list), c, l.id)) {
        ShowControl(l.label, false);
        return false;
    }
    ShowControl(l.label, true);
    CComboBox combo = ComboBox(l.list);
    int32_t value = Get(c, l);
    // If the controller's value is not in the list, the default is tried, and it is written back
    // only if the list has it. With items 1, 2 and 4, a default of 1 and a stored 3, item 1 is
    // selected and sent, so page and controller agree.
    if (!SelectComboItemByData(combo, value)) {
        ParamInfo info{};
        c->GetParamInfo(c, l.id, &info);
        value = int32_t(info.defaultValue);
        if (SelectComboItemByData(combo, value)) Set(c, l, value);
    }
    FillValueText(l.id, value);
    return true;
}

void CppExpSetADC::FillAll()
{
    // The type comes first because filling it may write a default to the controller, and the other
    // lists are read from the controller after that.
    FillList(kLists[kTypeList]);
    FillDependentLists();
}

void CppExpSetADC::FillDependentLists()
{
    ControllerFunctionTable* c = Controller();
    FillList(kLists[kRateList]);
    // This call both fills the analog gain and tells whether there is one.
    if (FillList(kLists[kAnalogGainList])) {
        // The analog gain replaces the controller's gain.
        ShowControl(IDC_GAIN, false);
        ShowControl(IDC_GAIN_LABEL, false);
    } else {
        FillList(kLists[kGainList]);
    }
    // Bit adjust goes before resolution, as in OnList, where a new bit adjust refills the
    // resolution.
    FillList(kLists[kBitAdjustList]);
    FillList(kLists[kResolutionList]);
    for (const List& l : DescribedLists())
        FillList(l);
    ParamInfo info{};
    // The offset is handled last because this branch returns early; a step added below it would
    // not run for a controller without an offset.
    if (!Offered(c, ostrel::EXP_ADC_OFFSET, &info)) {
        for (UINT id : {UINT(IDC_OFFSET_LABEL), UINT(IDC_OFFSET), UINT(IDC_OFFSET_SPIN)})
            ShowControl(id, false);
        return;
    }
    for (UINT id : {UINT(IDC_OFFSET_LABEL), UINT(IDC_OFFSET), UINT(IDC_OFFSET_SPIN)})
        ShowControl(id, true);
    // The range is stored before the text is set, since a Win32 edit also reports a change made by
    // the program, and OnOffsetText works with these two members.
    m_offsetMin = int32_t(info.minimum);
    m_offsetMax = int32_t(info.maximum);
    int32_t value = ReadParam(c, ostrel::EXP_ADC_OFFSET);
    // A stored offset outside the range is shown as the default: with a range of 0 to 100 and a
    // default of 10, a stored 200 shows as 10.
    if (value < m_offsetMin || value > m_offsetMax) value = int32_t(info.defaultValue);
    if (CSpinStepper* spin = Stepper(IDC_OFFSET_SPIN)) {
        spin->SetAccel({{0, 1}, {3, 10}, {6, 100}});
        // The spin's own range is not the offset's: the position stays a neutral 0, and OnSpin
        // applies each step to the controller's value.
        spin->SetRange32(-32000, 32000);
        spin->SetPos32(0);
    }
    SetDlgItemInt(IDC_OFFSET, value);
}

void CppExpSetADC::OnList(const List& l)
{
    ControllerFunctionTable* c = Controller();
    CComboBox combo = ComboBox(l.list);
    const int index = combo.GetCurSel();
    if (!c || index < 0) return;
    const auto data = combo.GetItemData(index);
    // -1 is also what a combo box returns on error (CB_ERR), so it is not sent as a setting.
    if (data == -1) return;
    Set(c, l, int32_t(data));
    // Comes after Set, because the refill reads what the controller offers under the new type.
    if (l.list == IDC_TYPE) FillDependentLists();
    if (l.list == IDC_BIT_ADJUST) FillList(kLists[kResolutionList]);
    // Must stay last: the refills above write their own settings' texts to the shared buffer, and
    // the recorded line needs the text of this choice.
    FillValueText(l.id, int32_t(data));
}

// The counterpart of FillList for a setting drawn as an edit. A parameter no longer offered hides
// its row, and a read-only one stays visible but greyed.
bool CppExpSetADC::FillNumber(const List& l)
{
    ControllerFunctionTable* c = Controller();
    ParamInfo info{};
    const bool offered = Offered(c, l.id, &info);
    ShowControl(l.label, offered);
    ShowControl(l.list, offered);
    if (!offered) return false;
    EnableControl(l.list, info.readWrite != OSTREL_RDWR_READ_ONLY);
    int32_t value = Get(c, l);
    if (value < info.minimum || value > info.maximum) value = int32_t(info.defaultValue);
    SetDlgItemInt(l.list, value);
    return true;
}

void CppExpSetADC::OnNumberText(const List& l)
{
    ControllerFunctionTable* c = Controller();
    // The handler is mapped for lists as well, and there is no typed number to read in those.
    if (!c || !qobject_cast<QLineEdit*>(GetControl(l.list))) return;
    const QString text = GetDlgItemText(l.list).trimmed();
    ParamInfo info{};
    // An empty text is passed over so that the user can clear the field and type anew; the
    // controller keeps its value meanwhile.
    if (text.isEmpty() || !Offered(c, l.id, &info)) return;
    int32_t value = 0;
    // Kept to the controller's range, as the other number boxes of the setup pages are.
    if (::GetDlgItemLongInRange(this, l.list, value, int64_t(info.minimum), int64_t(info.maximum), Get(c, l)))
        Set(c, l, value);
}

void CppExpSetADC::OnNumberStep(const List& l, int step)
{
    ControllerFunctionTable* c = Controller();
    ParamInfo info{};
    // Offered also covers the null controller, so Get and Set below need no test.
    if (step == 0 || !Offered(c, l.id, &info)) return;
    // Steps from the controller's value, not from the text, which may be half typed. A value of
    // 98, a step of 10 and a maximum of 100 give 100.
    const int32_t value = std::clamp(Get(c, l) + step, int32_t(info.minimum), int32_t(info.maximum));
    Set(c, l, value);
    SetDlgItemInt(l.list, value);
}

// Gives 0 when the control is not a described one or there is no controller.
int32_t CppExpSetADC::DescribedValue(UINT control) const
{
    ControllerFunctionTable* c = Controller();
    for (const List& l : DescribedLists())
        if (l.list == control && c) return Get(c, l);
    return 0;
}

void CppExpSetADC::OnOffsetText()
{
    ControllerFunctionTable* c = Controller();
    const QString text = GetDlgItemText(IDC_OFFSET).trimmed();
    if (!c || text.isEmpty()) return;
    int32_t value = 0;
    // A range of 0 to 0 is taken as no range given, so the whole int32_t range is allowed; -50 to
    // 50 counts as a real range.
    const bool ranged = m_offsetMax >= m_offsetMin && (m_offsetMin != 0 || m_offsetMax != 0);
    // Every change goes out at once: a number past the range is kept to it, so that no prefix
    // of the typed text stays behind.
    if (::GetDlgItemLongInRange(this, IDC_OFFSET, value, ranged ? m_offsetMin : INT32_MIN,
                                ranged ? m_offsetMax : INT32_MAX, ReadParam(c, ostrel::EXP_ADC_OFFSET)))
        c->SetParam(c, ostrel::EXP_ADC_OFFSET, value);
}

void CppExpSetADC::OnSpin(LPARAM control, int step)
{
    ControllerFunctionTable* c = Controller();
    if (!c || step == 0 || reinterpret_cast<QWidget*>(control) != GetControl(IDC_OFFSET_SPIN)) return;
    // As with the described numbers, the step is added to what the controller holds: 95 and a step
    // of 10 under a maximum of 100 give 100.
    const int32_t value = std::clamp(ReadParam(c, ostrel::EXP_ADC_OFFSET) + step, m_offsetMin, m_offsetMax);
    c->SetParam(c, ostrel::EXP_ADC_OFFSET, value);
    SetDlgItemInt(IDC_OFFSET, value);
}

com::HRESULT CppExpSetADC::InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args)
{
    // Selecting an item from code sends no notification in Win32, so the command message is sent
    // as well. OnList then runs as it does after the user's choice.
    auto select = [&](UINT list) {
        SelectComboItemByData(ComboBox(list), args.I4(0));
        SendMessage(WM_COMMAND, MAKEWPARAM(WORD(list), CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetControl(list)));
    };
    switch (member.memid) {
    case kADCRate: select(IDC_RATE); break;
    case kADCResolution: select(IDC_RESOLUTION); break;
    case kADCType: select(IDC_TYPE); break;
    case kBitAdjust: select(IDC_BIT_ADJUST); break;
    case kControllerGain: select(IDC_GAIN); break;
    case kAnalogGain: select(IDC_ANALOG_GAIN); break;
    case kADCOffset:
        SetDlgItemText(IDC_OFFSET, QString::number(args.I4(0)));
        // Called directly so that the number is sent even if the edit already showed the same text
        // and reported no change.
        OnOffsetText();
        break;
    default: {
        const auto& described = DescribedLists();
        // An id below kFirstDescribed would wrap to a huge index, so both ends are tested before
        // the list is used. Ids outside it go to the base page.
        const std::size_t k = std::size_t(member.memid - kFirstDescribed);
        if (member.memid < kFirstDescribed || k >= described.size())
            return CExpSetPage::InvokeMember(member, kind, args);
        const List& l = described[k];
        if (qobject_cast<QLineEdit*>(GetControl(l.list))) {
            // A new text is taken as typed; the same text is taken again, as the
            // controller may hold another value by now.
            const QString text = QString::number(args.I4(0));
            if (GetDlgItemText(l.list) == text)
                OnNumberText(l);
            else
                SetDlgItemText(l.list, text);
        } else {
            select(l.list);
        }
        break;
    }
    }
    return AnswerTrue(args);
}

// ---------------------------------------------------------------- clamping levels

const MacroMap CADLevel::kMacroMap{kLevelEntries, &CQVPropPage::kMacroMap};

CADLevel::CADLevel() : CExpSetPage(1829, QStringLiteral("A/D DT3152"), &kLevelInterface)
{
    MapMessage(WM_VSCROLL, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
        OnSpin(lParam, static_cast<int16_t>(HIWORD(wParam)));
        return 0;
    });
}

bool CADLevel::IsOffered(ControllerFunctionTable* c)
{
    return Offered(c, ostrel::EXP_WHITE_CLAMP) || Offered(c, ostrel::EXP_BLACK_CLAMP);
}

// An object made without a sheet, as a script does, works on the current controller instead.
ControllerFunctionTable* CADLevel::Controller() const
{
    CpsExpSet* sheet = Sheet();
    return sheet ? sheet->Controller() : GetCurrentController();
}

void CADLevel::OnFinalRelease()
{
    // A script's own object; a sheet's page belongs to its sheet.
    if (m_standalone)
        delete this;
    else
        CExpSetPage::OnFinalRelease();
}

void CADLevel::CreateControls()
{
    auto* grid = new QGridLayout(GetClientArea());
    grid->addWidget(AddControl(IDC_WHITE_LABEL, new QLabel(QStringLiteral("White Clamping Level"))), 0, 0);
    grid->addWidget(AddControl(IDC_WHITE, new QLineEdit), 0, 1);
    grid->addWidget(AddControl(IDC_WHITE_SPIN, new CSpinStepper), 0, 2);
    // The edits are in microvolts, whereas the spins, the members and the script methods count in
    // millivolts; each crossing needs the factor of 1000.
    grid->addWidget(AddControl(IDC_WHITE_UNIT, new QLabel(QStringLiteral("uV"))), 0, 3);
    grid->addWidget(AddControl(IDC_BLACK_LABEL, new QLabel(QStringLiteral("Black Clamping Level"))), 1, 0);
    grid->addWidget(AddControl(IDC_BLACK, new QLineEdit), 1, 1);
    grid->addWidget(AddControl(IDC_BLACK_SPIN, new CSpinStepper), 1, 2);
    grid->addWidget(AddControl(IDC_BLACK_UNIT, new QLabel(QStringLiteral("uV"))), 1, 3);
    grid->setRowStretch(2, 1);
}

BOOL CADLevel::OnInitDialog()
{
    if (IsMacroRecording()) RecordDeclaration(nullptr);
    CQVPropPage::OnInitDialog();
    FillControls();
    return TRUE;
}

// A refill replaces texts that were typed but not yet sent, so it happens only when the sheet asks
// for it.
BOOL CADLevel::OnSetActive()
{
    CQVPropPage::OnSetActive();
    CpsExpSet* sheet = Sheet();
    if (sheet && sheet->TakeRefresh(CpsExpSet::kRefreshClamping)) FillControls();
    return TRUE;
}

void CADLevel::FillAll()
{
    ControllerFunctionTable* c = Controller();
    const struct
    {
        int32_t id;
        UINT label, edit, spin, unit;
        int32_t* millivolts;
    } rows[] = {{ostrel::EXP_WHITE_CLAMP, IDC_WHITE_LABEL, IDC_WHITE, IDC_WHITE_SPIN, IDC_WHITE_UNIT, &m_white},
                {ostrel::EXP_BLACK_CLAMP, IDC_BLACK_LABEL, IDC_BLACK, IDC_BLACK_SPIN, IDC_BLACK_UNIT, &m_black}};
    for (const auto& r : rows) {
        const bool offered = Offered(c, r.id);
        for (UINT id : {r.label, r.edit, r.spin, r.unit})
            ShowControl(id, offered);
        if (!offered) continue;
        // The edit shows the exact microvolts, while the member and the spin take whole
        // millivolts: 1250999 gives 1250.
        const int32_t microvolts = ReadParam(c, r.id);
        *r.millivolts = microvolts / 1000;
        if (CSpinStepper* spin = Stepper(r.spin)) {
            // Unlike the offset's spin, this one reports its position rather than a step, so it
            // must start at the present level. The top of 2000 also fits the signed 16-bit word
            // that the scroll message carries.
            spin->SetRelative(false);
            spin->SetRange32(0, 2000);
            spin->SetPos32(*r.millivolts);
        }
        SetDlgItemInt(r.edit, microvolts);
    }
}

void CADLevel::OnSpin(LPARAM control, int position)
{
    auto* widget = reinterpret_cast<QWidget*>(control);
    const bool white = widget == GetControl(IDC_WHITE_SPIN);
    if (!white && widget != GetControl(IDC_BLACK_SPIN)) return;
    (white ? m_white : m_black) = position;
    // Position 1250 is written as 1250000. Only the member and the text change here; the
    // controller gets the level from SendLevels.
    SetDlgItemInt(white ? IDC_WHITE : IDC_BLACK, position * 1000);
}

bool CADLevel::SendMicrovolts(int32_t id, double microvolts)
{
    ControllerFunctionTable* c = Controller();
    ParamInfo info{};
    // A level the controller does not have is no failure, so the other one can still be sent.
    if (!Offered(c, id, &info)) return true;
    // NaN compares false with both bounds and would pass the range test, so isfinite comes first;
    // the cast below needs a finite number.
    if (!std::isfinite(microvolts) || microvolts < info.minimum || microvolts > info.maximum) {
        ReportExpMessage(fw::SEV_ERROR, QStringLiteral("INVALID INPUT !"));
        return false;
    }
    c->SetParam(c, id, int32_t(microvolts));
    return true;
}

bool CADLevel::SendLevel(UINT edit, int32_t id)
{
    // Tested before the text is read, so that the hidden, empty edit of a missing level is not
    // reported as invalid.
    if (!Offered(Controller(), id)) return true;
    bool ok = false;
    const long value = GetDlgItemText(edit).trimmed().toLong(&ok);
    // toLong also fails on an empty text or one with a fraction, such as "12.5", so only whole
    // microvolts are taken.
    if (!ok) {
        ReportExpMessage(fw::SEV_ERROR, QStringLiteral("INVALID INPUT !"));
        return false;
    }
    return SendMicrovolts(id, double(value));
}

bool CADLevel::SendLevels()
{
    // Both calls are made before the results are joined; written as one && expression, a bad white
    // level would keep the black one from being sent.
    const bool white = SendLevel(IDC_WHITE, ostrel::EXP_WHITE_CLAMP);
    const bool black = SendLevel(IDC_BLACK, ostrel::EXP_BLACK_CLAMP);
    return white && black;
}

com::HRESULT CADLevel::InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args)
{
    switch (member.memid) {
    case kWhiteClampingLevel:
    case kBlackClampingLevel: {
        const bool white = member.memid == kWhiteClampingLevel;
        // The script's millivolts may have a fraction: 1250.5 becomes 1250500 in the edit, and the
        // member keeps 1250. Parts below one microvolt are dropped.
        const auto microvolts = static_cast<long>(args.R8(0) * 1000.0);
        (white ? m_white : m_black) = int32_t(microvolts / 1000);
        SetDlgItemText(white ? IDC_WHITE : IDC_BLACK, QString::number(microvolts));
        // On a sheet the value only waits in the edit for SendLevels. A standalone object has no
        // sheet to send it, so it goes out now.
        if (m_standalone)
            SendMicrovolts(white ? ostrel::EXP_WHITE_CLAMP : ostrel::EXP_BLACK_CLAMP, double(microvolts));
        return AnswerTrue(args);
    }
    default: return CExpSetPage::InvokeMember(member, kind, args);
    }
}
