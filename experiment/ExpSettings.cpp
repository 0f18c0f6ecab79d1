// Parameters by id and the "Experiment Setup" profile values of CExpSettings.
// User-interface thread; the run thread reads single values between changes.
#include "experiment/ExpSettings.h"

#include "hardware/ControllerTable.h"
#include "hardware/ParamControls.h"
#include "libs/common/IdClash.h"
#include "platform/framework/docview/AppProfile.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/win32/CLocale.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

using ostrel::alias::FinishSetup;
using ostrel::alias::GetCompletedAccumulations;
using ostrel::alias::GetCompletedSequentials;
using ostrel::alias::GetFrameCount;
using ostrel::alias::IsRunActive;
using ostrel::alias::SetFrameCount;
using ostrel::alias::SetStateMask;

// The list macro expands to one case per id, so two ids with the same value would not compile. An
// unknown id gives an empty view.
std::string_view ExpCmdName(int32_t id)
{
    switch (id) {
#define LUMETRA_EXP_CMD_NAME(name, value)                                                                    \
    case value:                                                                                              \
        return #name;
        LUMETRA_EXP_CMD_LIST(LUMETRA_EXP_CMD_NAME)
#undef LUMETRA_EXP_CMD_NAME
    }
    return {};
}

// ---- the id spaces of the settings' parameters, checked at build ---------------------------

namespace {

// A name and its id, generated from the same list macros that define the ids, so a new entry takes
// part in the build checks without further work.
struct NamedId
{
    const char* name;
    int32_t id;
};
#define LUMETRA_NAMED_ID(name, value) {#name, value},
// Commands and parameters are put in one table because the controller receives both through the
// same id argument, so a value may occur only once across the two lists.
constexpr NamedId kControllerIds[] = {OSTREL_EXP_CMD_LIST(LUMETRA_NAMED_ID)
                                          OSTREL_PARAM_LIST(LUMETRA_NAMED_ID)};
constexpr NamedId kExperimentIds[] = {LUMETRA_EXP_CMD_LIST(LUMETRA_NAMED_ID)};
#undef LUMETRA_NAMED_ID

constexpr ids::Row RowOf(const NamedId& n)
{
    return {n.name, n.id};
}
// The boundary in the form of a row, so that an id on the wrong side of it can be reported as a
// clash like any other pair.
constexpr ids::Row kBoundary{"kFirstExperimentId", kFirstExperimentId};

// The one experiment id that is a controller's parameter under another name.
constexpr bool SameParameter(const NamedId& experiment, const NamedId& controller)
{
    return std::string_view(experiment.name) == "EXP_ETACTUAL" &&
           std::string_view(controller.name) == "OSTREL_PARAM_ET_ACTUAL";
}

// SetParam hands the controller only the ids below the boundary, and serves the ones at
// and above it itself: a controller id there would never reach the controller.
constexpr ids::Clash ControllerIdsClash()
{
    // Compares each id with the ones after it and returns the first clash found; an empty result
    // means the ids are in order.
    for (std::size_t i = 0; i < std::size(kControllerIds); ++i) {
        for (std::size_t k = i + 1; k < std::size(kControllerIds); ++k)
            if (kControllerIds[i].id == kControllerIds[k].id)
                return ids::Between(RowOf(kControllerIds[i]), RowOf(kControllerIds[k]));
        if (kControllerIds[i].id >= kFirstExperimentId)
            return ids::Between(RowOf(kControllerIds[i]), kBoundary);
    }
    return {};
}

constexpr ids::Clash ExperimentIdsClash()
{
    for (std::size_t i = 0; i < std::size(kExperimentIds); ++i) {
        const NamedId& e = kExperimentIds[i];
        for (std::size_t k = i + 1; k < std::size(kExperimentIds); ++k)
            if (e.id == kExperimentIds[k].id) return ids::Between(RowOf(e), RowOf(kExperimentIds[k]));
        // Set when the id is shared with a controller on purpose. Only such an id may lie below
        // kFirstExperimentId, because GetParam asks the controller first for everything down
        // there.
        bool alias = false;
        for (const NamedId& c : kControllerIds) {
            if (e.id != c.id) continue;
            if (!SameParameter(e, c)) return ids::Between(RowOf(e), RowOf(c));
            alias = true;
        }
        if (!alias && e.id < kFirstExperimentId) return ids::Between(RowOf(e), kBoundary);
    }
    return {};
}

// These two types are only declared, and their names put the broken rule into words at the
// assertion that fails.
struct a_controller_parameter_id_is_taken_twice_or_not_below_the_experiments_first;
struct an_experiment_id_is_taken_twice_or_is_a_controllers;
static_assert(ids::Check<a_controller_parameter_id_is_taken_twice_or_not_below_the_experiments_first,
                         ControllerIdsClash()>::ok);
static_assert(ids::Check<an_experiment_id_is_taken_twice_or_is_a_controllers, ExperimentIdsClash()>::ok);

} // namespace

// ---- the profile table ----------------------------------------------------------------------

namespace {
const char kSection[] = "Experiment Setup";
// Named once because both the profile table and TakeFileIncrement write this entry; with two
// spellings the number stored during a run would not be the one loaded at the next start.
const char kIncrementEntry[] = "RunFileName IncrementValue";
// EXP_EXPOSURE is in seconds: the controller takes it in that unit.
constexpr int16_t kExposureSeconds = 3;
enum class Kind : uint8_t
{
    Long,     // 32-bit value
    LongFlag, // 32-bit value read as value != 0
    Flag,     // one-byte flag read as value != 0, written 0 or 1
    AutoFlag, // one-byte flag whose default is the automation TRUE (-1)
    Short,    // 16-bit value, written sign-extended
    Double,   // "%g" text
    Text,
};
} // namespace

// One row per profile value. The kind decides which of the five member pointers is used; that one
// must be set and the others are null. Double and Text rows take their default from defaultText,
// the other kinds from defaultValue.
struct ExpProfileTable
{
    const char* name;
    Kind kind;
    int defaultValue;
    const char* defaultText;
    // Must differ from row to row: std::sort does not keep the order of rows with equal keys.
    int saveOrder;
    int32_t CExpSettings::*longField;
    uint8_t CExpSettings::*flagField;
    int16_t CExpSettings::*shortField;
    double CExpSettings::*doubleField;
    QString CExpSettings::*textField;

    static const ExpProfileTable kEntries[];
};

using S = CExpSettings;
// In reading order; saveOrder gives the order of the write at exit.
const ExpProfileTable ExpProfileTable::kEntries[] = {
    {"ScreenBlanking", Kind::Long, 1, nullptr, 1, &S::m_saverOpt, nullptr, nullptr, nullptr, nullptr},
    {"DataFile Access", Kind::Long, 1, nullptr, 2, &S::m_fileAccess, nullptr, nullptr, nullptr, nullptr},
    {"RunAutoSave Option", Kind::Long, 2, nullptr, 4, &S::m_autoSave, nullptr, nullptr, nullptr, nullptr},
    {"RunNewWindow", Kind::Flag, 0, nullptr, 5, nullptr, &S::m_newWindow, nullptr, nullptr, nullptr},
    {"RunConfirmOverwrite", Kind::Flag, 1, nullptr, 3, nullptr, &S::m_overwriteConfirm, nullptr, nullptr,
     nullptr},
    {"RunFilename Increment Enable", Kind::Flag, 0, nullptr, 7, nullptr, &S::m_fileIncEnable, nullptr,
     nullptr, nullptr},
    {kIncrementEntry, Kind::Long, 0, nullptr, 6, &S::m_fileIncCount, nullptr, nullptr, nullptr, nullptr},
    {"Number of Repeat Experiments", Kind::Long, 1, nullptr, 8, &S::m_numRepeats, nullptr, nullptr, nullptr,
     nullptr},
    {"Number of Accumulated Experiments", Kind::Long, 1, nullptr, 9, &S::m_numAccums, nullptr, nullptr,
     nullptr, nullptr},
    {"Threshold Minimum Enable", Kind::Long, 0, nullptr, 10, &S::m_useMinThreshold, nullptr, nullptr, nullptr,
     nullptr},
    {"Threshold Minimun Value", Kind::Double, 0, "0", 11, nullptr, nullptr, nullptr, &S::m_minThreshold,
     nullptr},
    {"Threshold Maximum Enable", Kind::Long, 0, nullptr, 12, &S::m_useMaxThreshold, nullptr, nullptr, nullptr,
     nullptr},
    {"Threshold Maximum Value", Kind::Double, 0, "0", 13, nullptr, nullptr, nullptr, &S::m_maxThreshold,
     nullptr},
    {"Custom Filter Enable", Kind::Long, 0, nullptr, 14, &S::m_customFilterEnable, nullptr, nullptr, nullptr,
     nullptr},
    {"Custom Filter Matrix Size", Kind::Long, 3, nullptr, 15, &S::m_customFilterSize, nullptr, nullptr,
     nullptr, nullptr},
    {"Look Up Table Enable", Kind::Long, 0, nullptr, 16, &S::m_lutEnable, nullptr, nullptr, nullptr, nullptr},
    {"Photon Estimation Enable", Kind::Long, 0, nullptr, 17, &S::m_photonEnable, nullptr, nullptr, nullptr,
     nullptr},
    {"Photon Estimation Max Total Time", Kind::Double, 0, "0", 18, nullptr, nullptr, nullptr,
     &S::m_photonMaxTime, nullptr},
    {"Photon Estimation Max Total TimeUnit", Kind::Short, 3, nullptr, 19, nullptr, nullptr,
     &S::m_photonTimeUnit, nullptr, nullptr},
    {"Show Data Window", Kind::AutoFlag, -1, nullptr, 20, nullptr, &S::m_showWindow, nullptr, nullptr,
     nullptr},
    {"Exp Do Cosmic", Kind::Long, 0, nullptr, 21, &S::m_doCosmic, nullptr, nullptr, nullptr, nullptr},
    {"Exp Do Flatfield", Kind::Flag, 0, nullptr, 22, nullptr, &S::m_doFlatField, nullptr, nullptr, nullptr},
    {"Exp Cosmic FileName", Kind::Text, 0, "", 23, nullptr, nullptr, nullptr, nullptr, &S::m_cosmicName},
    {"Exp Flat Field File Name", Kind::Text, 0, "", 24, nullptr, nullptr, nullptr, nullptr, &S::m_flatName},
    {"Exp ASCII Out File Flag", Kind::LongFlag, 0, nullptr, 25, &S::m_asciiOutputFile, nullptr, nullptr,
     nullptr, nullptr},
    {"ASCII Output Delimiter", Kind::Text, 0, ",", 26, nullptr, nullptr, nullptr, nullptr,
     &S::m_asciiDelimiter},
    {"ASCII Output Terminator", Kind::Text, 0, "\n\r", 27, nullptr, nullptr, nullptr, nullptr,
     &S::m_asciiTerminator},
};

namespace {

// Null when no application object exists; loading then falls back to the table's defaults and
// saving does nothing.
fw::ProfileStore* ApplicationProfile()
{
    fw::CWinApp* app = fw::AfxGetApp();
    return app ? &app->Profile() : nullptr;
}

} // namespace

// The profile is read first and the construction defaults are laid over it, so the repeat count,
// the accumulation count and the flat field flag start at 1, 1 and 0 whatever the profile holds.
// The store is borrowed and must outlive this object, whose destructor writes to it.
CExpSettings::CExpSettings(fw::ProfileStore* profile) : m_profile(profile ? profile : ApplicationProfile())
{
    LoadFromRegistry();
    ApplyConstructionDefaults();
}

// Every instance writes its values back when it goes, so with two objects on one profile the last
// one destroyed decides what is stored.
CExpSettings::~CExpSettings()
{
    SaveToRegistry();
    ClearRois();
}

// Sets the values that a new object starts with regardless of the profile. A value that is to
// survive from one session to the next must not be set here, since this runs after
// LoadFromRegistry.
void CExpSettings::ApplyConstructionDefaults()
{
    m_rois.clear();
    m_backup.clear();
    m_roiCount = 0;
    m_backupCount = 0;
    m_numRepeats = 1;
    m_numAccums = 1;
    m_threadState = 0;
    m_cosmicSens = 50.0;
    m_cosmicGrass = 0.25;
    m_absorbMethod = 0;
    m_absorbEnabled = 0;
    m_runningExperiment = 0;
    m_xBinValue = 1;
    m_yBinValue = 1;
    m_thresholdDemand = 0;
    m_swBinning = 0;
    m_runAsConfirm = 1;
    m_runAsRunAccess = 1;
    m_dataFileType = 6;
    m_reverse = m_rotate = m_flip = 0;
    m_doBlemish = 0;
    m_doFlatField = 0;
    m_backSubtract = 0;
    m_autoStore = 0;
    m_dataFileName.clear();
    m_exposureTime = 0.0;
    m_acqMode = 0;
    m_exposureUnits = 3;
    m_autoD = 1;
    m_dataType = 6;
    m_dmaSizeZenlux = 8388608;
}

// Fills the fields row by row through the member pointers of the table. A missing store and a
// missing entry are treated alike: the row's default is taken.
void CExpSettings::LoadFromRegistry()
{
    const QString section = QString::fromLatin1(kSection);
    for (const ExpProfileTable& e : ExpProfileTable::kEntries) {
        const QString name = QString::fromLatin1(e.name);
        // Called only from the numeric cases, so the text rows never ask the store for a number.
        const auto number = [&] {
            const auto v = m_profile ? m_profile->GetInt(section, name) : std::nullopt;
            return v ? *v : e.defaultValue;
        };
        const auto text = [&] {
            const auto v = m_profile ? m_profile->GetString(section, name) : std::nullopt;
            return v ? *v : QString::fromLatin1(e.defaultText);
        };
        switch (e.kind) {
        case Kind::Long:
            this->*e.longField = number();
            break;
        case Kind::LongFlag:
            // Any non-zero number is stored as 1, so the field holds 0 or 1 after loading even if
            // the profile says 5.
            this->*e.longField = number() != 0;
            break;
        case Kind::Flag:
        case Kind::AutoFlag:
            this->*e.flagField = number() != 0;
            break;
        case Kind::Short:
            // Keeps the low 16 bits: a stored 65537 would be read as 1.
            this->*e.shortField = int16_t(number());
            break;
        case Kind::Double:
            // Doubles travel as text in both directions; AtofC reads back what FormatC wrote in
            // SaveToRegistry.
            this->*e.doubleField = win32::AtofC(text().toStdString());
            break;
        case Kind::Text:
            this->*e.textField = text();
            break;
        }
    }
    // A damaged profile or setup file must not size the next run's kernel.
    if (!IsCustomFilterSide(m_customFilterSize)) m_customFilterSize = 3;
}

// Writes all rows of the table, also those whose value has not changed or still equals the
// default.
void CExpSettings::SaveToRegistry()
{
    if (!m_profile) return;
    // Pointers to the rows are sorted because the table itself is constant and has to stay in
    // reading order for LoadFromRegistry.
    std::array<const ExpProfileTable*, std::size(ExpProfileTable::kEntries)> order;
    std::transform(std::begin(ExpProfileTable::kEntries), std::end(ExpProfileTable::kEntries), order.begin(),
                   [](const ExpProfileTable& e) { return &e; });
    std::sort(order.begin(), order.end(), [](auto a, auto b) { return a->saveOrder < b->saveOrder; });
    const QString section = QString::fromLatin1(kSection);
    for (const ExpProfileTable* e : order) {
        const QString name = QString::fromLatin1(e->name);
        switch (e->kind) {
        case Kind::Long:
        case Kind::LongFlag:
            m_profile->WriteInt(section, name, this->*e->longField);
            break;
        case Kind::Flag:
        case Kind::AutoFlag:
            m_profile->WriteInt(section, name, (this->*e->flagField) ? 1 : 0);
            break;
        case Kind::Short:
            m_profile->WriteInt(section, name, int(this->*e->shortField));
            break;
        // The format keeps six significant digits, so 1234.5678 is stored as 1234.57 and comes
        // back as that.
        case Kind::Double:
            m_profile->WriteString(section, name,
                                   QString::fromStdString(win32::FormatC("%g", this->*e->doubleField)));
            break;
        case Kind::Text:
            m_profile->WriteString(section, name, this->*e->textField);
            break;
        }
    }
}

// Hands out the present number and moves on: with a count of 4 it returns 4, and 5 is held and
// stored. Two calls therefore never share a number unless the count is set back in between.
int32_t CExpSettings::TakeFileIncrement()
{
    const int32_t number = m_fileIncCount++;
    // Stored as it advances, not only at exit: after a crash the next run takes a new
    // number instead of writing over the files of the runs since the last exit.
    if (m_profile)
        m_profile->WriteInt(QString::fromLatin1(kSection), QString::fromLatin1(kIncrementEntry),
                            m_fileIncCount);
    return number;
}

// ---- field lookup -----------------------------------------------------------------------------

QString* CExpSettings::TextOf(int32_t id)
{
    // Reading and writing share this lookup. Null tells GetStringParam and SetStringParam that the
    // id is not a text, which they answer with EXP_ERR_BADPARAM.
    switch (id) {
    case EXP_FLATFLDNAME:
        return &m_flatName;
    case EXP_DARKNAME:
        return &m_darkName;
    case EXP_SETUPNAME:
        return &m_setupName;
    case EXP_DATFILENAME:
        return &m_dataFileName;
    case EXP_ABSORBFILENAME:
        return &m_absorbName;
    case EXP_BLEMISHFILENAME:
        return &m_blemishName;
    case EXP_COSMICFILENAME:
        return &m_cosmicName;
    case EXP_YTNAME:
        return &m_ytName;
    case EXP_ASCIIOUTPUT_DELIMITER:
        return &m_asciiDelimiter;
    case EXP_ASCIIOUTPUT_TERMINATOR:
        return &m_asciiTerminator;
    default:
        return nullptr;
    }
}

// Plain stored 32-bit values: read as stored, set stores the value unchanged.
int32_t* CExpSettings::LongOf(int32_t id)
{
    // An id listed here can be both read and written, with the checks at the top of SetOwnParam as
    // the only guard. An id that needs a conversion or must be read-only belongs in the switches
    // of GetOwnParam and SetOwnParam instead.
    switch (id) {
    case EXP_DOCOSMIC:
        return &m_doCosmic;
    case EXP_FILEINCCOUNT:
        return &m_fileIncCount;
    case EXP_SAVEROPT:
        return &m_saverOpt;
    case EXP_FILEACCESS:
        return &m_fileAccess;
    case EXP_AUTOSAVE:
        return &m_autoSave;
    case EXP_ROIMODE:
        return &m_roiMode;
    case EXP_NUMREPEATSEXP:
        return &m_numRepeats;
    case EXP_NUMACCUMSEXP:
        return &m_numAccums;
    case EXP_THREADSTATE:
        return &m_threadState;
    case EXP_USEMINTHRESHOLDING:
        return &m_useMinThreshold;
    case EXP_USEMAXTHRESHOLDING:
        return &m_useMaxThreshold;
    case EXP_RUNNING_EXPERIMENT:
        return &m_runningExperiment;
    case EXP_PHOTON_ESTIMATION_ENABLE:
        return &m_photonEnable;
    case EXP_CUSTOMFILTER_ENABLE:
        return &m_customFilterEnable;
    case EXP_CUSTOMFILTER_SIZE:
        return &m_customFilterSize;
    case EXP_LOOKUPTABLE_ENABLE:
        return &m_lutEnable;
    case EXP_BBACKSUBTRACT:
        return &m_backSubtract;
    case EXP_ASCIIOUTPUTFILE:
        return &m_asciiOutputFile;
    case EXP_FFTYPE:
        return &m_ffType;
    case EXP_BGTYPE:
        return &m_bgType;
    case EXP_RUNASCONFIRM:
        return &m_runAsConfirm;
    case EXP_RUNASRUNACCESS:
        return &m_runAsRunAccess;
    case EXP_DATAFILETYPE:
        return &m_dataFileType;
    case EXP_ROTATE:
        return &m_rotate;
    case EXP_FLIP:
        return &m_flip;
    case EXP_REVERSE:
        return &m_reverse;
    case EXP_AUTOSTORE:
        return &m_autoStore;
    case EXP_EXPERIMENTTIME:
        return &m_experimentTime;
    case EXP_AUTOD:
        return &m_autoD;
    case EXP_EXPOSURETIME_UNITS:
        return &m_exposureUnits;
    case EXP_ACQMODE:
        return &m_acqMode;
    case EXP_DMASIZE_ZENLUX:
        return &m_dmaSizeZenlux;
    default:
        return nullptr;
    }
}

// One-byte flags: set stores value != 0, get answers 0 or 1.
uint8_t* CExpSettings::FlagOf(int32_t id)
{
    // The pointer is to a single byte, so these fields cannot go through LongOf, where a 32-bit
    // store would overwrite their neighbours.
    switch (id) {
    case EXP_DOBLEMISH:
        return &m_doBlemish;
    case EXP_OVERWRITECONFIRM:
        return &m_overwriteConfirm;
    case EXP_FILEINCENABLE:
        return &m_fileIncEnable;
    case EXP_NEWWINDOW:
        return &m_newWindow;
    case EXP_BDOFLATFIELD:
        return &m_doFlatField;
    case EXP_BSHOWWINDOW:
        return &m_showWindow;
    default:
        return nullptr;
    }
}

// Serves the doubles kept in this object. Exposure read-back and the cell and gap sizes are not
// here, because GetDoubleParam and SetDoubleParam pass those to the controller.
double* CExpSettings::DoubleOf(int32_t id)
{
    switch (id) {
    case EXP_COSMICSENS:
        return &m_cosmicSens;
    case EXP_MINTHRESHOLDVALUE:
        return &m_minThreshold;
    case EXP_MAXTHRESHOLDVALUE:
        return &m_maxThreshold;
    case EXP_PHOTON_MAXTIME:
        return &m_photonMaxTime;
    case EXP_COSGRASS:
        return &m_cosmicGrass;
    case EXP_EXPOSURETIME:
        return &m_exposureTime;
    default:
        return nullptr;
    }
}

// ---- long family ------------------------------------------------------------------------------

bool CExpSettings::Rotated(ControllerFunctionTable* c) const
{
    // The stored switch counts only for a controller that offers rotation. The sizes, regions and
    // cell ids all ask this method rather than m_rotate, so they agree on the axes.
    return m_rotate != 0 && hw::OffersRotateAndFlip(c);
}

bool CExpSettings::Flipped(ControllerFunctionTable* c) const
{
    return m_flip != 0 && hw::OffersRotateAndFlip(c);
}

// Ids below the boundary are put to the controller first. If it does not answer 1, or the id is an
// experiment id, GetOwnParam looks among the values kept here.
int32_t CExpSettings::GetParam(int32_t id, int32_t* value)
{
    ControllerFunctionTable* c = GetCurrentController();
    // The DMA size can be read with no controller: GetOwnParam finds it through LongOf before it
    // makes any use of c.
    if (!c && id != EXP_DMASIZE_ZENLUX) return EXP_ERR_NOCONTROLLER;
    if (id < kFirstExperimentId) {
        int32_t v = 0;
        if (c->GetParam(c, id, &v) == 1) {
            *value = v;
            return EXP_ERR_NONE;
        }
    }
    return GetOwnParam(c, id, value);
}

// Tries the special cases, then the plain fields, then the switch of computed values. Code that
// uses c must stay behind the LongOf lookup, because c is null when the DMA size is read without a
// controller.
int32_t CExpSettings::GetOwnParam(ControllerFunctionTable* c, int32_t id, int32_t* value)
{
    // What the controller's frames get, as its Display page shows it.
    if (id == EXP_ROTATE || id == EXP_FLIP) {
        *value = (id == EXP_ROTATE ? Rotated(c) : Flipped(c)) ? 1 : 0;
        return EXP_ERR_NONE;
    }
    if (int32_t* field = LongOf(id)) {
        *value = *field;
        return EXP_ERR_NONE;
    }
    if (uint8_t* flag = FlagOf(id)) {
        *value = id == EXP_BSHOWWINDOW ? ToAutomationBool(*flag) : (*flag ? 1 : 0);
        return EXP_ERR_NONE;
    }
    // From here on the id is a computed value or unknown, and the cases below need a controller.
    const bool rotated = Rotated(c);
    switch (id) {
    case ostrel::EXP_SEQUENTS:
        *value = (c->*GetFrameCount)(c);
        return EXP_ERR_NONE;
    case ostrel::EXP_ABSORBANCE_FLAG:
    case ostrel::EXP_ABSORBANCE_METHOD:
    case EXP_DOABSORB:
        *value = m_absorbMethod;
        return EXP_ERR_NONE;
    // One axis with regions is enough for yes here, while EXP_SWBINNING below reports its value
    // only when both axes use them.
    case EXP_USEROI:
        *value = (c->GetUseRoiX(c) || c->GetUseRoiY(c)) ? 1 : 0;
        return EXP_ERR_NONE;
    case EXP_DATATYPE:
        *value = m_dataType;
        return EXP_ERR_NONE;
    case EXP_RUNNING:
        *value = (c->*IsRunActive)(c);
        return EXP_ERR_NONE;
    case EXP_TIME_UNITS:
        *value = c->GetExposureUnits(c);
        return EXP_ERR_NONE;
    // The controller reports its own orientation, so the sizes change places for a rotated frame:
    // data of 1024 by 256 reads as an x size of 256.
    case EXP_XDIM:
        *value = rotated ? c->GetDataYDim(c) : c->GetDataXDim(c);
        return EXP_ERR_NONE;
    case EXP_YDIM:
        *value = rotated ? c->GetDataXDim(c) : c->GetDataYDim(c);
        return EXP_ERR_NONE;
    case EXP_XDIMDET:
        *value = rotated ? c->GetDetectorYDim(c) : c->GetDetectorXDim(c);
        return EXP_ERR_NONE;
    case EXP_YDIMDET:
        *value = rotated ? c->GetDetectorXDim(c) : c->GetDetectorYDim(c);
        return EXP_ERR_NONE;
    case EXP_THRESHOLD_DEMAND_UPDATE:
        // Read and clear: each demand is consumed by one reader.
        *value = m_thresholdDemand;
        m_thresholdDemand = 0;
        return EXP_ERR_NONE;
    case EXP_ROICOUNT:
    case EXP_NUMPATTERNS:
        *value = m_roiCount;
        return EXP_ERR_NONE;
    case EXP_ACCUMS:
        *value = c->GetAccumulations(c);
        return EXP_ERR_NONE;
    case EXP_CACCUMS:
        *value = (c->*GetCompletedAccumulations)(c);
        return EXP_ERR_NONE;
    case EXP_CSEQUENTS:
        *value = (c->*GetCompletedSequentials)(c);
        return EXP_ERR_NONE;
    case EXP_PHOTON_MAXTIMEUNIT:
        *value = m_photonTimeUnit;
        return EXP_ERR_NONE;
    // The stored setting is not lost while an axis is without regions; it reads as 0 until both
    // use them again.
    case EXP_SWBINNING:
        *value = (c->GetUseRoiX(c) && c->GetUseRoiY(c)) ? m_swBinning : 0;
        return EXP_ERR_NONE;
    case EXP_XBINNED:
        *value = BinnedSize(c, false);
        return EXP_ERR_NONE;
    case EXP_YBINNED:
        *value = BinnedSize(c, true);
        return EXP_ERR_NONE;
    default:
        return EXP_ERR_BADPARAM;
    }
}

// The output is written even on failure, then with 0. A negative value wraps: -1 is returned as
// 4294967295.
int32_t CExpSettings::GetULongParam(int32_t id, uint32_t* value)
{
    int32_t v = 0;
    const int32_t result = GetParam(id, &v);
    *value = uint32_t(v);
    return result;
}

// On failure the output is false, so the result code has to be checked to tell that from a
// parameter that is off.
int32_t CExpSettings::GetBoolParam(int32_t id, bool* value)
{
    int32_t v = 0;
    const int32_t result = GetParam(id, &v);
    *value = v != 0;
    return result;
}

// Only the low byte is passed on: an automation TRUE of -1 arrives in SetParam as 255, still
// non-zero, but 256 arrives as 0.
int32_t CExpSettings::SetBoolParam(int32_t id, int32_t value)
{
    return SetParam(id, value & 0xFF);
}

namespace {
// One handler for the whole program, shared by all CExpSettings objects. Being local to the
// function, it is built at first use and does not depend on the order in which globals are
// constructed.
std::function<void()>& CorrectionChangedHandler()
{
    static std::function<void()> handler;
    return handler;
}

// The same four switches are compared in RestoreStoredValues; a switch added to one place must be
// added to the other, or one of the two paths changes it unannounced.
bool IsCorrectionSwitch(int32_t id)
{
    return id == EXP_BBACKSUBTRACT || id == EXP_BDOFLATFIELD || id == EXP_DOBLEMISH || id == EXP_DOCOSMIC;
}
} // namespace

// Replaces the earlier handler, so there is one listener at a time. An empty function turns the
// notice off, since both callers test for it first.
void CExpSettings::SetCorrectionChangedHandler(std::function<void()> handler)
{
    CorrectionChangedHandler() = std::move(handler);
}

void CExpSettings::RestoreStoredValues(const ExpStoredValues& values)
{
    // Compared before the assignment below, after which the old values are gone.
    const bool correctionsChanged = m_backSubtract != values.m_backSubtract ||
                                    m_doFlatField != values.m_doFlatField ||
                                    m_doBlemish != values.m_doBlemish || m_doCosmic != values.m_doCosmic;
    // Assigns only the ExpStoredValues base; members declared outside it, and the controller, are
    // left as they are.
    static_cast<ExpStoredValues&>(*this) = values;
    // The handler runs once, after all values are in place, however many of the four switches
    // changed.
    if (correctionsChanged && CorrectionChangedHandler()) CorrectionChangedHandler()();
}

int32_t CExpSettings::SetParam(int32_t id, int32_t value)
{
    // Stored before the controller test: the second line's DMA size is set before any camera exists.
    if (id == EXP_DMASIZE_ZENLUX) m_dmaSizeZenlux = value;
    // Without a controller everything is refused, also values that are merely stored here. The DMA
    // size above has been kept by then, though the answer is still EXP_ERR_NOCONTROLLER.
    ControllerFunctionTable* c = GetCurrentController();
    if (!c) return EXP_ERR_NOCONTROLLER;
    // Separates "refused by this object" from "not known to this object": only an id that
    // SetOwnParam marks as not served may go on to the controller.
    bool served = true;
    const int32_t result = SetOwnParam(c, id, value, served);
    // Follows every accepted set of a correction switch, even one that stores the value it already
    // had. A refused value does not get this far.
    if (served && result == EXP_ERR_NONE && IsCorrectionSwitch(id) && CorrectionChangedHandler())
        CorrectionChangedHandler()();
    if (served) return result;
    if (id > kFirstExperimentId) return EXP_ERR_BADPARAM;
    // Only 1 means taken: the controller's parameter family answers 2 for a value
    // outside its range and 3 for a read-only parameter.
    return c->SetParam(c, id, value) == 1 ? EXP_ERR_NONE : EXP_ERR_BADPARAM;
}

int32_t CExpSettings::SetOwnParam(ControllerFunctionTable* c, int32_t id, int32_t value, bool& served)
{
    // SetParam has already stored it, so only the success answer is left to give.
    if (id == EXP_DMASIZE_ZENLUX) return EXP_ERR_NONE;
    // The filter size sizes the run's kernel: a side the kernel file has no kernel for is refused here.
    if (id == EXP_CUSTOMFILTER_SIZE && !IsCustomFilterSide(value)) return EXP_ERR_BADVALUE;
    // Checked before the lookups, because LongOf and FlagOf store without a test of their own. The
    // filter size has been tested above against the sides a kernel exists for.
    if (!InExpValueRange(id, value)) return EXP_ERR_BADVALUE;
    // A turned sensor's page offers no Rotate or Flip: the experiment's stay for the others.
    if ((id == EXP_ROTATE || id == EXP_FLIP) && !hw::OffersRotateAndFlip(c)) return EXP_ERR_NONE;
    if (int32_t* field = LongOf(id)) {
        *field = value;
        if (id == EXP_DOCOSMIC) {
            // Each value raises its own flag and leaves the other one alone; setting 0 changes
            // neither.
            if (value == 1) m_temporalCosmic = 1;
            if (value == 2) m_spatialCosmic = 1;
        }
        return EXP_ERR_NONE;
    }
    if (uint8_t* flag = FlagOf(id)) {
        *flag = value != 0;
        return EXP_ERR_NONE;
    }
    switch (id) {
    case ostrel::EXP_SEQUENTS:
        return (c->*SetFrameCount)(c, value) ? EXP_ERR_NONE : EXP_ERR_BADVALUE;
    case ostrel::EXP_ABSORBANCE_FLAG:
    case ostrel::EXP_ABSORBANCE_METHOD:
    case EXP_DOABSORB:
        // A method outside 0..2 is turned into 1 rather than refused: 5 is stored as method 1 with
        // absorbance enabled, and only 0 switches it off.
        m_absorbMethod = (value >= 0 && value <= 2) ? value : 1;
        m_absorbEnabled = m_absorbMethod != 0;
        return EXP_ERR_NONE;
    case EXP_USEROI:
        // Both switches are set before the download, because DownloadRois reads them first and
        // restores them after the reset. A region it leaves out does not change the answer here.
        c->SetUseRoiX(c, value != 0);
        c->SetUseRoiY(c, value != 0);
        DownloadRois(c);
        return EXP_ERR_NONE;
    case EXP_DATATYPE:
        // Only pixel types are taken; anything else is ignored without an error.
        if (value >= 1 && value <= 7) m_dataType = value;
        return EXP_ERR_NONE;
    case EXP_TIME_UNITS:
        return c->SetExposureUnits(c, value) ? EXP_ERR_NONE : EXP_ERR_BADVALUE;
    case EXP_THRESHOLD_DEMAND_UPDATE:
        // The value passed does not matter: any set raises the demand, and the next read through
        // GetOwnParam lowers it.
        m_thresholdDemand = 1;
        return EXP_ERR_NONE;
    case EXP_ACCUMS:
        return c->SetAccumulations(c, value) ? EXP_ERR_NONE : EXP_ERR_BADVALUE;
    case EXP_PHOTON_MAXTIMEUNIT:
        m_photonTimeUnit = int16_t(value);
        return EXP_ERR_NONE;
    case EXP_SWBINNING:
        // Only stored. The controller's binning follows at the next SetBinned, which looks at this
        // value to choose between the group and 1.
        m_swBinning = value;
        return EXP_ERR_NONE;
    case EXP_XBINNED:
        SetBinned(c, false, value);
        return EXP_ERR_NONE;
    case EXP_YBINNED:
        SetBinned(c, true, value);
        return EXP_ERR_NONE;
    case EXP_INITIALIZE: {
        (c->*SetStateMask)(c, 32767);
        c->StopAcquisition(c);
        // The answer is kept and returned at the end, so FinishSetup and the second state mask
        // follow even when the setup fails. The value passed by the caller is not used.
        const int32_t setup = c->SetupExperiment(c);
        (c->*FinishSetup)(c);
        (c->*SetStateMask)(c, 428);
        return setup ? EXP_ERR_NONE : EXP_ERR_BADVALUE;
    }
    // Read-only and unserved experiment ids.
    case EXP_RUNNING:
    case EXP_XDIM:
    case EXP_YDIM:
    case EXP_XDIMDET:
    case EXP_YDIMDET:
    case EXP_ROICOUNT:
    case EXP_CACCUMS:
    case EXP_CSEQUENTS:
    case EXP_NUMPATTERNS:
        // served stays true, so SetParam returns this error and does not offer the id to the
        // controller.
        return EXP_ERR_BADPARAM;
    default:
        // The error beside it is only a placeholder: SetParam drops it and asks the controller, or
        // refuses an experiment id itself.
        served = false;
        return EXP_ERR_BADPARAM;
    }
}

// Remembers the group in any case, but sends it only when the controller is to bin. A value of 4
// goes out as 4 with software binning off and regions in use on that axis; otherwise the
// controller gets 1 while the stored value stays 4.
void CExpSettings::SetBinned(ControllerFunctionTable* c, bool yAxis, int32_t value)
{
    (yAxis ? m_yBinValue : m_xBinValue) = value;
    const bool useRoi = yAxis ? c->GetUseRoiY(c) != 0 : c->GetUseRoiX(c) != 0;
    const int32_t binning = (m_swBinning == 0 && useRoi) ? value : 1;
    if (yAxis)
        c->SetYBinning(c, binning);
    else
        c->SetXBinning(c, binning);
}

// ---- binned sizes -----------------------------------------------------------------------------

namespace {

// One region seen along one axis. The ends are inclusive, and start may be the larger of the two,
// which is why RegionExtent takes the minimum and maximum.
struct Span
{
    int32_t start, end, group;
};

// Sum of the region widths along one axis, overlaps counted once, each divided by its group.
int32_t RegionExtent(bool flag, int32_t fullSize, std::vector<Span> list, int32_t swBinning)
{
    // An axis that uses no regions is read in full, whatever entries the list holds.
    if (!flag) return fullSize;
    // Sorted by the lower end so that one pass can cut off what the region before has already
    // covered. The list is a copy, so the caller's order is kept.
    std::sort(list.begin(), list.end(), [](const Span& a, const Span& b) {
        return std::min(a.start, a.end) < std::min(b.start, b.end);
    });
    int32_t extent = 0;
    // Lies below pixel 0, so the first region is not shortened whether positions count from 0 or
    // 1.
    int32_t previousEnd = -1;
    for (const Span& r : list) {
        int32_t start = std::min(r.start, r.end);
        const int32_t end = std::max(r.start, r.end);
        // A group of 0 would divide by zero; it counts as no binning.
        const int32_t group = (swBinning != 0 || r.group <= 0) ? 1 : r.group;
        if (end > previousEnd) {
            // With software binning off, 1..10 in groups of 1 gives 10; 6..20 in groups of 2 then
            // starts at 11 and adds 10 / 2 = 5, making 15. Pixels that do not fill a group are
            // dropped by the division.
            start = std::max(start, previousEnd + 1);
            extent += (end - start + 1) / group;
        }
        previousEnd = end;
    }
    return extent;
}

// The controller's regions along one axis, from its region entries (index from 1).
std::vector<Span> ControllerSpans(ControllerFunctionTable* c, bool yAxis)
{
    std::vector<Span> spans;
    // The controller is not asked for a count: the first index it refuses ends the list.
    for (int32_t n = 1;; ++n) {
        int32_t rect[4] = {0, 0, 0, 0};
        int32_t xGroup = 1, yGroup = 1;
        // The starting groups of 1 hold for an entry whose groups the call leaves unset.
        if (!(c->*ostrel::alias::GetRoiEntry)(c, rect, &xGroup, &yGroup, n)) break;
        // rect: Y start, X start, Y end, X end.
        spans.push_back(yAxis ? Span{rect[0], rect[2], yGroup} : Span{rect[1], rect[3], xGroup});
    }
    return spans;
}

} // namespace

// Gives the size of one data axis after binning. Without software binning it is the controller's
// own data size. With it, the size comes from the controller's regions, from the stored regions,
// or from the full size divided by the bin value, depending on the region switches and the list.
int32_t CExpSettings::BinnedSize(ControllerFunctionTable* c, bool yAxis) const
{
    if (!c) return 0;
    const bool rotated = Rotated(c);
    // The axis of the controller (detector orientation) that feeds this data axis.
    const bool controllerY = yAxis != rotated;
    const int32_t useRoiOther = yAxis ? c->GetUseRoiX(c) : c->GetUseRoiY(c);
    int32_t size;
    // The size here is in unbinned pixels, since RegionExtent counts every group as 1 when
    // software binning is on.
    if (m_swBinning != 0 && useRoiOther == 0) {
        const int32_t flag = controllerY ? c->GetUseRoiY(c) : c->GetUseRoiX(c);
        const int32_t full = controllerY ? c->GetDataYDim(c) : c->GetDataXDim(c);
        size = RegionExtent(flag != 0, full, ControllerSpans(c, controllerY), m_swBinning);
    } else {
        size = controllerY ? c->GetDataYDim(c) : c->GetDataXDim(c);
    }
    if (m_swBinning != 0 && useRoiOther != 0 && GetRoiCount() > 0) {
        // The binning writes each region's whole bins, one region under the other, as
        // wide as the first: each region's own bins count, and rows they leave over do not.
        ExpRoi roi{};
        int16_t gx = 1, gy = 1;
        if (!yAxis)
            return GetRoi(roi, &gx, &gy, 1) ? (roi.xEnd - roi.xStart + 1) / std::max<int32_t>(gx, 1) : 0;
        int32_t rows = 0;
        // Starts at 1 because GetRoi gives the first region for 0 as well, and ends when GetRoi
        // refuses a number beyond the count. Two regions of 10 rows in groups of 4 give 2 + 2 = 4
        // rows, not 20 / 4 = 5.
        for (int16_t n = 1; GetRoi(roi, &gx, &gy, n); ++n)
            rows += (roi.yEnd - roi.yStart + 1) / std::max<int32_t>(gy, 1);
        return rows;
    }
    // Reached when software binning is on but no region is stored: the whole size is divided by
    // the last bin value set for the axis.
    if (m_swBinning != 0 && useRoiOther != 0) {
        int32_t bin = (yAxis != rotated) ? m_yBinValue : m_xBinValue;
        // The bin values are stored unchecked by SetBinned, so a 0 is possible and would divide by
        // zero.
        if (bin <= 0) bin = 1;
        size /= bin;
    }
    return size;
}

// ---- double family ----------------------------------------------------------------------------

namespace {
// Cell and gap sizes: the controller id for each experiment id, unrotated and rotated.
int32_t CellControllerId(int32_t id, bool rotated)
{
    // Cell sizes are a property of the detector axes, so a rotated frame asks for the other axis:
    // its x cell size is read under 63 instead of 62. The 0 for other ids serves as "no" in the
    // callers' if statements.
    switch (id) {
    case EXP_CELL_X_SIZE:
        return rotated ? 63 : 62;
    case EXP_CELL_Y_SIZE:
        return rotated ? 62 : 63;
    case EXP_X_GAP_SIZE:
        return rotated ? 65 : 64;
    case EXP_Y_GAP_SIZE:
        return rotated ? 64 : 65;
    default:
        return 0;
    }
}
} // namespace

// Takes the controller's answer first for ids below the boundary, then the exposure, the fields
// kept here and the cell sizes.
int32_t CExpSettings::GetDoubleParam(int32_t id, double* value)
{
    ControllerFunctionTable* c = GetCurrentController();
    if (!c) return EXP_ERR_NOCONTROLLER;
    if (id < kFirstExperimentId) {
        double v = 0;
        if (c->GetDoubleParam(c, id, &v) == 1) {
            *value = v;
            return EXP_ERR_NONE;
        }
    }
    // Both exposure ids read the actual time here, while SetDoubleParam writes both as the
    // requested one. A value read back may therefore differ from the one set.
    if (id == EXP_ETACTUAL || id == ostrel::EXP_EXPOSURE)
        return c->GetDoubleParam(c, EXP_ETACTUAL, value) ? EXP_ERR_NONE : EXP_ERR_BADVALUE;
    if (double* field = DoubleOf(id)) {
        *value = *field;
        return EXP_ERR_NONE;
    }
    if (const int32_t cid = CellControllerId(id, Rotated(c)))
        return c->GetDoubleParam(c, cid, value) ? EXP_ERR_NONE : EXP_ERR_BADVALUE;
    return EXP_ERR_BADPARAM;
}

// Stricter than the overload it calls, which takes 0 as the first region. The range is tested
// before the number is narrowed, as 65537 would become 1 in 16 bits. The six values are in the
// order StoreRoi takes, and region is untouched on false.
bool CExpSettings::GetRoi(int32_t number, int32_t region[6])
{
    ExpRoi roi;
    if (number < 1 || number > GetRoiCount() || !GetRoi(roi, nullptr, nullptr, static_cast<int16_t>(number)))
        return false;
    const int32_t values[6] = {roi.xStart, roi.xEnd, roi.xGroup, roi.yStart, roi.yEnd, roi.yGroup};
    std::ranges::copy(values, region);
    return true;
}

int32_t CExpSettings::SetDoubleParam(int32_t id, double value)
{
    ControllerFunctionTable* c = GetCurrentController();
    if (!c) return EXP_ERR_NOCONTROLLER;
    // Comes first so that neither a field here nor the controller receives a value outside the
    // id's range.
    if (!InExpValueRange(id, value)) return EXP_ERR_BADVALUE;
    if (double* field = DoubleOf(id)) {
        *field = value;
        return EXP_ERR_NONE;
    }
    // Uses the same mapping as the read, so a size set for a rotated frame is read back under the
    // same experiment id.
    if (const int32_t cid = CellControllerId(id, Rotated(c)))
        return c->SetDoubleParam(c, cid, value) ? EXP_ERR_NONE : EXP_ERR_BADVALUE;
    if (id == EXP_ETACTUAL || id == ostrel::EXP_EXPOSURE) {
        // The limits depend on the controller and the unit; the test is made in seconds because
        // the value is sent on unconverted.
        if (!IsExposureInUnitRange(c, kExposureSeconds, value)) return EXP_ERR_BADVALUE;
        // Only 1 means taken: 2 is the controller's "outside my range".
        return c->SetDoubleParam(c, ostrel::EXP_EXPOSURE, value) == 1 ? EXP_ERR_NONE : EXP_ERR_BADVALUE;
    }
    if (id > kFirstExperimentId) return EXP_ERR_BADPARAM;
    return c->SetDoubleParam(c, id, value) == 1 ? EXP_ERR_NONE : EXP_ERR_BADVALUE;
}

// ---- text family ------------------------------------------------------------------------------

int32_t CExpSettings::GetStringParam(int32_t id, QString& text)
{
    // The texts are all kept in this object, yet a controller is required here as in the numeric
    // families, so callers see one rule.
    if (!GetCurrentController()) return EXP_ERR_NOCONTROLLER;
    // Reported as success with text left unchanged, so a caller must not take the content for an
    // answer.
    if (id == EXP_ACCESSNAME) return EXP_ERR_NONE;
    QString* field = TextOf(id);
    if (!field) return EXP_ERR_BADPARAM;
    text = *field;
    return EXP_ERR_NONE;
}

// Copies the text as UTF-8 for callers with a plain character buffer. On an error, or with a null
// or zero-sized buffer, nothing is written.
int32_t CExpSettings::GetStringParamToBuffer(int32_t id, char* buffer, std::size_t size)
{
    QString text;
    const int32_t result = GetStringParam(id, text);
    // The access name leaves the caller's buffer as it is, so it is never read here.
    if (result == EXP_ERR_NONE && id != EXP_ACCESSNAME && buffer && size) {
        const QByteArray bytes = text.toUtf8();
        // One byte is held back for the end mark. With a buffer of 8, "blemish.ble" is cut to
        // "blemish", and the result is still EXP_ERR_NONE, so a cut is not reported.
        const std::size_t n = std::min<std::size_t>(size - 1, std::size_t(bytes.size()));
        std::memcpy(buffer, bytes.constData(), n);
        buffer[n] = '\0';
    }
    return result;
}

int32_t CExpSettings::SetStringParam(int32_t id, const QString& text)
{
    if (!GetCurrentController()) return EXP_ERR_NOCONTROLLER;
    // Accepted and ignored, which matches the read: setting the access name is no error but stores
    // nothing.
    if (id == EXP_ACCESSNAME) return EXP_ERR_NONE;
    // The cosmic file name is read-only through this path.
    if (id == EXP_COSMICFILENAME) return EXP_ERR_BADPARAM;
    // The text is stored as given; no check is made that a file of that name exists.
    QString* field = TextOf(id);
    if (!field) return EXP_ERR_BADPARAM;
    *field = text;
    return EXP_ERR_NONE;
}

int32_t CExpSettings::SetStringParamFromText(int32_t id, const char* text)
{
    // A null pointer is taken as an empty text and so clears the parameter.
    return SetStringParam(id, QString::fromUtf8(text ? text : ""));
}
