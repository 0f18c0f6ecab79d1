// CExpSettings, the application's one experiment-settings object: experiment
// parameters by EXP_CMD id (controller ids forwarded to the current
// controller), the "Experiment Setup" profile values, the experiment's ROI
// list and the choice of the run document. Used on the user-interface thread
// and read by the run thread between changes; not locked.
#pragma once

#include <functional>

#include "documents/RunHeader.h"
#include "experiment/DataDescription.h"
#include "hardware/ExpCmd.h"
#include "hardware/HardwareServices.h"
#include "libs/ostrel/OstrelApi.h"

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

class CPellamDoc;
namespace fw {
class ProfileStore;
}

// One region of interest as the settings keep it (1-based, inclusive).
struct ExpRoi
{
    int32_t xStart = 0;
    int32_t xEnd = 0;
    int32_t xGroup = 0;
    int32_t yStart = 0;
    int32_t yEnd = 0;
    int32_t yGroup = 0;
    bool operator==(const ExpRoi&) const = default;
};

// The sides a custom filter kernel can have; the kernel file holds one of each.
constexpr bool IsCustomFilterSide(int32_t n)
{
    return n == 3 || n == 5 || n == 7 || n == 9 || n == 11;
}

// The data file counter's range, the Data File page's and a script's alike.
constexpr int32_t kFileIncrementMinimum = 0;
constexpr int32_t kFileIncrementMaximum = 32767;
// The cosmic-ray sensitivity's range in percent, the Data Corrections page's and a script's alike.
constexpr double kSensitivityMinimum = 0.0;
constexpr double kSensitivityMaximum = 100.0;

// The settings' values with a range of their own, checked alike wherever one comes in: a
// page, a script's SetParam and a set-up file. A value outside (NaN too) is refused.
struct ExpValueRange
{
    int32_t id;
    const char* name; // as a message names it
    double minimum, maximum;
};
inline constexpr ExpValueRange kExpValueRanges[] = {
    {EXP_DOCOSMIC, "Cosmic Ray Method", 0, 2},
    {EXP_COSMICSENS, "Cosmic Ray Sensitivity", kSensitivityMinimum, kSensitivityMaximum},
    {EXP_FILEACCESS, "File Access", 1, 2},
    {EXP_ROIMODE, "ROI Mode", 0, 1},
    {EXP_FILEINCCOUNT, "File Increment Count", kFileIncrementMinimum, kFileIncrementMaximum},
    {EXP_MINTHRESHOLDVALUE, "Minimum Threshold", -1.0e300, 1.0e300},
    {EXP_MAXTHRESHOLDVALUE, "Maximum Threshold", -1.0e300, 1.0e300},
};
// The range of the id; null when it has none of its own.
constexpr const ExpValueRange* FindExpValueRange(int32_t id)
{
    for (const ExpValueRange& r : kExpValueRanges)
        if (r.id == id) return &r;
    return nullptr;
}
constexpr bool InExpValueRange(int32_t id, double value)
{
    const ExpValueRange* r = FindExpValueRange(id);
    return !r || (value >= r->minimum && value <= r->maximum);
}

// The values CExpSettings keeps by id, apart from the ROI list and the state of a run:
// what the Experiment Setup sheet's pages change outside the controller. A new
// value put here is taken into the sheet's Cancel by itself.
struct ExpStoredValues
{
    // Texts.
    QString m_dataFileName, m_darkName, m_flatName, m_setupName, m_absorbName, m_cosmicName, m_blemishName,
        m_unusedText, m_ytName, m_asciiDelimiter, m_asciiTerminator;

    // One-byte flags.
    uint8_t m_doBlemish = 0, m_overwriteConfirm = 0, m_fileIncEnable = 0, m_newWindow = 0, m_showWindow = 0,
            m_doFlatField = 0;

    // 32-bit values.
    int32_t m_absorbMethod = 0, m_doCosmic = 0, m_dataType = 0, m_fileIncCount = 0, m_saverOpt = 0,
            m_fileAccess = 0, m_autoSave = 0, m_roiMode = 0, m_numRepeats = 0, m_numAccums = 0,
            m_useMinThreshold = 0, m_useMaxThreshold = 0, m_photonEnable = 0, m_customFilterEnable = 0,
            m_customFilterSize = 0, m_lutEnable = 0, m_backSubtract = 0, m_asciiOutputFile = 0, m_ffType = 0,
            m_bgType = 0, m_runAsConfirm = 0, m_runAsRunAccess = 0, m_dataFileType = 0, m_rotate = 0,
            m_flip = 0, m_reverse = 0, m_swBinning = 0, m_autoD = 0, m_exposureUnits = 0, m_acqMode = 0,
            m_dmaSizeZenlux = 0;
    int16_t m_photonTimeUnit = 0;

    // Doubles.
    double m_cosmicSens = 0, m_minThreshold = 0, m_maxThreshold = 0, m_photonMaxTime = 0, m_cosmicGrass = 0,
           m_exposureTime = 0;

    // Derived flags, written only by the sets.
    uint8_t m_absorbEnabled = 0, m_temporalCosmic = 0, m_spatialCosmic = 0;
};

class CExpSettings : public hw::IExperimentSettings, public IHeaderSettings, private ExpStoredValues
{
public:
    // Reads the profile values (from the given store, else the application's
    // profile, else none) and applies the construction defaults on top.
    explicit CExpSettings(fw::ProfileStore* profile = nullptr);
    // Writes the profile values.
    ~CExpSettings() override;
    CExpSettings(const CExpSettings&) = delete;
    CExpSettings& operator=(const CExpSettings&) = delete;

    // ---- long family (EXP_ERR results) ----
    int32_t GetParam(int32_t id, int32_t* value) override;
    int32_t GetULongParam(int32_t id, uint32_t* value);
    int32_t GetBoolParam(int32_t id, bool* value);
    int32_t SetParam(int32_t id, int32_t value) override;
    int32_t SetLongParam(int32_t id, int32_t value) { return SetParam(id, value); }
    // Passes the low byte of value.
    int32_t SetBoolParam(int32_t id, int32_t value);

    // ---- double family ----
    int32_t GetDoubleParam(int32_t id, double* value) override;
    int32_t SetDoubleParam(int32_t id, double value) override;

    // ---- text family ----
    int32_t GetStringParam(int32_t id, QString& text) override;
    // Copies at most size - 1 bytes (UTF-8) and terminates; size 0 copies nothing.
    int32_t GetStringParamToBuffer(int32_t id, char* buffer, std::size_t size);
    int32_t SetStringParam(int32_t id, const QString& text);
    int32_t SetStringParamFromText(int32_t id, const char* text) override;

    static int32_t ToAutomationBool(uint8_t flag) { return flag ? -1 : 0; }

    // Told after a correction switch (background, flat field, blemish, cosmic ray)
    // was set, so the status bar's correction panes follow; any thread may set one.
    static void SetCorrectionChangedHandler(std::function<void()> handler);

    // ---- ROI list ----
    using RoiList = std::vector<ExpRoi>;
    // Empties the given list (the own list when null); the ROI count becomes 0 either way.
    void ClearRois(RoiList* list = nullptr);
    int16_t GetRoiCount(const RoiList** head = nullptr) const;
    // Region n (1-based; 0 or less gives the first) with its groups also as 16-bit values.
    bool GetRoi(ExpRoi& roi, int16_t* xGroup, int16_t* yGroup, int16_t n) const;
    // Region n (1..count) as first column, last column, X binning, first row, last row, Y binning.
    bool GetRoi(int32_t number, int32_t region[6]) override;
    // Overwrites region n, or appends; answers the download's result. Refused
    // (false, nothing changed) when n names no region and append is off.
    bool StoreRoi(const ExpRoi& roi, int16_t n, bool append, bool copyFirst);
    bool StoreRoi(const int32_t region[6], int16_t n, bool append, bool copyFirst) override;
    // False when the record lies inside a stored region with other groups.
    bool FindRoi(const ExpRoi& roi) const;
    ExpRoi ControllerRegion(ControllerFunctionTable* controller, const ExpRoi& region) const;
    bool AcceptedForDownload(ControllerFunctionTable* controller, const RoiList& regions) const;
    // Sends the list (the own list when null) to the controller; false when a
    // region was left out. True without a controller.
    bool DownloadRois(ControllerFunctionTable* controller, const RoiList* list = nullptr);
    // A run holds the controller's geometry from its start (after its questions) to its end:
    // a list set meanwhile is kept and downloaded when the hold ends.
    void HoldRoiDownloads(ControllerFunctionTable* controller, bool hold);
    bool RoiDownloadsHeld() const { return m_roiHold; }
    void DownloadRunRois(ControllerFunctionTable* controller) override { DownloadRois(controller); }
    // Removes region n (1-based) without downloading; false when n names no region.
    bool RemoveRoi(int16_t n);
    // The groups last sent for a region (the binned-size values).
    int32_t LastXBinValue() const { return m_xBinValue; }
    int32_t LastYBinValue() const { return m_yBinValue; }
    bool BackupRois();
    bool RestoreRois();
    bool ClearRoiBackup();
    const RoiList& Rois() const { return m_rois; }
    const RoiList& RoiBackup() const { return m_backup; }

    // ---- setup files (".EXS") ----
    // Writes the controller's and the settings' acquisition values and the ROI
    // list; false (reported) when there is no controller or the file cannot be
    // written, and then the old file is left as it was.
    bool SaveSetupFile(ControllerFunctionTable* controller, const QString& path);
    // Applies a setup file to the controller and the settings and replaces the
    // ROI list (not sent to the controller). False (reported) without a
    // controller, or when the file cannot be opened, is not a setup file or is
    // cut short; then nothing is changed.
    bool LoadSetupFile(ControllerFunctionTable* controller, const QString& path);

    // ---- a copy of the stored values ----
    ExpStoredValues StoredValues() const { return *this; }
    // Puts a copy back without touching the controller; the correction panes
    // follow when a correction switch changes.
    void RestoreStoredValues(const ExpStoredValues& values);

    // ---- profile ----
    void LoadFromRegistry();
    void SaveToRegistry();

    // ---- run document ----
    // The document that receives the next run; null when the user or a
    // document operation refused.
    CPellamDoc* GetRunDocument(CPellamDoc* previous, CPellamDoc* appendTo);
    // Storage switched on during a focus run: the question a stored run asks at its
    // start when its file exists. False when the user keeps the file.
    bool ConfirmStorageStart(const CPellamDoc* document) const;
    // 1 saved, -1 the save failed (the user was told why), 0 only flushed or null.
    int32_t AutoSaveDocument(CPellamDoc* document, bool force);
    // The full path the last GetRunDocument chose (empty for an append target).
    const QString& RunPath() const { return m_runPath; }
    // True when the last GetRunDocument opened a new document for the run.
    bool RunDocumentIsNew() const { return m_runDocumentNew; }

    // The binned frame size along x (y when yAxis), as EXP_XBINNED / EXP_YBINNED read.
    int32_t BinnedSize(ControllerFunctionTable* controller, bool yAxis) const;

private:
    // The orientation as it applies to the controller's frames: a turned sensor is never
    // rotated or flipped, whatever the experiment holds for the others.
    bool Rotated(ControllerFunctionTable* c) const;
    bool Flipped(ControllerFunctionTable* c) const;
    friend struct ExpProfileTable;
    friend struct SetupFileTable;
    int32_t GetOwnParam(ControllerFunctionTable* c, int32_t id, int32_t* value);
    int32_t SetOwnParam(ControllerFunctionTable* c, int32_t id, int32_t value, bool& served);
    QString* TextOf(int32_t id);
    int32_t* LongOf(int32_t id);
    uint8_t* FlagOf(int32_t id);
    double* DoubleOf(int32_t id);
    void SetBinned(ControllerFunctionTable* c, bool yAxis, int32_t value);
    void ApplyConstructionDefaults();
    // True unless the run's file exists and the user does not want it replaced.
    bool ConfirmRunOverwrite(const CPellamDoc* target) const;
    // The data file counter's number for this run's name; the counter advances and is stored.
    int32_t TakeFileIncrement();

    fw::ProfileStore* m_profile = nullptr;

    // The state of a run, which no sheet puts back.
    int32_t m_threadState = 0, m_runningExperiment = 0, m_thresholdDemand = 0, m_autoStore = 0,
            m_experimentTime = 0;

    // Binning values last stored for EXP_XBINNED / EXP_YBINNED.
    int32_t m_xBinValue = 1, m_yBinValue = 1;

    RoiList m_rois;
    int16_t m_roiCount = 0;
    bool m_roiHold = false, m_roiPending = false;
    RoiList m_backup;
    int32_t m_backupCount = 0;

    QString m_runPath;
    bool m_runDocumentNew = false;
};
