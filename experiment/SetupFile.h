// The experiment setup file (".EXS"): a fixed little-endian record of the
// controller's and the experiment's acquisition values, then one record per
// ROI. CExpSettings::SaveSetupFile / LoadSetupFile walk the one field table in
// SetupFile.cpp. User-interface thread.
#pragma once

#include "documents/CameraParam.h"
#include "experiment/ExpSettings.h"

#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace setupfile {

constexpr std::size_t kRecordSize = 2288;
constexpr std::size_t kRoiRecordSize = 24;
// The version written, the newest any field has; fields newer than a file's version
// are not read from it.
constexpr int16_t kVersion = [] {
    int16_t newest = 2;
    for (const CameraParam& p : camera::kParams)
        newest = std::max<int16_t>(newest, p.exs.since);
    return newest;
}();
constexpr std::size_t kRoiCountOffset = 1468;
constexpr std::size_t kVersionOffset = 1476;
constexpr char kExtension[] = ".EXS";

// Where the record keeps the values that are not camera settings (the camera
// settings' places are their descriptors'); names of 260 and 264 bytes.
namespace at {
constexpr std::size_t kExposureUnits = 0;
constexpr std::size_t kExposureTime = 8;
constexpr std::size_t kFrames = 16;
constexpr std::size_t kRoiInUse = 20;
constexpr std::size_t kAccumulations = 24;
constexpr std::size_t kHardwareAccumulation = 28;
constexpr std::size_t kRoiMode = 32;
constexpr std::size_t kBackSubtract = 36;
constexpr std::size_t kDarkName = 40;
constexpr std::size_t kFlatField = 304;
constexpr std::size_t kFlatName = 308;
constexpr std::size_t kBlemish = 572;
constexpr std::size_t kBlemishName = 576;
constexpr std::size_t kCosmic = 840;
constexpr std::size_t kCosmicSensitivity = 848;
constexpr std::size_t kAdcRate = 860;
constexpr std::size_t kGain = 864;
constexpr std::size_t kBitAdjust = 868;
constexpr std::size_t kResolution = 872;
constexpr std::size_t kCollectionMode = 900;
constexpr std::size_t kDataFileName = 916;
constexpr std::size_t kFileAccess = 1180;
constexpr std::size_t kOverwriteConfirm = 1184;
constexpr std::size_t kIncrementEnable = 1188;
constexpr std::size_t kIncrementCount = 1456;
constexpr std::size_t kAutoDataType = 1460;
constexpr std::size_t kDataType = 1464;
constexpr std::size_t kSoftwareBinning = 1472;
constexpr std::size_t kAutoSave = 1480;
constexpr std::size_t kNewWindow = 1484;
constexpr uint16_t kNameSize = 260;
constexpr uint16_t kDataFileNameSize = 264;
} // namespace at

// A setup file as read and checked: the main record and the ROI records it counts.
struct Contents
{
    std::vector<uint8_t> record; // kRecordSize bytes
    std::vector<ExpRoi> rois;

    int16_t Version() const { return Short(kVersionOffset); }
    int32_t Long(std::size_t offset) const;
    int16_t Short(std::size_t offset) const;
    uint8_t Byte(std::size_t offset) const { return record[offset]; }
    double Double(std::size_t offset) const;
    // A zero-padded text field (UTF-8, or 8-bit text of older writers).
    QString Text(std::size_t offset, std::size_t size) const;
    // A camera setting's stored value, widened as loading widens it.
    int32_t Integer(const CameraParam& p) const;
    double Real(const CameraParam& p) const { return Double(p.exs.offset); }
};

// Reads the whole file and checks it: a file that cannot be opened, is shorter
// than its record or its counted ROI records, or counts a negative number of
// ROIs is reported (information box) and answers false, out unchanged.
bool ReadSetupFile(const QString& path, Contents& out);

} // namespace setupfile
