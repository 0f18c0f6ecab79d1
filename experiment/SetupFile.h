// The experiment setup file (".EXS"): a fixed little-endian record of the
// controller's and the experiment's acquisition values, then one record per
// ROI. CExpSettings::SaveSetupFile / LoadSetupFile walk the one field table in
// SetupFile.cpp. User-interface thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace setupfile {

constexpr std::size_t kRecordSize = 2288;
constexpr std::size_t kRoiRecordSize = 24;
// The version written; fields newer than a file's version are not read from it.
constexpr int16_t kVersion = 2;
constexpr std::size_t kRoiCountOffset = 1468;
constexpr std::size_t kVersionOffset = 1476;
constexpr char kExtension[] = ".EXS";

} // namespace setupfile
