// Hardware set-up sheet, its recordable actions and its automation members.
#include "hardware/setup/PsHwSetup.h"

#include "hardware/CardDetection.h"
#include "hardware/CommandEnable.h"
#include "hardware/ControllerConfig.h"
#include "hardware/ControllerTable.h"
#include "hardware/ExpCmd.h"
#include "hardware/HardwareServices.h"
#include "hardware/HardwareSetup.h"
#include "hardware/ParamControls.h"
#include "hardware/ParamTextBinding.h"
#include "hardware/ProgramHost.h"
#include "hardware/RegionFit.h"
#include "hardware/setup/ConfigDiskDlg.h"
#include "hardware/setup/PpHWSetAddRemove.h"
#include "hardware/setup/PpHWSetCleansSkips.h"
#include "hardware/setup/PpHWSetControllerGeneric.h"
#include "hardware/setup/PpHWSetControllerIvora.h"
#include "hardware/setup/PpHwCustChip.h"
#include "hardware/setup/PpHwCustTiming.h"
#include "hardware/setup/PpHwInterface.h"
#include "hardware/setup/PpHwSetDisplay.h"
#include "hardware/setup/PsHWSetupWizard.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/win32/Paths.h"
#include "platform/win32/PrivateProfile.h"
#include "platform/win32/SafeFileWriter.h"
#include "ui/MessageReporter.h"
#include "ui/RegistryHelpers.h"
#include "ui/TypeLibIds.h"
#include "ui/WindowPlacement.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QWidget>
#include <cstring>
#include <iterator>

using namespace fw;
using namespace ostrel;

namespace {

// Runs the hardware set-up sheet: it picks or makes a controller, builds the pages that its type
// calls for and lets changes act on the live controller. Snapshot saves these settings groups
// first; OK goes through Download, which verifies the controller and discards the saved copies,
// while Cancel moves controllers back and restores them. The kActions table describes each
// recordable setting once, and both the macro map and the automation members are built from it.
// The controller pointer is borrowed from the controller table, so Controller() looks it up there
// before handing it out.
constexpr int kGroups[] = {0, 1, 2, 5, 8, 9};
constexpr unsigned kSheetStringId = 1992; // "HWSetup"

// Gives 0 for a null controller, for a failed read and for a stored 0 alike. Callers that must
// tell these apart ask Offers first.
int32_t ParamOf(ControllerFunctionTable* c, int32_t id)
{
    int32_t v = 0;
    return c && c->GetParam(c, id, &v) == 1 ? v : 0;
}

// With info the caller also gets the parameter's limits, default and current value from the same
// call; without it the answer goes into a scratch structure and only the yes or no remains.
bool Offers(ControllerFunctionTable* c, int32_t id, ParamInfo* info = nullptr)
{
    ParamInfo scratch{};
    return c && c->GetParamInfo(c, id, info ? info : &scratch) != 0;
}

// Takes 11 and 20 only. The wizard's IsPciInterface takes 15 as well, so the two tests are not
// interchangeable.
bool IsPciCard(int32_t card) { return card == 11 || card == 20; }

// The buffer starts zeroed, so a call that writes nothing yields an empty string. The
// SetControllerType getter relies on that to try a second list.
QString ValueText(int32_t id, int32_t value)
{
    char text[81] = {};
    GetParamValueText(id, value, text, sizeof text);
    return QString::fromLatin1(text);
}

QString TrueFalse(const char* what, bool on) { return QStringLiteral("%1 = %2").arg(QLatin1String(what), on ? "TRUE" : "FALSE"); }

// One recordable action: how it is recorded, read, tested and set.
struct Action
{
    const char* name;
    bool wide;      // I4 (else I2)
    const char* comment; // fixed comment, or null when the getter writes one
    // Not recorded when it answers TRUE (the sheet may have no controller).
    bool (*skip)(CpsHwSetup& s, ControllerFunctionTable* c);
    // ActionValue runs skip first, so a getter can count on its parameter being offered. The text
    // it writes is used only when the fixed comment is null.
    int32_t (*get)(CpsHwSetup& s, ControllerFunctionTable* c, QString& comment);
    // Reached through InvokeAction, which does not run skip. A setter that depends on a mode, such
    // as the custom chip ones, therefore tests it itself.
    void (*set)(CpsHwSetup& s, ControllerFunctionTable* c, int32_t v);
};

// Worded for the skip column: true means that the controller lacks the parameter and the action is
// left out of a recording.
bool NeedsParam(ControllerFunctionTable* c, int32_t id) { return !Offers(c, id); }
// Types 4 and 11 are the video types, for which BuildPages adds no interface page. The trigger,
// frame grabber, polarity, wave form and port actions are recorded for these two alone.
bool IvoraType(CpsHwSetup& s) { return s.ControllerType() == 11 || s.ControllerType() == 4; }
// The chip actions test this when they are recorded and again when they are set. SetCustomChip
// therefore has to be played before the chip sizes, and its earlier place in the table sees to
// that.
bool CustomChipOn(ControllerFunctionTable* c) { return Offers(c, EXP_USER_DEFINED_CHIP) && ParamOf(c, EXP_USER_DEFINED_CHIP); }
bool CustomTimingOn(ControllerFunctionTable* c)
{
    return Offers(c, EXP_USER_DEFINED_TIMING) && ParamOf(c, EXP_USER_DEFINED_TIMING);
}

// The lambdas capture nothing, which is what lets them convert to the plain function pointers that
// Action holds. The parameter id is pasted in as macro text; a captured variable would rule out
// that conversion.
#define PARAM_ACTION(name, wide, id, comment)                                                                       \
    {name, wide, comment, [](CpsHwSetup&, ControllerFunctionTable* c) { return NeedsParam(c, id); },               \
     [](CpsHwSetup&, ControllerFunctionTable* c, QString&) { return ParamOf(c, id); },                                 \
     [](CpsHwSetup&, ControllerFunctionTable* c, int32_t v) { c->SetParam(c, id, v); }}
// The comment reduces the value to TRUE or FALSE, but the value itself is recorded as read: an Mpp
// of 1 is written as 1 with "Use Mpp = TRUE".
#define FLAG_ACTION(name, id, what)                                                                                 \
    {name, false, nullptr, [](CpsHwSetup&, ControllerFunctionTable* c) { return NeedsParam(c, id); },              \
     [](CpsHwSetup&, ControllerFunctionTable* c, QString& t) {                                                      \
         const int32_t v = ParamOf(c, id);                                                                              \
         t = TrueFalse(what, v != 0);                                                                               \
         return v;                                                                                                  \
     },                                                                                                             \
     [](CpsHwSetup&, ControllerFunctionTable* c, int32_t v) { c->SetParam(c, id, v); }}
// getter and setter are expressions pasted into the lambda bodies, so they have to use the names c
// and v that the lambdas declare. The comment is the library's own text for the value.
#define TEXT_ACTION(name, id, getter, setter)                                                                       \
    {name, true, nullptr, [](CpsHwSetup&, ControllerFunctionTable* c) { return NeedsParam(c, id); },               \
     [](CpsHwSetup&, ControllerFunctionTable* c, QString& t) {                                                      \
         const int32_t v = getter;                                                                                  \
         t = ValueText(id, v);                                                                                      \
         return v;                                                                                                  \
     },                                                                                                             \
     [](CpsHwSetup&, ControllerFunctionTable* c, int32_t v) { setter; }}
// extra is a further condition for recording. positive makes the setter ignore values of 0 and
// below: SetActiveRows with 0 changes nothing, while SetRowPreDums with 0 is written.
#define CHIP_ACTION(name, id, extra, positive)                                                                      \
    {name, true, nullptr,                                                                                           \
     [](CpsHwSetup&, ControllerFunctionTable* c) { return !CustomChipOn(c) || NeedsParam(c, id) || !(extra); },    \
     [](CpsHwSetup&, ControllerFunctionTable* c, QString&) { return ParamOf(c, id); },                                 \
     [](CpsHwSetup&, ControllerFunctionTable* c, int32_t v) {                                                       \
         if (CustomChipOn(c) && (!(positive) || v > 0))                                                             \
             c->SetParam(c, id, v);                                                                                 \
     }}
// The setter does nothing while custom timing is off, so SetCustomTiming has to come first. It
// stands earlier in the table, which keeps a recorded macro in that order.
#define TIMING_ACTION(name, wide, id, getter, setter)                                                               \
    {name, wide, nullptr, [](CpsHwSetup&, ControllerFunctionTable* c) { return !CustomTimingOn(c) || NeedsParam(c, id); }, \
     [](CpsHwSetup&, ControllerFunctionTable* c, QString&) { return int32_t(getter); },                            \
     [](CpsHwSetup&, ControllerFunctionTable* c, int32_t v) {                                                       \
         if (CustomTimingOn(c))                                                                                     \
             setter;                                                                                                \
     }}

// In macro-map order; the comment texts are those the recorder writes.
const Action kActions[] = {
    {"SetControllerNumber", false, "Controller Number (This line MUST be first)",
     [](CpsHwSetup& s, ControllerFunctionTable*) { return s.CardCount() < 2; },
     [](CpsHwSetup& s, ControllerFunctionTable*, QString&) { return int32_t(s.ControllerNumber()); },
     [](CpsHwSetup& s, ControllerFunctionTable*, int32_t v) { s.SetControllerNumber(int16_t(v)); }},
    {"SetControllerType", true, nullptr, [](CpsHwSetup&, ControllerFunctionTable*) { return false; },
     [](CpsHwSetup& s, ControllerFunctionTable*, QString& t) {
         t = ValueText(EXP_CONTROLLER_NAME, s.ControllerType());
         if (t.isEmpty()) // the parameter-text library names the types under the type list
             t = ValueText(EXP_CONTROLLERS_SUPPORTED, s.ControllerType());
         return int32_t(s.ControllerType());
     },
     [](CpsHwSetup& s, ControllerFunctionTable*, int32_t v) { s.SetControllerType(v); }},
    {"SetControllerVersion", false, "Controller Version",
     [](CpsHwSetup&, ControllerFunctionTable* c) { return NeedsParam(c, EXP_CONTROLLER_VERSION); },
     [](CpsHwSetup&, ControllerFunctionTable* c, QString&) { return c->GetControllerVersion(c); },
     [](CpsHwSetup&, ControllerFunctionTable* c, int32_t v) { c->SetControllerVersion(c, int16_t(v)); }},
    TEXT_ACTION("SetChipType", EXP_CCD_CHIP_NAME, c->GetCcdChip(c), c->SetCcdChip(c, v)),
    TEXT_ACTION("SetLogicOut", EXP_LOGIC_OUTPUT, ParamOf(c, EXP_LOGIC_OUTPUT), c->SetParam(c, EXP_LOGIC_OUTPUT, v)),
    TEXT_ACTION("SetShutterType", EXP_SHUTTER_TYPE, c->GetShutterType(c), c->SetShutterType(c, v)),
    TEXT_ACTION("SetRs170Type", EXP_VIDEO_TYPE, ParamOf(c, EXP_VIDEO_TYPE), c->SetParam(c, EXP_VIDEO_TYPE, v)),
    TEXT_ACTION("SetReadoutMode", EXP_READOUT_MODE, c->GetReadoutMode(c), c->SetReadoutMode(c, v)),
    {"SetKinVShift", false, "Kinetics Vertical Shift",
     [](CpsHwSetup&, ControllerFunctionTable* c) {
         // Readout modes 2 and 3 keep this action, and mode 3 alone keeps SetKinWinSize.
         // SetReadoutMode stands before both in the table, so a played macro has set the mode by
         // then.
         return NeedsParam(c, EXP_VTCLK) || (c->GetReadoutMode(c) != 2 && c->GetReadoutMode(c) != 3);
     },
     [](CpsHwSetup&, ControllerFunctionTable* c, QString&) { return ParamOf(c, EXP_VTCLK); },
     [](CpsHwSetup&, ControllerFunctionTable* c, int32_t v) { c->SetParam(c, EXP_VTCLK, int16_t(v)); }},
    {"SetKinWinSize", false, "Kinetics Window Size",
     [](CpsHwSetup&, ControllerFunctionTable* c) {
         return NeedsParam(c, EXP_KINETICS_WINDOWSIZE) || c->GetReadoutMode(c) != 3;
     },
     [](CpsHwSetup&, ControllerFunctionTable* c, QString&) { return ParamOf(c, EXP_KINETICS_WINDOWSIZE); },
     [](CpsHwSetup&, ControllerFunctionTable* c, int32_t v) { c->SetParam(c, EXP_KINETICS_WINDOWSIZE, v); }},
    FLAG_ACTION("SetMpp", OSTREL_PARAM_MPP, "Use Mpp"),
    FLAG_ACTION("SetAltTiming", EXP_ALT_TIMING, "Use Alternate Timing"),
    FLAG_ACTION("SetCustomChip", EXP_USER_DEFINED_CHIP, "Custom Chip"),
    FLAG_ACTION("SetCustomTiming", EXP_USER_DEFINED_TIMING, "Custom Timing"),
    PARAM_ACTION("SetShutterCompTimePre", false, EXP_SHUTTER_PRE_COMP, "Shutter Compensation Pre Time"),
    PARAM_ACTION("SetShutterCompTimePost", false, EXP_CUSTOM_SHUTTER, "Shutter Compensation Post Time"),
    {"SetAntiBloom", false, nullptr,
     [](CpsHwSetup&, ControllerFunctionTable* c) { return NeedsParam(c, EXP_ANTI_BLOOMING); },
     [](CpsHwSetup&, ControllerFunctionTable* c, QString& t) {
         // The controller takes 2 as on and 1 as off, as the page writes it.
         const int32_t v = ParamOf(c, EXP_ANTI_BLOOMING);
         // Only 2 counts as on, so a value of 1 is commented as FALSE although it is not zero. The
         // value is recorded as read, without being turned into 0 or 1.
         t = TrueFalse("Use Anti Bloom", v == 2);
         return v;
     },
     [](CpsHwSetup&, ControllerFunctionTable* c, int32_t v) { c->SetParam(c, EXP_ANTI_BLOOMING, v); }},
    {"SetExtTrigger", false, nullptr,
     [](CpsHwSetup& s, ControllerFunctionTable* c) { return !IvoraType(s) || NeedsParam(c, EXP_EXTERN_ENABLE); },
     [](CpsHwSetup&, ControllerFunctionTable* c, QString& t) {
         const int32_t v = ParamOf(c, EXP_EXTERN_ENABLE);
         t = TrueFalse("Use External Trigger", v != 0);
         return v;
     },
     [](CpsHwSetup&, ControllerFunctionTable* c, int32_t v) { c->SetParam(c, EXP_EXTERN_ENABLE, v); }},
    {"SetFrameGrabberType", true, nullptr,
     [](CpsHwSetup& s, ControllerFunctionTable* c) { return !IvoraType(s) || NeedsParam(c, EXP_INTERFACE_CARD); },
     [](CpsHwSetup&, ControllerFunctionTable* c, QString& t) {
         const int32_t v = c->GetInterfaceCard(c);
         t = ValueText(EXP_INTERFACE_CARD, v);
         return v;
     },
     [](CpsHwSetup& s, ControllerFunctionTable* c, int32_t v) { c->SetInterfaceCard(c, v, s.ControllerNumber()); }},
    {"SetPolarity", false, nullptr,
     [](CpsHwSetup& s, ControllerFunctionTable* c) { return !IvoraType(s) || NeedsParam(c, EXP_EXTERN_ENABLE); },
     [](CpsHwSetup&, ControllerFunctionTable* c, QString& t) {
         // The parameter that SetExtTrigger uses also carries the polarity: 3 is worded negative
         // and other values positive. Both actions record and write the whole value, so in a
         // recorded macro SetPolarity repeats what SetExtTrigger wrote.
         const int32_t v = ParamOf(c, EXP_EXTERN_ENABLE);
         t = v == 3 ? QStringLiteral("Use Negative Polarity") : QStringLiteral("Use Positive Polarity");
         return v;
     },
     [](CpsHwSetup&, ControllerFunctionTable* c, int32_t v) { c->SetParam(c, EXP_EXTERN_ENABLE, v); }},
    {"SetWaveForm", false, nullptr,
     [](CpsHwSetup& s, ControllerFunctionTable* c) { return !IvoraType(s) || NeedsParam(c, EXP_GATE_VS_CW); },
     [](CpsHwSetup&, ControllerFunctionTable* c, QString& t) {
         const int32_t v = ParamOf(c, EXP_GATE_VS_CW);
         t = v == 1 ? QStringLiteral("Use CW Wave Form") : QStringLiteral("Use Gate Wave Form");
         return v;
     },
     [](CpsHwSetup&, ControllerFunctionTable* c, int32_t v) { c->SetParam(c, EXP_GATE_VS_CW, v); }},
    {"SetCommPort", true, nullptr,
     [](CpsHwSetup& s, ControllerFunctionTable* c) { return !IvoraType(s) || NeedsParam(c, EXP_COM_PORT); },
     [](CpsHwSetup&, ControllerFunctionTable* c, QString& t) {
         const int32_t v = ParamOf(c, EXP_COM_PORT);
         t = ValueText(EXP_COM_PORT, v);
         return v;
     },
     [](CpsHwSetup&, ControllerFunctionTable* c, int32_t v) { c->SetParam(c, EXP_COM_PORT, v); }},
    {"SetDisplay", false, nullptr, [](CpsHwSetup&, ControllerFunctionTable*) { return false; },
     [](CpsHwSetup& s, ControllerFunctionTable*, QString& t) {
         // The parts carry their own leading blanks, so the joined text needs no trimming: 5 gives
         // "Display Mode = Rotate(1) + Flip(4)" and 0 gives "Display Mode = Normal".
         const int16_t v = s.GetDisplayValue();
         QStringList parts;
         if (v & 1) parts << QStringLiteral(" Rotate(1)");
         if (v & 2) parts << QStringLiteral(" Reverse(2)");
         if (v & 4) parts << QStringLiteral(" Flip(4)");
         t = QStringLiteral("Display Mode =") + (parts.isEmpty() ? QStringLiteral(" Normal") : parts.join(QStringLiteral(" +")));
         return int32_t(v);
     },
     [](CpsHwSetup& s, ControllerFunctionTable*, int32_t v) { s.SetDisplay(int16_t(v)); }},
    {"SetMinBlockSize", true, "Minimum Block Size",
     [](CpsHwSetup&, ControllerFunctionTable* c) { return NeedsParam(c, EXP_MIN_BLOCK); },
     [](CpsHwSetup&, ControllerFunctionTable* c, QString&) { return c->GetMinBlock(c); },
     [](CpsHwSetup&, ControllerFunctionTable* c, int32_t v) { c->SetMinBlock(c, v); }},
    {"SetNumBlocks", true, "Number of Blocks",
     [](CpsHwSetup&, ControllerFunctionTable* c) { return NeedsParam(c, EXP_NUM_MIN_BLOCK); },
     [](CpsHwSetup&, ControllerFunctionTable* c, QString&) { return c->GetNumMinBlocks(c); },
     [](CpsHwSetup&, ControllerFunctionTable* c, int32_t v) { c->SetNumMinBlocks(c, v); }},
    {"SetNumCleans", true, "Number of Cleans",
     [](CpsHwSetup&, ControllerFunctionTable* c) { return NeedsParam(c, EXP_NUMBER_OF_CLEANS); },
     [](CpsHwSetup&, ControllerFunctionTable* c, QString&) { return c->GetNumberOfCleans(c); },
     [](CpsHwSetup&, ControllerFunctionTable* c, int32_t v) { c->SetNumberOfCleans(c, v); }},
    {"SetStripsPerClean", false, "Number of Strips Per Clean",
     [](CpsHwSetup&, ControllerFunctionTable* c) { return NeedsParam(c, EXP_NUM_OF_STRIPS_PER_CLN); },
     [](CpsHwSetup&, ControllerFunctionTable* c, QString&) { return c->GetStripsPerClean(c); },
     [](CpsHwSetup&, ControllerFunctionTable* c, int32_t v) { c->SetStripsPerClean(c, v); }},
    FLAG_ACTION("SetAutoCleanFlag", OSTREL_PARAM_AUTO_CLEAN, "AutoClean Flag"),
    {"SetUseContCleansFlag", false, nullptr,
     [](CpsHwSetup&, ControllerFunctionTable* c) { return NeedsParam(c, OSTREL_PARAM_CONT_CLEANS); },
     [](CpsHwSetup&, ControllerFunctionTable* c, QString& t) {
         // The controller holds 2 for on and 1 for off, while scripts see 1 and 0. The getter
         // turns 2 into 1 and the setter turns nonzero into 2 and 0 into 1, so a recorded value
         // plays back to the same state.
         const bool on = ParamOf(c, OSTREL_PARAM_CONT_CLEANS) == 2;
         t = TrueFalse("Use Continuous Cleans Instruction Flag", on);
         return int32_t(on ? 1 : 0);
     },
     [](CpsHwSetup&, ControllerFunctionTable* c, int32_t v) { c->SetParam(c, OSTREL_PARAM_CONT_CLEANS, v ? 2 : 1); }},
    {"SetInterfaceType", true, nullptr,
     [](CpsHwSetup&, ControllerFunctionTable* c) { return NeedsParam(c, EXP_INTERFACE_CARD); },
     [](CpsHwSetup&, ControllerFunctionTable* c, QString& t) {
         const int32_t v = c->GetInterfaceCard(c);
         t = ValueText(EXP_INTERFACE_CARD, v);
         return v;
     },
     [](CpsHwSetup& s, ControllerFunctionTable* c, int32_t v) {
         // A card that is already set is not written again, for instance when SetFrameGrabberType
         // has just set the same one earlier in the macro.
         if (v != c->GetInterfaceCard(c))
             c->SetInterfaceCard(c, v, s.ControllerNumber());
     }},
    {"SetISAIOAddress", true, nullptr,
     [](CpsHwSetup&, ControllerFunctionTable* c) { return IsPciCard(c->GetInterfaceCard(c)) || NeedsParam(c, EXP_IO_ADDRESS1); },
     [](CpsHwSetup&, ControllerFunctionTable* c, QString& t) {
         // Left out for interface cards 11 and 20. There SetIoAddress takes a card number instead
         // of an address, and SetPCICard records that.
         const int32_t v = c->GetIoAddress(c);
         t = ValueText(EXP_IO_ADDRESS1, v);
         return v;
     },
     [](CpsHwSetup&, ControllerFunctionTable* c, int32_t v) { c->SetIoAddress(c, v); }},
    {"SetISAInterrupt", true, nullptr,
     [](CpsHwSetup&, ControllerFunctionTable* c) { return IsPciCard(c->GetInterfaceCard(c)) || NeedsParam(c, EXP_INTERRUPT); },
     [](CpsHwSetup&, ControllerFunctionTable* c, QString& t) {
         const int32_t v = c->GetInterrupt(c);
         t = ValueText(EXP_INTERRUPT, v);
         return v;
     },
     [](CpsHwSetup&, ControllerFunctionTable* c, int32_t v) {
         // Both setters get the same level, just as ChangeControllerType does when it carries an
         // interrupt over to a new controller.
         c->SetInterrupt(c, v);
         c->SetInterruptChannel(c, v);
     }},
    PARAM_ACTION("SetDMAchannel", true, EXP_ECPDMA_CHANNEL, "DMA Channel"),
    {"SetPCICard", true, "PCI card number",
     [](CpsHwSetup&, ControllerFunctionTable* c) {
         // Recorded only when there is a choice of cards: a reported maximum of 1 leaves the
         // action out. Offers has to stand before the maximum test because it is the call that
         // fills info.
         ParamInfo info{};
         return !IsPciCard(c->GetInterfaceCard(c)) || !Offers(c, EXP_PCI_CARDS, &info) || !(info.maximum > 1.0);
     },
     // The card the controller is on, not its number: with a card out the two differ.
     [](CpsHwSetup&, ControllerFunctionTable* c, QString&) { return ParamOf(c, EXP_PCI_CARDS); },
     [](CpsHwSetup&, ControllerFunctionTable* c, int32_t v) { c->SetIoAddress(c, v); }},
    CHIP_ACTION("SetActiveRows", EXP_ACTIVE_LINES, true, true),
    CHIP_ACTION("SetRowPreDums", EXP_PRE_LINES, true, false),
    CHIP_ACTION("SetRowPostDums", EXP_POST_LINES, true, false),
    CHIP_ACTION("SetActiveCols", EXP_ACTIVE_STRIPS, true, true),
    CHIP_ACTION("SetColPreDums", EXP_PRE_STRIPS, true, false),
    CHIP_ACTION("SetColPostDums", EXP_POST_STRIPS, true, false),
    CHIP_ACTION("SetFTDums", EXP_XFER_EXTRA, c->GetReadoutMode(c) == 2, false),
    TIMING_ACTION("SetHeadSelect", true, EXP_HEADSELECT, c->GetHeadSelect(c), c->SetHeadSelect(c, v)),
    {"SetHeadStyle", true, nullptr,
     [](CpsHwSetup&, ControllerFunctionTable* c) { return !CustomTimingOn(c) || NeedsParam(c, EXP_TIMING_STYLE); },
     [](CpsHwSetup&, ControllerFunctionTable* c, QString& t) {
         const int32_t v = c->GetTimingStyle(c);
         t = ValueText(EXP_TIMING_STYLE, v);
         return v;
     },
     [](CpsHwSetup&, ControllerFunctionTable* c, int32_t v) {
         if (CustomTimingOn(c))
             c->SetTimingStyle(c, v);
     }},
    {"SetSpecial1MHz", false, nullptr,
     [](CpsHwSetup&, ControllerFunctionTable* c) { return !CustomTimingOn(c) || NeedsParam(c, EXP_SPECIAL_SPEED); },
     [](CpsHwSetup&, ControllerFunctionTable* c, QString& t) {
         // The flag is commented as TRUE or FALSE but recorded as read, and the setter passes it
         // on only while custom timing is on.
         const int32_t v = c->GetSpecialSpeed(c);
         t = TrueFalse("Special 1MHz Timing Flag", v != 0);
         return v;
     },
     [](CpsHwSetup&, ControllerFunctionTable* c, int32_t v) {
         if (CustomTimingOn(c))
             c->SetSpecialSpeed(c, int16_t(v));
     }},
    TIMING_ACTION("SetVertPhase", true, EXP_VERTPHASE, c->GetVerticalPhase(c), c->SetVerticalPhase(c, v & 0xFF)),
    TIMING_ACTION("SetHorzPhase", true, EXP_HORZPHASE, c->GetHorizontalPhase(c), c->SetHorizontalPhase(c, v & 0xFF)),
    TIMING_ACTION("SetVertCurrClock", true, EXP_VTCLK, c->GetVerticalClockSpeed(c), c->SetVerticalClockSpeed(c, v & 0xFF)),
    TIMING_ACTION("SetHorzCurrClock", true, EXP_HTCLK, c->GetHorizontalClockSpeed(c), c->SetHorizontalClockSpeed(c, v & 0xFF)),
};
// The settings; the last action, "Download", is not one of them.
static_assert(std::size(kActions) == CpsHwSetup::kActionCount - 1);

// Comments with fixed texts for the actions whose getters write none.
const char* FixedComment(int action) { return kActions[action].comment; }

// Actions that need no controller.
bool WithoutController(int action) { return action == 0 || action == 1 || action == 22; }

// The one comment buffer every entry's help text points at (percent signs doubled).
char g_comment[164];

// True leaves the entry out. ActionValue answers false for a bad index, a missing controller and
// the action's own skip test alike. The value read here is dropped and FetchEntry reads it again.
bool SkipEntry(ui::MacroRecorder& owner, const ui::MacroMapEntry& e, std::uint32_t, int)
{
    auto* s = dynamic_cast<CpsHwSetup*>(&owner);
    int32_t v = 0;
    return !s || !s->ActionValue(e.index, v);
}

// Returns true with out untouched when there is nothing to record, and false once out and the
// shared comment buffer are filled.
bool FetchEntry(ui::MacroRecorder& owner, ui::MacroFetch& fetch, ui::MacroValue& out)
{
    auto* s = dynamic_cast<CpsHwSetup*>(&owner);
    int32_t v = 0;
    QString comment;
    if (!s || !s->ActionValue(fetch.entry.index, v, &comment))
        return true;
    // The text is cut to 80 characters before the percent signs are doubled, so even 80 of them
    // make no more than 160 bytes. strncpy may copy up to 163, and the last byte of the static
    // buffer stays zero as the terminator.
    const QByteArray text = comment.left(80).replace(QLatin1Char('%'), QStringLiteral("%%")).toLatin1();
    std::strncpy(g_comment, text.constData(), sizeof g_comment - 1);
    out = ui::MacroValue::Int(v);
    return false;
}

// Filled from kActions at start-up, so names, widths and indexes follow the table. The settings
// take the first kActionCount - 1 places, Download the next one and the end marker the extra one.
struct MapTable
{
    ui::MacroMapEntry entries[CpsHwSetup::kActionCount + 1];
    MapTable()
    {
        for (int i = 0; i < CpsHwSetup::kActionCount - 1; ++i) {
            ui::MacroMapEntry& e = entries[i];
            // The settings and Download all carry IDOK as their whole id range, so they belong to
            // the same command.
            e.firstId = IDOK;
            e.lastId = IDOK;
            e.valueType = kActions[i].wide ? ui::MMT_I32 : ui::MMT_I16;
            e.argCount = 1;
            e.argumentProvider = FetchEntry;
            e.methodName = kActions[i].name;
            // The text is shared by all settings, so it is valid for an entry only after
            // FetchEntry has run for it and until the next fetch.
            e.helpText = g_comment;
            e.index = i;
            e.flags = 0x22;
            e.skipTest = SkipEntry;
        }
        ui::MacroMapEntry& d = entries[CpsHwSetup::kActionCount - 1];
        d.firstId = IDOK;
        d.lastId = IDOK;
        d.methodName = "Download";
        d.helpText = "";
        d.flags = 0x2;
        entries[CpsHwSetup::kActionCount] = ui::MacroMapEnd();
    }
};
// The constructors of g_map and g_members read kActions. It is defined above them, and objects of
// one file are initialised in the order of their definitions; keep the table first when moving
// code.
const MapTable g_map;

// Dispatch members in dispatch-map order.
constexpr int kDispatchOrder[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                  0,  14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                                  26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38,
                                  39, 40, 41, 42, 43, 44, 45, 46, 47, 48};
// Position 13 holds action 0, the controller number, and positions 0 to 12 hold actions 1 to 13;
// from 14 on, position and action agree. The check catches an action added to the table but not
// here, though not an index listed twice.
static_assert(std::size(kDispatchOrder) == CpsHwSetup::kActionCount);
constexpr com::ParamInfo kI2[] = {{"value", com::VT_I2}};
constexpr com::ParamInfo kI4[] = {{"value", com::VT_I4}};

// A member's dispatch id is its position plus 1, so SetControllerType has id 1 and
// SetControllerNumber id 14. Inserting into the middle of the order would renumber the members
// behind it for callers that use ids. SetControllerType is the one member with a result, a BOOL
// telling whether the change was made.
struct MemberTable
{
    com::MemberInfo members[CpsHwSetup::kActionCount];
    MemberTable()
    {
        for (int d = 0; d < CpsHwSetup::kActionCount; ++d) {
            const int a = kDispatchOrder[d];
            if (a == CpsHwSetup::kActionCount - 1) {
                members[d] = {"Download", d + 1, com::INVOKE_FUNC, com::VT_EMPTY, {}};
                continue;
            }
            members[d] = {kActions[a].name, d + 1, com::INVOKE_FUNC, a == 1 ? com::VT_BOOL : com::VT_EMPTY,
                          kActions[a].wide ? std::span<const com::ParamInfo>(kI4) : std::span<const com::ParamInfo>(kI2)};
        }
    }
};
const MemberTable g_members;
const com::InterfaceInfo g_interface{"IHWSetupUI", automation::UiClassGuid(2), "Hardware set-up sheet",
                                     g_members.members, &ui::QVPropSheetInterface(), false};

// A missing run service counts as nothing running, so changes are not refused for its sake.
bool IsRunning()
{
    hw::IRunServices* run = hw::Services().run;
    return run && run->IsAnyControllerRunning();
}

} // namespace

const ui::MacroMap CpsHwSetup::kMacroMap{g_map.entries, &ui::CQVPropSheet::kMacroMap};

const com::InterfaceInfo& CpsHwSetup::Interface() { return g_interface; }

// The pages have to exist before Init, because Init leads through SelectController to BuildPages,
// which adds them. Constructing the sheet can therefore already show the configuration disk dialog
// and the wizard; if neither yields a controller, DoModal returns at once.
CpsHwSetup::CpsHwSetup(const QString& caption, CWnd* parent, UINT firstPage)
    : CQVPropSheet(caption, parent, firstPage, &g_interface)
{
    m_videoPage = std::make_unique<CppHWSetControllerIvora>();
    m_controllerPage = std::make_unique<CppHWSetControllerGeneric>();
    m_displayPage = std::make_unique<CppHwSetDisplay>();
    m_chipPage = std::make_unique<CppHwCustChip>();
    m_timingPage = std::make_unique<CppHwCustTiming>();
    m_cleansPage = std::make_unique<CppHWSetCleansSkips>();
    m_addRemovePage = std::make_unique<CppHWSetAddRemove>();
    m_interfacePage = std::make_unique<CppHwInterface>();
    Init();
}

// After the same selection as in the other constructor this one also creates the window at once.
// It is shown only when the main window is visible, so a hidden program stays hidden.
CpsHwSetup::CpsHwSetup() : CpsHwSetup(QStringLiteral("Hardware Setup"), AfxGetMainWnd(), 0)
{
    CWnd* main = AfxGetMainWnd();
    const bool visible = main && main->GetSafeHwnd() && main->GetSafeHwnd()->isVisible();
    Create(main, visible);
}

// GetPageIndex is below 0 for a page that the type's rules left out, and such a page is passed
// over.
CpsHwSetup::~CpsHwSetup()
{
    // Pages go before the sheet's base; they are never deleted by it.
    for (ui::CQVPropPage* p : {static_cast<ui::CQVPropPage*>(m_controllerPage.get()),
                               static_cast<ui::CQVPropPage*>(m_displayPage.get()),
                               static_cast<ui::CQVPropPage*>(m_interfacePage.get()),
                               static_cast<ui::CQVPropPage*>(m_cleansPage.get()),
                               static_cast<ui::CQVPropPage*>(m_chipPage.get()),
                               static_cast<ui::CQVPropPage*>(m_timingPage.get()),
                               static_cast<ui::CQVPropPage*>(m_addRemovePage.get())})
        if (GetPageIndex(p) >= 0)
            RemovePage(p);
}

void CpsHwSetup::Init()
{
    m_nLastPage = 0;
    m_pController = nullptr;
    m_nAdcRate = 0;
    // The commands disabled here must be enabled again on each way out: in SelectController and
    // DoModal when there is no controller, in OnInitDialog when it ends at once, and in
    // PostNcDestroy.
    for (UINT id : hwsetup::kHeldCommands)
        ::SetCommandEnable(id, FALSE);
    RemoveApplyButton();
    // The presence flags have to be false before SelectController runs, since the BuildPages it
    // calls adds a page only while its flag is false. The card count is needed there too: the
    // add/remove page appears from two cards up.
    m_customChipPresent = m_customTimingPresent = m_controllerPagePresent = false;
    m_displayPresent = m_cleansPresent = m_addRemovePresent = m_interfacePresent = false;
    m_bNoController = m_bNewController = false;
    m_nCardCount = GetInterfaceCardCount();
    m_bAddRemovePage = m_nCardCount >= 2;
    SelectController();
}

// Compares the kept pointer with the ten table entries without calling through it, so a controller
// destroyed elsewhere gives null. m_pController itself is not cleared; code that calls through the
// controller should use this result.
ControllerFunctionTable* CpsHwSetup::Controller() const
{
    // Only a controller still in the table counts: operations elsewhere may have destroyed it.
    if (!m_pController)
        return nullptr;
    for (int n = 1; n <= 10; ++n)
        if (hw::ControllerAt(n) == m_pController)
            return m_pController;
    return nullptr;
}

// Looks the controller up again by number when the old object may be gone. An empty entry leaves
// null here, and m_bNoController is not touched.
void CpsHwSetup::RetakeController() { m_pController = FindControllerOnCard(static_cast<int16_t>(m_nControllerNumber)); }

// The number, the type and the pages stay as they were; only the pointer and the flag change.
void CpsHwSetup::ClearController()
{
    m_pController = nullptr;
    m_bNoController = true;
}

ControllerFunctionTable* CpsHwSetup::FindControllerOnCard(int16_t number)
{
    return hw::ControllerAt(number);
}

// Each controller is saved once. A second save would overwrite the first with values already
// changed in the sheet, and Cancel would then go back to those. A null controller is ignored.
void CpsHwSetup::Snapshot(ControllerFunctionTable* ctrl)
{
    if (!ctrl)
        return;
    for (const auto& [n, c] : m_snapshots)
        if (c == ctrl)
            return;
    for (int g : kGroups)
        ctrl->SaveSettingsGroup(ctrl, g);
    // The number stored is the sheet's, so it must already be this controller's when Snapshot is
    // called. OnSheetCancel uses it to move the controller back.
    m_snapshots.emplace_back(m_nControllerNumber, ctrl);
}

// Takes the current controller if there is one, otherwise offers the configuration disk and after
// that the wizard. Only a controller that existed beforehand is snapshotted here: one just made
// has no earlier settings for Cancel to return to. With a controller the pages are built; without
// one the held commands are released.
void CpsHwSetup::SelectController()
{
    ControllerFunctionTable* ctrl = GetCurrentController();
    m_nControllerNumber = GetCurrentControllerNumber();
    if (!ctrl) {
        if (UseConfigurationDisk()) {
            m_pController = GetCurrentController();
            m_nControllerNumber = GetCurrentControllerNumber();
        } else if (RunMinimumSetup(m_nControllerNumber)) {
            m_pController = GetCurrentController();
        } else {
            m_bNoController = true;
        }
        // A reported success is not enough: the current controller read after it may still be
        // null, and that has to count as no controller.
        m_bNoController = m_bNoController || !m_pController;
    } else {
        Snapshot(ctrl);
        m_pController = ctrl;
        m_bNoController = false;
    }
    if (!m_bNoController) {
        m_nControllerType = m_pController->GetControllerType(m_pController);
        m_nReferenceBitmapId = m_nOrientationBitmapId =
            CppHwSetDisplay::ReferenceId(CppHwSetDisplay::IsTurnedSensorType(m_nControllerType));
        m_bmpReference = m_bmpOrientation = CppHwSetDisplay::Picture(m_nReferenceBitmapId);
        BuildPages();
    } else {
        for (UINT id : hwsetup::kHeldCommands)
            ::SetCommandEnable(id, TRUE);
    }
}

// A hidden program shows no dialog and moves on. Otherwise the dialog gets the addresses of
// useDisk and path, and its return value is not used: useDisk stays false unless the dialog sets
// it. The result is true only when a controller is current at the end.
bool CpsHwSetup::UseConfigurationDisk()
{
    if (fw::MessageBoxService::IsHiddenMode())
        return false;
    bool useDisk = false;
    QString path;
    CConfigDiskDlg dialog(&useDisk, &path, nullptr);
    dialog.DoModal();
    if (!useDisk || !CopyConfigurationDiskIni(path))
        return false;
    // The sheet stays on its number when the disk set that one up, else takes the first made.
    const int number = GetCurrentControllerNumber();
    // With the sheet on 3 and a disk that describes controllers 1 and 2, entry 3 is empty and the
    // scan makes 1 current. If the scan finds nothing either, the number that was current after
    // the load is put back.
    SetCurrentController(m_nControllerNumber);
    if (!GetCurrentController()) {
        for (int n = 1; n <= 10; ++n)
            if (hw::ControllerAt(n)) {
                SetCurrentController(n);
                break;
            }
        if (!GetCurrentController())
            SetCurrentController(number);
    }
    return GetCurrentController() != nullptr;
}

// Works in three stages: check the disk's file, write its content to the user's file, then load
// the controllers from that. A return before the last stage leaves the controllers in the table
// alone. The result is true when at least one section loaded.
bool CpsHwSetup::CopyConfigurationDiskIni(const QString& path)
{
    const char* const name = "VIZOZER.INI";
    const QString folder = path.isEmpty() ? QString() : QDir::cleanPath(path);
    // The lookup ignores case, so a file name written in small letters is found too. An empty path
    // gives an empty source, which ends in the message below and not in a search of the working
    // folder.
    const std::string source = folder.isEmpty() ? std::string() : win32::FindFileNoCase(folder.toStdString(), name);
    if (source.empty() || !win32::FileExists(source)) {
        ShowMessage(SEV_ERROR, MSG_LITERAL, "No VIZOZER.INI Found On The Configuration Disk %s", folder);
        return false;
    }
    // The whole file is checked before the user's is touched: every controller section
    // must load.
    const int count = static_cast<int>(win32::GetPrivateProfileInt("Information", "NumberOfControllers", 0, source.c_str()));
    // A missing file entry reads as 0 and fails here. Up to 16 controllers are accepted and each
    // section is checked, but the table has ten entries: a count of 12 has 12 sections checked and
    // 1 to 10 loaded.
    bool valid = count >= 1 && count <= 16;
    hw::IProgramHost* host = hw::ProgramHost();
    // The host becomes part of valid, so the code behind the validity check can use it without
    // testing it again.
    valid = valid && host;
    for (int n = 1; valid && n <= count; ++n)
        valid = host->ReadsFactoryIniSection(n, QString::fromStdString(source));
    QByteArray content;
    if (valid) {
        QFile file(QString::fromStdString(source));
        valid = file.open(QIODevice::ReadOnly);
        // The content is held in memory before the target is opened, so the source is read whole
        // even if both names lead to the same file.
        if (valid)
            content = file.readAll();
        // readAll reports no failure of its own, so the file's error state is what tells a broken
        // read from a complete one.
        valid = valid && file.error() == QFile::NoError;
    }
    if (!valid) {
        ShowMessage(SEV_ERROR, MSG_LITERAL, "The Configuration Disk's File Is Incomplete Or Invalid: %s",
                    QString::fromStdString(source));
        return false;
    }
    const std::string target = host->FactoryIniFileName(true).toStdString();
    win32::CreateFolders(QFileInfo(QString::fromStdString(target)).absolutePath().toStdString());
    win32::SafeFileWriter writer;
    // Each step runs only when the one before it succeeded, so an incomplete write is never
    // committed.
    if (!writer.Open(target) || !writer.Write(content.constData(), static_cast<std::size_t>(content.size())) ||
        !writer.Commit()) {
        ShowMessage(SEV_ERROR, MSG_LITERAL, "The Configuration File Could Not Be Written: %s",
                    QString::fromStdString(target));
        return false;
    }
    bool loaded = false;
    for (int n = 1; n <= std::min(count, 10); ++n) {
        // The disk describes the system: a controller already at its number is replaced.
        if (ControllerFunctionTable* old = hw::ControllerAt(n))
            DestroyController(old);
        // The load stands to the left of the || so that it still runs for each number after one
        // has succeeded. Swapped round, the loop would stop loading after the first success.
        loaded = host->LoadFactoryIniFile(n, QString::fromStdString(target)) || loaded;
    }
    return loaded;
}

// Runs the wizard and takes over the controller it hands over. When the wizard is cancelled or
// hands over nothing, the sheet goes back to the number it had and looks its controller up again.
bool CpsHwSetup::RunMinimumSetup(int number)
{
    // A hidden start shows no window: without a controller the sheet has nothing to do.
    if (fw::MessageBoxService::IsHiddenMode())
        return false;
    // The number can be 0 when there is no current controller; the table starts at 1.
    number = std::max(number, 1);
    ControllerFunctionTable* keptController = m_pController;
    const int keptNumber = m_nControllerNumber;
    CPsHWSetupWizard wizard(QStringLiteral("New Controller Minimum Setup"), this, number, 0);
    wizard.SetWizardMode();
    const int result = wizard.DoModal();
    // A result other than Cancel does not prove that there is a controller. The wizard's hand-over
    // is set by HandOver alone, so a null one means that nothing was passed on.
    if (result == IDCANCEL || !wizard.HandedController()) {
        m_pController = keptController;
        // The number has to be back before RetakeController runs, since that looks the controller
        // up by it.
        m_nControllerNumber = keptNumber;
        // A camera-line switch in the wizard unloaded every controller.
        RetakeController();
        return false;
    }
    m_pController = wizard.HandedController();
    m_nControllerNumber = wizard.HandedNumber();
    ControllerFunctionTable* c = m_pController;
    hw::InitNewControllerDefaults(c);
    // This step and the next two write back values the controller already holds, and
    // ApplyInterface follows on the whole set. The card goes first because the interrupts and
    // addresses a controller offers depend on its interface. Interrupt and address are written
    // only where their readWrite is 2.
    c->SetInterfaceCard(c, c->GetInterfaceCard(c), m_nControllerNumber);
    ParamInfo info{};
    if (Offers(c, EXP_INTERRUPT, &info) && info.readWrite == 2) {
        int32_t v = 0;
        c->GetParam(c, EXP_INTERRUPT, &v);
        c->SetParam(c, EXP_INTERRUPT, v);
    }
    if (Offers(c, EXP_IO_ADDRESS1, &info) && info.readWrite == 2)
        c->SetIoAddress(c, c->GetIoAddress(c));
    c->ApplyInterface(c);
    m_bNewController = true;
    return true;
}

// The snapshot is stored under the sheet's present number, so that number has to be set
// beforehand. With no current controller only the pointer changes, to null; the type and the flag
// stay.
void CpsHwSetup::TakeCurrentController()
{
    m_pController = GetCurrentController();
    Snapshot(m_pController);
    if (m_pController) {
        m_bNoController = false;
        m_nControllerType = m_pController->GetControllerType(m_pController);
    }
}

// present mirrors whether the page is in the sheet, which makes repeated calls harmless. Add and
// remove such a page through this function and RemovePageOf with the page's own flag; a direct
// AddPage would leave the flag false, and the next call would add the page twice.
void CpsHwSetup::AddPageOf(ui::CQVPropPage* page, bool& present)
{
    if (present)
        return;
    AddPage(page);
    present = true;
}

void CpsHwSetup::RemovePageOf(ui::CQVPropPage* page, bool& present)
{
    if (!present)
        return;
    RemovePage(page);
    present = false;
}

// The controller page stays in the sheet throughout, so its window survives a type change. Apart
// from the custom and add/remove pages, type 4 gets the controller and display pages, type 8 the
// interface page as well, and type 5 also the cleans page. The page flags and m_nControllerType
// have to be up to date before the call.
void CpsHwSetup::BuildPages()
{
    ControllerFunctionTable* c = Controller();
    // Every page but the controller page is taken out and added again by the type's rules.
    RemovePageOf(m_displayPage.get(), m_displayPresent);
    RemovePageOf(m_interfacePage.get(), m_interfacePresent);
    RemovePageOf(m_chipPage.get(), m_customChipPresent);
    RemovePageOf(m_timingPage.get(), m_customTimingPresent);
    RemovePageOf(m_cleansPage.get(), m_cleansPresent);
    RemovePageOf(m_addRemovePage.get(), m_addRemovePresent);
    NameControllerType();
    if (!m_controllerPagePresent) {
        AddPage(m_controllerPage.get());
        m_controllerPagePresent = true;
    }
    AddPageOf(m_displayPage.get(), m_displayPresent);
    // The video types' connection is their box's business.
    if (m_nControllerType != 4 && m_nControllerType != 11)
        AddPageOf(m_interfacePage.get(), m_interfacePresent);
    // The video types have no cleans and skips; KX410 has none either.
    if (m_nControllerType != 4 && m_nControllerType != 11 && m_nControllerType != 8) {
        // The caption depends on what this controller offers, so it is set again on each build,
        // before the page goes in.
        m_cleansPage->SetCaption(CleansSkipsTitle(c));
        AddPageOf(m_cleansPage.get(), m_cleansPresent);
    }
    int chip = 0, timing = 0;
    GetCustomFlags(chip, timing);
    if (chip)
        AddPageOf(m_chipPage.get(), m_customChipPresent);
    if (timing)
        AddPageOf(m_timingPage.get(), m_customTimingPresent);
    if (m_bAddRemovePage)
        AddPageOf(m_addRemovePage.get(), m_addRemovePresent);
    SetTitle(m_caption);
}

// The title comes from the library's list of types, except for 4 and 11, which take theirs from
// the text library and leave the detector word empty. Types without a case of their own keep the
// list's name and get "Camera".
void CpsHwSetup::NameControllerType()
{
    char name[512] = {};
    GetControllerEnumString(EXP_CONTROLLERS_SUPPORTED, m_nControllerType, name, sizeof name);
    QString title = QString::fromLatin1(name);
    m_strDetectorWord.clear();
    switch (m_nControllerType) {
    case 2: case 16: case 8: m_strDetectorWord = QStringLiteral("Detector"); break;
    case 5: m_strDetectorWord = QStringLiteral("CCD"); break;
    case 4: title = QString::fromStdString(GetTextDllString(743)); break;
    case 11: title = QString::fromStdString(GetTextDllString(744)); break;
    default: m_strDetectorWord = QStringLiteral("Camera"); break;
    }
    m_strControllerName = title;
    m_caption = QStringLiteral("Hardware Setup: ") + title;
}

// The title changes at once, the pages later, when OnWndMsg answers the posted message. Without a
// controller the type is kept, and with it the name in the title.
void CpsHwSetup::RetitleForController()
{
    if (m_pController)
        TakeControllerType();
    NameControllerType();
    SetTitle(m_caption);
    // The pages follow once the add/remove page's handler has returned: the rebuild
    // takes that page's window down.
    if (IsWindow())
        PostMessage(hwsetup::WM_HWSETUP_REBUILD_PAGES);
}

// The second test overrides the first. A controller with neither block parameter is titled
// "Cleans", even if it offers no cleans either; one that offers only a block parameter gets
// "Skips".
QString CpsHwSetup::CleansSkipsTitle(ControllerFunctionTable* c)
{
    QString title = QStringLiteral("Cleans/Skips");
    if (!Offers(c, EXP_NUMBER_OF_CLEANS) && !Offers(c, EXP_NUM_OF_STRIPS_PER_CLN))
        title = QStringLiteral("Skips");
    if (!Offers(c, EXP_MIN_BLOCK) && !Offers(c, EXP_NUM_MIN_BLOCK))
        title = QStringLiteral("Cleans");
    return title;
}

// Both flags are 0 without a controller and when the parameter is not offered, so the caller can
// treat them as plain yes or no.
void CpsHwSetup::GetCustomFlags(int& chip, int& timing) const
{
    ControllerFunctionTable* c = Controller();
    chip = Offers(c, EXP_USER_DEFINED_CHIP) ? ParamOf(c, EXP_USER_DEFINED_CHIP) : 0;
    timing = Offers(c, EXP_USER_DEFINED_TIMING) ? ParamOf(c, EXP_USER_DEFINED_TIMING) : 0;
}

// Unlike BuildPages this leaves the other pages and their windows alone. It can be called after
// each change of the two flags, since a page already in the wanted state is passed over.
void CpsHwSetup::UpdateCustomPages()
{
    int chip = 0, timing = 0;
    GetCustomFlags(chip, timing);
    if (chip)
        AddPageOf(m_chipPage.get(), m_customChipPresent);
    else
        RemovePageOf(m_chipPage.get(), m_customChipPresent);
    if (timing)
        AddPageOf(m_timingPage.get(), m_customTimingPresent);
    else
        RemovePageOf(m_timingPage.get(), m_customTimingPresent);
}

QStringList CpsHwSetup::PageTitles() const
{
    QStringList titles;
    for (int i = 0; i < GetPageCount(); ++i)
        titles << GetPage(i)->GetCaption();
    return titles;
}

// True means refused, with the message already shown, so callers just return.
bool CpsHwSetup::RefuseWhileRunning()
{
    if (!IsRunning())
        return false;
    ShowMessage(SEV_ERROR, MSG_LITERAL, "Controllers cannot be changed while an acquisition runs.");
    return true;
}

// Adds the running check to the change. The overload without a type has no such check and works
// from m_nControllerType, so whoever calls it directly has to do both first, as SetControllerType
// does.
bool CpsHwSetup::ChangeControllerType(int type)
{
    if (RefuseWhileRunning())
        return false;
    m_nControllerType = type;
    return ChangeControllerType();
}

// Replaces the controller at the sheet's number by one of type m_nControllerType and carries the
// interface card, interrupt and address over. An old controller of another type is destroyed
// before the new one is created, so if creation fails it is gone; SetControllerType asks
// LibraryOffersType beforehand for that reason.
bool CpsHwSetup::ChangeControllerType()
{
    ControllerFunctionTable* old = Controller();
    const bool hadOld = old != nullptr;
    int32_t card = 0, interrupt = 0, address = 0;
    if (old) {
        // These values have to be read now, as they cannot be asked for once the old controller is
        // destroyed.
        card = old->GetInterfaceCard(old);
        old->GetInterrupt(old);
        interrupt = old->GetInterruptChannel(old);
        address = old->GetIoAddress(old);
        if (old->GetControllerType(old) != m_nControllerType) {
            DestroyController(old);
            // Nothing may use the destroyed object from here on.
            m_pController = nullptr;
        }
    }
    // CreateController is given only a type, so the sheet's number is made current first.
    SetCurrentController(m_nControllerNumber);
    ControllerFunctionTable* ctrl = CreateController(m_nControllerType);
    if (!ctrl) {
        // An old controller of the same type was not destroyed, so the entry may still hold it.
        // Only an empty entry leaves the sheet without a controller and is reported.
        m_pController = FindControllerOnCard(int16_t(m_nControllerNumber));
        if (!m_pController) {
            m_bNoController = true;
            ShowMessage(SEV_ERROR, MSG_LITERAL, "Error Creating Controller");
        }
        return false;
    }
    m_pController = ctrl;
    m_bNoController = false;
    // A Strobix pulser in use gates this camera: the new controller must know it is there.
    if (hw::IPulserServices* pulser = hw::GetHardwareSetupServices().pulser;
        pulser && pulser->IsTimingLibraryLoaded()) {
        const intptr_t generator = pulser->GetActiveGenerator();
        if (generator && pulser->GetType(generator) == 2) ctrl->SetParam(ctrl, EXP_STROBIX_PRESENT, 1);
    }
    if (hadOld) {
        // value points at the locals above, so a default chosen in the loop is also what gets
        // written after it. The interface has to come first: once it is checked and set, the lists
        // for interrupt and address are those of the new card, and IsPciCard judges the card
        // really in use.
        struct Kept { int32_t id; const char* name; int32_t* value; };
        const Kept kept[] = {{EXP_INTERFACE_CARD, "Interface", &card},
                             {EXP_INTERRUPT, "Interrupt", &interrupt},
                             {EXP_IO_ADDRESS1, "I/O Address", &address}};
        for (const Kept& k : kept) {
            ParamInfo info{};
            // A PCI card's address is its card's: the card number is written below.
            if ((k.id == EXP_IO_ADDRESS1 && IsPciCard(card)) || !Offers(ctrl, k.id, &info))
                continue;
            // A carried value is kept only if the new controller lists it. An interrupt of 5 that
            // is not among its info.count values is replaced by the default, and the change is
            // reported.
            bool found = false;
            for (int32_t i = 0; i < info.count && !found; ++i) {
                int32_t v = 0;
                found = ctrl->GetEnumValue(ctrl, k.id, i, &v) && v == *k.value;
            }
            if (!found) {
                *k.value = static_cast<int32_t>(info.defaultValue);
                char text[512] = {};
                GetParamEnumText(k.id, *k.value, text, sizeof text);
                ReportMessage(SEV_INFORMATION, MSG_LITERAL, "Invalid %s Setup.  Using Default: %s", k.name, text);
            }
            // What a controller offers for its interrupt and address depends on its interface.
            if (k.id == EXP_INTERFACE_CARD)
                ctrl->SetInterfaceCard(ctrl, card, m_nControllerNumber);
        }
        // Written whether or not the loop did it, because a controller that does not offer the
        // interface parameter skips the loop's call. For PCI cards the address is the controller's
        // number: card 11 on controller 2 gets 2 and not the old address.
        ctrl->SetInterfaceCard(ctrl, card, m_nControllerNumber);
        ctrl->SetInterrupt(ctrl, interrupt);
        ctrl->SetInterruptChannel(ctrl, interrupt);
        ctrl->SetIoAddress(ctrl, IsPciCard(card) ? m_nControllerNumber : address);
        // The flag is on for this one read and is cleared right after it, so later reads run
        // without it. What lands in scratch is not used.
        ctrl->SetParam(ctrl, OSTREL_PARAM_NVRAM_LOAD, 1);
        int32_t scratch[64] = {};
        ctrl->ReadControllerInfo(ctrl, scratch);
        ctrl->SetParam(ctrl, OSTREL_PARAM_NVRAM_LOAD, 0);
        ctrl->ApplyInterface(ctrl);
    }
    m_bNewController = true;
    BuildPages();
    // A script's type change shows on an open page as a user's does.
    if (m_controllerPage->IsWindow())
        m_controllerPage->RefreshControllerPage();
    return true;
}

// Goes through the whole selection again for the sheet's number, so an empty entry brings up the
// disk dialog and the wizard once more.
void CpsHwSetup::ReselectController()
{
    SetCurrentController(m_nControllerNumber);
    SelectController();
}

// Numbers outside 1 to 10 change nothing. An empty entry is accepted: the number becomes current
// and the pointer null, while the type, title and pages stay those of the last controller. The
// number is set before Snapshot, which stores it with the controller.
void CpsHwSetup::SetControllerNumberFromPage(int number)
{
    if (number < 1 || number > 10)
        return;
    m_nControllerNumber = number;
    m_pController = FindControllerOnCard(int16_t(number));
    SetCurrentController(number);
    Snapshot(m_pController);
    if (!m_pController)
        return;
    m_bNoController = false;
    // Another controller may be of another type: its pages, words and title, not the last one's.
    TakeControllerType();
    BuildPages();
}

// m_pController must not be null here; the callers test it first. The orientation picture starts
// out as the reference and follows the stored rotate, reverse and flip values once
// UpdateOrientationPicture runs.
void CpsHwSetup::TakeControllerType()
{
    m_nControllerType = m_pController->GetControllerType(m_pController);
    m_nReferenceBitmapId = m_nOrientationBitmapId =
        CppHwSetDisplay::ReferenceId(CppHwSetDisplay::IsTurnedSensorType(m_nControllerType));
    m_bmpReference = m_bmpOrientation = CppHwSetDisplay::Picture(m_nReferenceBitmapId);
}

// False for a missing controller, a number outside 1 to 10 or a refused move; in these cases the
// sheet's number and the current controller stay as they were.
bool CpsHwSetup::MoveControllerTo(int number)
{
    ControllerFunctionTable* c = Controller();
    if (!c || number < 1 || number > 10)
        return false;
    // Without the move the object would stay at its old entry: OK would verify whatever
    // sits at the new number and the set-up would be saved under the old one.
    if (!hw::MoveController(hw::EntryOf(c), number))
        return false;
    m_nControllerNumber = number;
    SetCurrentController(number);
    return true;
}

void CpsHwSetup::SetZenluxMode(int8_t mode)
{
    if (hw::IProgramHost* host = hw::ProgramHost()) host->SetHardwareFamily(static_cast<int16_t>(mode));
}

// True only when SetupExperiment answers 1. Download and OnSheetCancel pass the result on to
// SetAcquisitionCommands, so a controller that fails here leaves those commands disabled. The
// interface is applied first, because the alive test and the set-up work on the controller as it
// is then connected.
bool CpsHwSetup::VerifyController(ControllerFunctionTable* ctrl)
{
    if (!ctrl)
        return false;
    if (hw::IMessageSink* sink = hw::Services().messages)
        sink->BeginWaitCursor();
    bool ok = false;
    ctrl->ApplyInterface(ctrl);
    ParamInfo info{};
    // Offers fills info, so it has to come before the look at the current value. A controller that
    // does not offer this parameter cannot be judged by it and goes straight on to the set-up.
    if (Offers(ctrl, EXP_CONTROLLER_ALIVE, &info) && info.current == 0.0) {
        ShowMessage(SEV_ERROR, MSG_LITERAL, "Controller Is Not Responding!");
    } else {
        ctrl->SetParam(ctrl, EXP_VERIFY_GOOD_VALUES, 0);
        hw::CheckHeadType(true);
        ctrl->SetParam(ctrl, OSTREL_PARAM_VERIFY_FLAG, 0);
        ok = ctrl->SetupExperiment(ctrl) == 1;
    }
    // The cursor comes back on every path.
    if (hw::IMessageSink* sink = hw::Services().messages)
        sink->EndWaitCursor();
    return ok;
}

// A saved group is discarded only after it was restored, so a group that fails keeps its copy. The
// loop goes on with the others, and the result is true only if all came back.
bool CpsHwSetup::RestoreSettingsGroups(ControllerFunctionTable* ctrl)
{
    if (!ctrl)
        return false;
    bool all = true;
    for (int g : kGroups) {
        char scratch[64] = {};
        if (ctrl->RestoreSettingsGroup(ctrl, g, scratch))
            ctrl->DiscardSettingsGroup(ctrl, g);
        else
            all = false;
    }
    return all;
}

// The placement is kept under two names, with and without a custom page. The name follows the
// flags at the time of the call, so a custom page that came or went while the sheet was open makes
// Download save under the other name than the one restored from.
QString CpsHwSetup::PlacementName() const
{
    return m_customChipPresent || m_customTimingPresent ? QStringLiteral("HWSetup") : QStringLiteral("HWSetupShort");
}

// Applies the set-up to the current controller. The saved groups are discarded whatever the
// verification says, so after this Cancel has nothing left to restore. The window's placement and
// page are saved even without a controller, as long as the window exists.
void CpsHwSetup::Download()
{
    if (ControllerFunctionTable* ctrl = GetCurrentController()) {
        // Another type, chip or orientation may leave regions off the sensor.
        hw::FitSettingsRegions(ctrl);
        SetAcquisitionCommands(VerifyController(ctrl) ? TRUE : FALSE);
        // A gated head behind a Strobix pulser takes the pulser's stored calibration.
        const hw::HardwareSetupServices& setup = hw::GetHardwareSetupServices();
        int32_t head = 0;
        // A failed read counts as head type 0, so the pulser's calibration is read only on a
        // confirmed 1.
        if (ctrl->GetParam(ctrl, EXP_HD_TYPE, &head) != 1) head = 0;
        if (hw::IPulserServices* pulser = setup.pulser;
            head == 1 && pulser && pulser->IsTimingLibraryLoaded()) {
            const intptr_t generator = pulser->GetActiveGenerator();
            if (generator && pulser->GetType(generator) == 2) pulser->ReadPulserNvramCalibration(generator);
        }
        if (m_bNewController && setup.host) setup.host->OfferToolbarGroupsOf(ctrl);
        // Every controller this sheet snapshotted keeps what it holds now.
        for (const auto& [n, c] : m_snapshots)
            if (hw::EntryOf(c))
                for (int g : kGroups)
                    c->DiscardSettingsGroup(c, g);
        // Cleared so that a later Cancel or second Download does not go back to groups already
        // discarded.
        m_snapshots.clear();
        // The current controller may have been made in this sheet and so have no snapshot; its
        // groups are discarded here as well.
        for (int g : kGroups)
            ctrl->DiscardSettingsGroup(ctrl, g);
    }
    if (IsWindow()) {
        CWindowPlacement().Save(PlacementName(), this);
        // The active index can be below 0 when no page is active; it is stored as the first page.
        SaveLastActivePage(kSheetStringId, static_cast<int16_t>(std::max(0, GetActiveIndex())));
    }
}

// The selection ran in the constructor, so a missing controller is known before a window is made.
// PostNcDestroy does not run for a window that never existed, so the held commands are released
// here.
int CpsHwSetup::DoModal()
{
    if (m_bNoController) {
        for (UINT id : hwsetup::kHeldCommands)
            ::SetCommandEnable(id, TRUE);
        return IDCANCEL;
    }
    return CQVPropSheet::DoModal();
}

void CpsHwSetup::OnSheetOK()
{
    // Has to run before the base class closes the sheet, since the placement and the page are
    // saved only while the window exists.
    Download();
    CQVPropSheet::OnSheetOK();
}

void CpsHwSetup::OnSheetCancel()
{
    // Every controller the sheet worked on and that is still in the table goes back,
    // to the entry it had when the snapshot was taken when that entry is still free.
    for (const auto& [n, c] : m_snapshots) {
        // EntryOf gives 0 for a controller no longer in the table, and such a one is left alone. A
        // controller snapshotted at 1 and now at 3 is moved back to 1, and the sheet's number and
        // the current number follow it from 3 to 1.
        const int at = hw::EntryOf(c);
        if (at && at != n && hw::MoveController(at, n)) {
            if (m_nControllerNumber == at)
                m_nControllerNumber = n;
            if (GetCurrentControllerNumber() == at)
                SetCurrentController(n);
        }
    }
    // A second pass, after the moves are done, because it looks for each controller at its old
    // number. The pointers are only compared until they match, so a destroyed controller is not
    // called.
    for (const auto& [n, c] : m_snapshots)
        if (FindControllerOnCard(int16_t(n)) == c)
            RestoreSettingsGroups(c);
    m_snapshots.clear();
    // A type change stays whatever closes the sheet.
    if (ControllerFunctionTable* current = GetCurrentController()) {
        // The restored settings may differ from those last verified, so the regions are fitted and
        // the acquisition commands decided anew.
        hw::FitSettingsRegions(current);
        SetAcquisitionCommands(VerifyController(current) ? TRUE : FALSE);
    }
    CQVPropSheet::OnSheetCancel();
}

BOOL CpsHwSetup::OnInitDialog()
{
    CQVPropSheet::OnInitDialog();
    if (ui::IsMacroRecording()) {
        const com::Guid clsid = automation::UiClassGuid(2);
        // The declaration is recorded when the sheet opens, ahead of the settings that OK records.
        RecordDeclaration(&clsid);
    }
    if (m_bNoController) {
        EndDialog(IDCANCEL);
        for (UINT id : hwsetup::kHeldCommands)
            ::SetCommandEnable(id, TRUE);
        return TRUE;
    }
    CWindowPlacement().Restore(PlacementName(), this, true, false, GetSafeHwnd() && GetSafeHwnd()->isVisible());
    m_nLastPage = LoadLastActivePage(kSheetStringId);
    // A new controller starts on the first page. The stored index is checked against the page
    // count because the pages depend on the type: a stored 5 on a sheet of three pages opens page
    // 0.
    const int page = m_bNewController ? 0 : m_nLastPage;
    SetActivePage(page >= 0 && page < GetPageCount() ? page : 0);
    return TRUE;
}

void CpsHwSetup::PostNcDestroy()
{
    // Runs when the window is gone, so the commands come back however the sheet was closed.
    for (UINT id : hwsetup::kHeldCommands)
        ::SetCommandEnable(id, TRUE);
    CQVPropSheet::PostNcDestroy();
}

BOOL CpsHwSetup::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == hwsetup::WM_HWSETUP_CHANGE_TYPE) {
        // The message carries no type, so its sender has to have stored the wanted one in
        // m_nControllerType. Going through the overload with a type adds the running check.
        ChangeControllerType(m_nControllerType);
        if (pResult)
            *pResult = 0;
        return TRUE;
    }
    if (message == hwsetup::WM_HWSETUP_REBUILD_PAGES) {
        if (Controller()) {
            // The rebuild takes the add/remove page out and puts it back, which costs it its place
            // as the active page. Its state is noted beforehand so that it can be brought to the
            // front again.
            const bool onAddRemove = m_addRemovePresent && GetActivePage() == m_addRemovePage.get();
            BuildPages();
            if (onAddRemove && m_addRemovePresent)
                SetActivePage(m_addRemovePage.get());
        }
        if (pResult)
            *pResult = 0;
        return TRUE;
    }
    return CQVPropSheet::OnWndMsg(message, wParam, lParam, pResult);
}

// ---- automation ----------------------------------------------------------------------------

bool CpsHwSetup::LibraryOffersType(int32_t type)
{
    // The second line's adapter makes its controllers only in its slots: its own creation answers.
    if (hw::IsZenluxMode())
        return true;
    // Asked of a scratch controller, so the current one is untouched whatever the answer.
    ControllerFunctionTable* probe = CreateDetachedController(type);
    if (!probe)
        return false;
    // The probe only shows that creation works. Nothing else holds it, so it is destroyed here.
    DestroyController(probe);
    return true;
}

// A type of 0 or the present one is turned down without a message, a running acquisition or a type
// the library cannot make with one. InvokeMember uses that difference to decide whether FALSE is
// an error for the script.
BOOL CpsHwSetup::SetControllerType(int32_t type)
{
    if (type == 0 || type == m_nControllerType) return FALSE;
    if (RefuseWhileRunning()) return FALSE;
    // The change destroys the current controller before it creates the new one: a type the
    // library cannot create would leave none, so it is refused with the controller kept.
    if (!LibraryOffersType(type)) {
        ReportMessage(
            SEV_INFORMATION, MSG_LITERAL,
            "The controller library cannot create a controller of type %d.  The controller is kept.",
            int(type));
        return FALSE;
    }
    m_nControllerType = type;
    ChangeControllerType();
    return TRUE;
}

void CpsHwSetup::SetControllerNumber(int16_t number)
{
    // Numbers outside the table change nothing.
    if (number < 1 || number > 10)
        return;
    SetControllerNumberFromPage(number);
}

// Takes apart the value that GetDisplayValue puts together: 6 stores rotate 0, reverse 1 and flip
// 1. Bits above the third are ignored. The values go to the experiment settings and not to the
// controller, which is why this action works without one.
void CpsHwSetup::SetDisplay(int16_t value)
{
    hw::IExperimentSettings* s = hw::Services().settings;
    if (!s)
        return;
    s->SetParam(EXP_ROTATE, value & 1 ? 1 : 0);
    s->SetParam(EXP_REVERSE, value & 2 ? 1 : 0);
    s->SetParam(EXP_FLIP, value & 4 ? 1 : 0);
}

// The value is stored before the picture is updated, because the update reads it back through
// GetDisplayValue. Without a settings service the picture is still drawn, for a display value of
// 0.
void CpsHwSetup::StoreOrientation(int32_t id, int16_t value, UINT pictureId)
{
    if (hw::IExperimentSettings* s = hw::Services().settings)
        s->SetParam(id, value);
    UpdateOrientationPicture(pictureId);
}

void CpsHwSetup::SetFlip(int16_t value, UINT pictureId) { StoreOrientation(EXP_FLIP, value, pictureId); }
void CpsHwSetup::SetReverse(int16_t value, UINT pictureId) { StoreOrientation(EXP_REVERSE, value, pictureId); }
void CpsHwSetup::SetRotate(int16_t value, UINT pictureId) { StoreOrientation(EXP_ROTATE, value, pictureId); }

// The control is looked for on the active page alone. When another page is in front nothing is
// drawn, but the callers have already stored the picture in a member.
void CpsHwSetup::ShowPicture(UINT pictureId, const QPixmap& picture)
{
    auto* page = dynamic_cast<fw::CDialog*>(GetActivePage());
    if (!page)
        return;
    if (auto* label = page->Control<QLabel>(pictureId)) {
        label->setPixmap(picture);
        label->update();
    }
}

// The picture follows from the display value, 0 to 7, and from whether this type's sensor is
// turned, so the type has to be current. The reference picture is drawn along with it.
void CpsHwSetup::UpdateOrientationPicture(UINT pictureId)
{
    const bool turned = CppHwSetDisplay::IsTurnedSensorType(m_nControllerType);
    m_nOrientationBitmapId = CppHwSetDisplay::PictureId(GetDisplayValue(), turned);
    m_bmpOrientation = CppHwSetDisplay::Picture(m_nOrientationBitmapId);
    ShowPicture(pictureId, m_bmpOrientation);
    UpdateReferencePicture(414);
}

void CpsHwSetup::UpdateReferencePicture(UINT pictureId)
{
    m_nReferenceBitmapId = CppHwSetDisplay::ReferenceId(CppHwSetDisplay::IsTurnedSensorType(m_nControllerType));
    m_bmpReference = CppHwSetDisplay::Picture(m_nReferenceBitmapId);
    ShowPicture(pictureId, m_bmpReference);
}

// A nonzero setting counts as set, whatever its value: rotate 0, reverse 1 and flip 1 give 0 + 2 +
// 4 = 6. A read that fails leaves its part at 0.
int16_t CpsHwSetup::GetDisplayValue() const
{
    hw::IExperimentSettings* s = hw::Services().settings;
    if (!s)
        return 0;
    int32_t r = 0, v = 0, f = 0;
    s->GetParam(EXP_ROTATE, &r);
    s->GetParam(EXP_REVERSE, &v);
    s->GetParam(EXP_FLIP, &f);
    return static_cast<int16_t>((r ? 1 : 0) + (v ? 2 : 0) + (f ? 4 : 0));
}

// The common way to read an action, for the skip test and for the value. False means that there is
// nothing to record: a bad index, which includes Download's, a missing controller or the action's
// own skip test.
bool CpsHwSetup::ActionValue(int action, int32_t& value, QString* comment)
{
    if (action < 0 || action >= kActionCount - 1)
        return false;
    ControllerFunctionTable* c = Controller();
    // Must stand before the skip test, since skip tests and getters such as SetKinVShift's call
    // through c.
    if (!c && !WithoutController(action))
        return false;
    const Action& a = kActions[action];
    if (a.skip(*this, c))
        return false;
    QString text;
    value = a.get(*this, c, text);
    // The narrow actions are recorded as 16-bit values, so the value is cut the same way here:
    // 40000 would come out as -25536.
    if (!a.wide)
        value = static_cast<int16_t>(value);
    if (comment)
        *comment = FixedComment(action) ? QString::fromLatin1(FixedComment(action)) : text;
    return true;
}

void CpsHwSetup::InvokeAction(int action, int32_t value)
{
    // Download has no row in kActions, so it is handled before the table is indexed. The skip
    // tests are not run here; setters that need a guard carry their own.
    if (action == kActionCount - 1) {
        Download();
        return;
    }
    if (action < 0 || action >= kActionCount - 1)
        return;
    ControllerFunctionTable* c = Controller();
    if (!c && !WithoutController(action))
        return;
    kActions[action].set(*this, c, value);
}

com::HRESULT CpsHwSetup::InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args)
{
    const com::MemberInfo* first = g_members.members;
    // A member belongs to this sheet if its address lies inside the table, and its position there
    // then gives the action. Others go to the base class.
    if (&member < first || &member >= first + kActionCount)
        return CQVPropSheet::InvokeMember(member, kind, args);
    const int action = kDispatchOrder[&member - first];
    if (action == 1) {
        // The counts are taken before the call so that only messages from this call are gathered
        // for the script's error text.
        const uint64_t boxesBefore = fw::MessageBoxService::AskedCount(), maskedBefore = MaskedMessageCount();
        const bool changed = SetControllerType(args.I4(0)) != FALSE;
        args.Result() = com::Variant::Bool(changed);
        // A refusal a script or another program asked for tells it why, as its box tells the
        // user; a type that is current already (or 0) changes nothing and says nothing.
        if (!changed && (fw::MessageBoxService::IsHiddenMode() || fw::MessageBoxService::Unattended())) {
            const QStringList said = MessagesSaidSince(boxesBefore, maskedBefore);
            if (!said.isEmpty()) return args.Fail(com::E_FAIL, said.join(QLatin1Char(' ')));
        }
        return com::S_OK;
    }
    if (action == kActionCount - 1) {
        Download();
        return com::S_OK;
    }
    // The argument is read in the width that MemberTable declared for this action.
    const int32_t value = kActions[action].wide ? args.I4(0) : args.I2(0);
    InvokeAction(action, value);
    return com::S_OK;
}

namespace hwsetup {

// The sheet lives on the stack for the modal run, so its pages and snapshots are gone when this
// returns.
void RunHardwareSetup(CWnd* parent)
{
    CpsHwSetup sheet(QStringLiteral("Hardware Setup"), parent, 0);
    sheet.DoModal();
}

} // namespace hwsetup
