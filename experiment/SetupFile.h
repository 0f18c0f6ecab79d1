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
