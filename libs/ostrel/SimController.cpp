// Simulated controller: state under one recursive lock, frames rendered on the
// controller's own thread outside the lock into a buffer no reader holds.
#include "libs/ostrel/SimController.h"

#include <cstring>

#include "libs/nvram/Nvram.h"
#include "libs/qvxcmtxt/QvxcmTxt.h"
#include "libs/ostrel/KernelLink.h"

#include <algorithm>
#include <cmath>

namespace ostrel {

namespace {

constexpr double kAmbient = 25.0;
constexpr double kCoolingSeconds = 5.0; // time constant of the cooling curve
constexpr double kLockBand = 0.5;        // degrees from the set-point counted as locked
constexpr double kDarkPerSecond = 20.0;  // dark counts a second of the avalanche head at gain 0
constexpr int32_t kShutterClosed = 2;    // EXP_SHUTTER_CONTROL: disabled closed
constexpr int32_t kNvramCovered = 512;  // bytes under the NVRAM checksum
constexpr size_t kLogCapacity = 65536;
constexpr int32_t kInternalTriggerMode = 27; // EXP_TIMING_MODE "Internal Trigger"

// Ids whose writes are run bookkeeping, not a change of the set-up.
bool IsRunProtocolId(int32_t id) {
  return id == EXP_DATA_ACQ_STATE || id == EXP_TIMEOUT || id == EXP_TIMEOUT_DEFAULT || id == EXP_RUNNING_APP ||
         id == OSTREL_PARAM_NVRAM_LOAD || id == OSTREL_PARAM_HEAD_REREAD || id == EXP_SETUP_STATUS;
}

double UnitSeconds(int32_t units) {
  switch (units) {
  case 1: return 1e-6;
  case 2: return 1e-3;
  case 4: return 60.0;
  case 5: return 3600.0;
  default: return 1.0;
  }
}

} // namespace

SimController::SimController(int32_t type, int32_t chip, uint32_t seed, int32_t number)
    : type_(type), number_(number), seed_(seed) {
  int32_t n = 0;
  const ParamDef* table = ParamTable(&n);
  for (int32_t i = 0; i < n; ++i)
    if (FindParamFor(table[i].id, type_) == &table[i])
      values_[table[i].id] = table[i].defaultValue;
  // Parameters an interface brings to every type start at their defaults too.
  for (int32_t id : {EXP_IO_ADDRESS1, EXP_INTERRUPT, EXP_COM_PORT})
    if (!values_.count(id))
      values_[id] = FindParam(id)->defaultValue;
  const int32_t chipId = FindChip(chip) ? chip : DefaultChipFor(type_);
  values_[EXP_CCD_CHIP_NAME] = chipId;
  const ChipDef* c = FindChip(chipId);
  values_[EXP_ACTIVE_LINES] = c->columns;
  values_[EXP_ACTIVE_STRIPS] = c->rows;
  values_[EXP_PRE_STRIPS] = c->preStrips;
  values_[EXP_POST_STRIPS] = c->postStrips;
  values_[EXP_PRE_LINES] = c->preLines;
  values_[EXP_POST_LINES] = c->postLines;
  values_[EXP_XFER_EXTRA] = c->transferExtra;
  values_[EXP_SPCL_FAST_X_DIM] = c->columns;
  if (type_ == 15 || type_ == 20) {
    values_[EXP_HD_TYPE] = 1; // intensified heads; they come up in safe mode (EXP_SHT_GATE_MODE 0)
    values_[OSTREL_PARAM_GATED_GENERATION] = type_ == 20 ? 2 : 1;
  }
  slotValues_[OSTREL_SLOT_SetExposureTime] = 100.0; // 100 ms in the default unit
  slotValues_[OSTREL_SLOT_SetAccumulations] = 1;
  char text[64];
  name_ = QVXCMTXT_GetEnumString(EXP_CONTROLLERS_SUPPORTED, type_, text, sizeof text) ? text : "Controller";
}

SimController::~SimController() { Close(); }

namespace {
bool IsPci(int32_t iface) { return iface == 11 || iface == 19 || iface == 20; }
// A PCI card's base address: read-only, the card's own (SetIoAddress selects the card).
constexpr ParamDef kPciBase = {EXP_IO_ADDRESS1, Kind::Long, 0, 0xFFFF, 0, 1, OSTREL_RDWR_READ_ONLY, 0};
} // namespace

const ParamDef* SimController::Def(int32_t id) const {
  const auto card = values_.find(EXP_INTERFACE_CARD);
  const int32_t iface = card == values_.end() ? 0 : int32_t(card->second);
  // The interface decides these: a PCI card's base address, the ISA card's and the
  // parallel and serial ports' address and interrupt, the fast ECP port's DMA channel,
  // the serial port's number.
  if (id == EXP_IO_ADDRESS1 && IsPci(iface))
    return &kPciBase;
  if ((id == EXP_IO_ADDRESS2 || id == EXP_IO_ADDRESS3) && IsPci(iface))
    return nullptr;
  if ((id == EXP_IO_ADDRESS1 || id == EXP_INTERRUPT) &&
      (iface == kIsaInterface || iface == kEcpFastInterface || iface == kSerialInterface))
    return FindParam(id);
  if (id == EXP_ECPDMA_CHANNEL)
    return iface == kEcpFastInterface ? FindParam(id) : nullptr;
  if (id == EXP_COM_PORT && iface == kSerialInterface)
    return FindParam(id);
  // The DMA size in Mb lives in the controller only on the USB interface.
  if (id == OSTREL_PARAM_DMA_BUFFER_MB) {
    const auto card = values_.find(EXP_INTERFACE_CARD);
    if (card == values_.end() || int32_t(card->second) != kUsbInterface)
      return nullptr;
  }
  if (id == EXP_SW_DIAG && noSwDiag_)
    return nullptr;
  if ((id == EXP_SPECIAL_FAST_RDOUT || id == EXP_SPCL_FAST_X_DIM || id == EXP_SPCL_FAST_Y_DIM ||
       id == EXP_SPCL_FAST_Y_INDEX) &&
      !FrameTransferChip())
    return nullptr;
  return FindParamFor(id, type_);
}

bool SimController::FrameTransferChip() const {
  const auto chip = values_.find(EXP_CCD_CHIP_NAME);
  const ChipDef* c = chip == values_.end() ? nullptr : FindChip(int32_t(chip->second));
  return c && c->transferExtra > 0;
}

// The virtual chip's heights: the powers of two from 16 below the chip's rows, then the rows.
std::vector<int32_t> SimController::FastHeights() {
  std::vector<int32_t> heights;
  const ChipDef* c = FindChip(Long(EXP_CCD_CHIP_NAME));
  const int32_t rows = c ? c->rows : 0;
  for (int32_t h = 16; h < rows && heights.size() < 15; h *= 2)
    heights.push_back(h);
  if (rows > 0)
    heights.push_back(rows);
  return heights;
}

bool SimController::FastReadout() {
  return Def(EXP_SPECIAL_FAST_RDOUT) && Long(EXP_SPECIAL_FAST_RDOUT) == 1;
}

// The readout time in ms: the virtual chip's pixels in special fast readout, else the frame's.
double SimController::ReadoutMs() {
  int32_t w = 0, h = 0;
  if (FastReadout()) {
    const std::vector<int32_t> heights = FastHeights();
    const int32_t index = std::clamp(Long(EXP_SPCL_FAST_Y_INDEX), 0, int32_t(heights.size()) - 1);
    w = Long(EXP_SPCL_FAST_X_DIM) / std::max(useRoiX_ ? xbin_ : 1, 1);
    h = (heights.empty() ? 0 : heights[size_t(index)]) / std::max(useRoiY_ ? ybin_ : 1, 1);
  } else {
    ComputeGeometry(&w, &h);
  }
  return 1000.0 * double(w) * double(h) / AdcPixelsPerSecond(Long(EXP_ADC_RATE));
}

// ---- parameters --------------------------------------------------------------------------

int32_t SimController::GetLong(int32_t id, int32_t* value) {
  std::lock_guard lock(mu_);
  if (isa_ && id == EXP_DATA_ACQ_STATE)
    IsaWatchCard();
  if (dead_ && id == EXP_CONTROLLER_ALIVE) {
    if (value)
      *value = 0;
    return 1;
  }
  if (dead_)
    return 0;
  if (isa_ && IsaLong(id, value))
    return 1;
  if (id == EXP_EVENT_HANDLE) {
    // The caller owns the handle it gets; opening by name shares the event.
    const uint32_t h = KernelLink::CreateEvent(0, 0, eventName_.c_str());
    if (value)
      *value = int32_t(h);
    return h ? 1 : 2;
  }
  if (id == EXP_TEMP_STATUS && Def(id)) {
    if (value)
      *value = TemperatureLocked() ? 1 : 0;
    return 1;
  }
  if (id == EXP_HD_CHECK) {
    if (value)
      *value = headMismatch_ ? OSTREL_HEAD_MISMATCH : OSTREL_HEAD_OK;
    return 1;
  }
  const ParamDef* p = Def(id);
  if (!p || p->kind == Kind::Double || p->kind == Kind::Text)
    return 0;
  if (DerivedLong(id, value))
    return 1;
  if (value) {
    *value = int32_t(values_[id]);
    if (id == EXP_SPCL_FAST_Y_DIM) {
      const std::vector<int32_t> heights = FastHeights();
      const size_t index = size_t(std::max(Long(EXP_SPCL_FAST_Y_INDEX), 0));
      *value = index < heights.size() ? heights[index] : 0;
    }
  }
  return 1;
}

int32_t SimController::SetLong(int32_t id, int32_t value) {
  std::lock_guard lock(mu_);
  if (dead_)
    return 0;
  const ParamDef* p = Def(id);
  if (!p || p->kind == Kind::Double || p->kind == Kind::Text)
    return 0;
  if (p->readWrite == OSTREL_RDWR_READ_ONLY)
    return 3;
  if (value < p->minimum || value > p->maximum || (p->kind == Kind::Enum && !IsEnumValue(id, value)))
    return 2;
  if (id == EXP_SPCL_FAST_X_DIM && value > DetectorX())
    return 2;
  if (id == EXP_SPCL_FAST_Y_INDEX && value >= int32_t(FastHeights().size()))
    return 2;
  if (id == EXP_AorB_GROUP && value != int32_t(values_[id])) {
    // The video box keeps a set of camera settings per group: the other set comes in.
    for (int32_t kept : {EXP_BOXEXPOSURE, EXP_CCDGAIN, EXP_MCPVOLTAGE, EXP_AGC_FLAG, EXP_ABC_FLAG, EXP_GAMMA_FLAG,
                         EXP_AUTOBLACK_FLAG}) {
      const ParamDef* d = Def(kept);
      const auto other = otherGroup_.find(kept);
      const double incoming = other != otherGroup_.end() ? other->second : (d ? d->defaultValue : 0.0);
      otherGroup_[kept] = values_[kept];
      values_[kept] = incoming;
    }
  }
  values_[id] = value;
  if (id == EXP_CCD_CHIP_NAME)
    if (const ChipDef* chip = FindChip(value))
      values_[EXP_SPCL_FAST_X_DIM] = chip->columns; // a new chip's virtual chip starts whole
  if (id == OSTREL_PARAM_PULSER_RESET && value) {
    values_[OSTREL_PARAM_PULSER_STATUS] = int32_t(values_[OSTREL_PARAM_PULSER_STATUS]) & ~0x50;
    values_[id] = 0;
  } else if (id == OSTREL_PARAM_HV_DAC) {
    // The micro-channel plate is off (0x40) while the DAC sits at 0.
    const int32_t hv = int32_t(values_[OSTREL_PARAM_HV_STATUS]) & ~0x40;
    values_[OSTREL_PARAM_HV_STATUS] = hv | (value == 0 ? 0x40 : 0);
  }
  if (id == OSTREL_PARAM_EXPOSURE_UNITS)
    ExposureChanged();
  else if (!IsRunProtocolId(id))
    MarkChanged();
  return 1;
}

int32_t SimController::GetDouble(int32_t id, double* value) {
  std::lock_guard lock(mu_);
  if (dead_)
    return 0;
  const ParamDef* p = Def(id);
  if (!p || p->kind != Kind::Double)
    return 0;
  double v = values_[id];
  if (id == EXP_ACTUAL_TEMP)
    v = DetectorTemperature();
  else if (id == EXP_EXPOSURE)
    v = slotValues_[OSTREL_SLOT_SetExposureTime] * UnitSeconds(Long(OSTREL_PARAM_EXPOSURE_UNITS));
  else if (id == EXP_READOUT_TIME)
    v = ReadoutMs();
  else if (id == OSTREL_PARAM_ET_ACTUAL) {
    // The exposure the frames are taken with: that of the frame the reader holds;
    // else the last set-up's, while a value set since waits for the next one (in
    // continuous running it is taken at once); before any set-up, the one it will take.
    if (locked_ >= 0 && !isa_)
      v = ringExposure_[size_t(locked_)];
    else
      v = configured_ ? actualExposureSeconds_ : ActualExposureSeconds();
  } else if (id == EXP_SHUTTER_COMP_TIME_MS) {
    // 2 us a row shifted into the storage area: the virtual chip's rows when it is in use.
    int32_t rows = DetectorY();
    if (FastReadout()) {
      const std::vector<int32_t> heights = FastHeights();
      const size_t index = size_t(std::max(Long(EXP_SPCL_FAST_Y_INDEX), 0));
      rows = index < heights.size() ? heights[index] : rows;
    }
    v = 0.002 * rows;
  }
  if (value)
    *value = v;
  return 1;
}

int32_t SimController::SetDouble(int32_t id, double value) {
  std::lock_guard lock(mu_);
  if (dead_)
    return 0;
  const ParamDef* p = Def(id);
  if (!p || p->kind != Kind::Double)
    return 0;
  if (p->readWrite == OSTREL_RDWR_READ_ONLY)
    return 3;
  if (!(value >= p->minimum && value <= p->maximum))
    return 2;
  if (id == EXP_EXPOSURE) {
    values_[OSTREL_PARAM_EXPOSURE_UNITS] = 3;
    slotValues_[OSTREL_SLOT_SetExposureTime] = value;
  } else if (id == EXP_TEMPERATURE) {
    SetTargetTemperature(value);
    return 1;
  } else {
    values_[id] = value;
  }
  if (id == EXP_EXPOSURE)
    ExposureChanged();
  else
    MarkChanged();
  return 1;
}

int32_t SimController::GetText(int32_t id, const char** text) {
  std::lock_guard lock(mu_);
  const ParamDef* p = dead_ ? nullptr : Def(id);
  if (!p || p->kind != Kind::Text)
    return 0;
  if (text)
    *text = name_.c_str();
  return 1;
}

bool SimController::GetInfo(int32_t id, ParamInfo* info) {
  std::lock_guard lock(mu_);
  if (id == EXP_CONTROLLER_ALIVE && dead_) {
    // A dead controller still answers this one question: with 0.
    if (const ParamDef* p = Def(id); p && info) {
      *info = ParamInfo{};
      info->dataType = OSTREL_TYPE_LONG;
      info->maximum = p->maximum;
      info->readWrite = p->readWrite;
      info->current = 0;
    }
    return Def(id) != nullptr;
  }
  const ParamDef* p = dead_ ? nullptr : Def(id);
  if (!p)
    return false;
  // Under Internal Trigger the controller times its own exposures: there is no
  // outside event for the shutter to open ahead of, so pre-open is not offered.
  if (id == EXP_SHT_PREOPEN) {
    const auto mode = values_.find(EXP_TIMING_MODE);
    if (mode != values_.end() && int32_t(mode->second) == kInternalTriggerMode)
      return false;
  }
  if (info) {
    *info = ParamInfo{};
    info->count = p->kind == Kind::Enum ? EnumCount(id) : 0;
    info->dataType = p->kind == Kind::Enum     ? OSTREL_TYPE_ENUM
                     : p->kind == Kind::Double ? OSTREL_TYPE_DOUBLE
                     : p->kind == Kind::Text   ? OSTREL_TYPE_NODATA
                                               : OSTREL_TYPE_LONG;
    info->minimum = p->minimum;
    info->maximum = p->maximum;
    info->defaultValue = p->defaultValue;
    info->increment = p->increment;
    info->readWrite = p->readWrite;
    if (p->kind == Kind::Double) {
      double v = 0;
      GetDouble(id, &v);
      info->current = v;
    } else if (int32_t v = 0; DerivedLong(id, &v)) {
      info->current = v;
    } else {
      info->current = values_[id];
    }
    if (id == EXP_PCI_CARDS)
      info->maximum = pciCards_; // the cards the machine has; numbers up to 16 are taken
    if (id == EXP_SPCL_FAST_X_DIM) {
      info->maximum = DetectorX();
    } else if (id == EXP_SPCL_FAST_Y_DIM || id == EXP_SPCL_FAST_Y_INDEX) {
      const int32_t n = int32_t(FastHeights().size());
      if (id == EXP_SPCL_FAST_Y_DIM) {
        info->count = n;
        int32_t height = 0;
        GetLong(id, &height);
        info->current = height;
      } else {
        info->maximum = std::max(n - 1, 0);
      }
    }
  }
  return true;
}

bool SimController::DerivedLong(int32_t id, int32_t* value) {
  int32_t v = 0;
  if (id == EXP_NUM_DEVICES) {
    v = cardsFound_; // the driver counts the cards it found on the machine
  } else if (id == EXP_IO_ADDRESS1 && OnPciInterface()) {
    const int32_t card = Long(EXP_PCI_CARDS);
    v = card >= 1 && card <= kMaxCards ? cardBases_[size_t(card - 1)] : 0;
  } else if (id == EXP_IO_ADDRESS2 || id == EXP_IO_ADDRESS3) {
    v = Long(EXP_IO_ADDRESS1) + (id == EXP_IO_ADDRESS2 ? 0x10 : 0x20);
  } else {
    return false;
  }
  if (value)
    *value = v;
  return true;
}

void SimController::SetPciCards(int32_t count, const std::array<int32_t, kMaxCards>& bases) {
  std::lock_guard lock(mu_);
  pciCards_ = std::clamp(count, 1, kMaxCards);
  cardsFound_ = std::clamp(count, 0, kMaxCards);
  cardBases_ = bases;
}

bool SimController::OnPciInterface() { return IsPci(Long(EXP_INTERFACE_CARD)); }

bool SimController::Offers(int32_t id) {
  std::lock_guard lock(mu_);
  return !dead_ && Def(id) != nullptr;
}

bool SimController::GetEnum(int32_t id, int32_t index, int32_t* value) {
  std::lock_guard lock(mu_);
  const ParamDef* p = dead_ ? nullptr : Def(id);
  if (p && id == EXP_SPCL_FAST_Y_DIM) {
    const std::vector<int32_t> heights = FastHeights();
    if (index < 0 || size_t(index) >= heights.size())
      return false;
    if (value)
      *value = heights[size_t(index)];
    return true;
  }
  return p && p->kind == Kind::Enum && EnumValue(id, index, value);
}

int32_t SimController::Long(int32_t id) {
  std::lock_guard lock(mu_);
  const auto it = values_.find(id);
  return it == values_.end() ? 0 : int32_t(it->second);
}

double SimController::Double(int32_t id) {
  double v = 0;
  if (GetDouble(id, &v) == 1)
    return v;
  return Long(id);
}

bool SimController::Store(int32_t id, double value) {
  const ParamDef* p = FindParam(id);
  if (p && p->kind == Kind::Double)
    return SetDouble(id, value) == 1;
  return SetLong(id, int32_t(value)) == 1;
}

void SimController::SetSlotValue(int32_t slot, double value) {
  std::lock_guard lock(mu_);
  slotValues_[slot] = value;
  if (slot == OSTREL_SLOT_SetExposureTime)
    ExposureChanged();
  else
    MarkChanged();
}

bool SimController::SetExposure(double time, int32_t units) {
  std::lock_guard lock(mu_);
  if (!Store(OSTREL_PARAM_EXPOSURE_UNITS, units))
    return false;
  SetSlotValue(OSTREL_SLOT_SetExposureTime, time);
  return true;
}

bool SimController::RunningContinuously() {
  std::lock_guard lock(mu_);
  return acquiring_ && framesWanted_ == 0 && thread_.joinable() && !isa_;
}

void SimController::ExposureChanged() {
  std::lock_guard lock(mu_);
  if (!RunningContinuously()) {
    MarkChanged();
    return;
  }
  // A camera in continuous running takes a new exposure from its next frame on, as
  // the dialogs that set it while focusing expect.
  appliedExposureSeconds_ =
      slotValues_[OSTREL_SLOT_SetExposureTime] * UnitSeconds(Long(OSTREL_PARAM_EXPOSURE_UNITS));
  actualExposureSeconds_ = ActualExposureSeconds();
  liveExposure_ = true;
}

void SimController::ApplyLiveExposure() {
  liveExposure_ = false;
  const double exposureMs = appliedExposureSeconds_ * 1000.0;
  generator_.Configure(generator_.Width(), generator_.Height(), generator_.BytesPerPixel(), exposureMs,
                       renderSeed_, DarkCounts(appliedExposureSeconds_), renderDark_);
}

double SimController::SlotValue(int32_t slot) {
  std::lock_guard lock(mu_);
  const auto it = slotValues_.find(slot);
  return it == slotValues_.end() ? 0.0 : it->second;
}

// ---- geometry ----------------------------------------------------------------------------

int32_t SimController::DetectorX() {
  std::lock_guard lock(mu_);
  if (Long(EXP_USER_DEFINED_CHIP))
    return Long(EXP_ACTIVE_LINES);
  const ChipDef* c = FindChip(Long(EXP_CCD_CHIP_NAME));
  return c ? c->columns : 0;
}

int32_t SimController::DetectorY() {
  std::lock_guard lock(mu_);
  if (Long(EXP_USER_DEFINED_CHIP))
    return Long(EXP_ACTIVE_STRIPS);
  const ChipDef* c = FindChip(Long(EXP_CCD_CHIP_NAME));
  return c ? c->rows : 0;
}

void SimController::ComputeGeometry(int32_t* w, int32_t* h) {
  std::lock_guard lock(mu_);
  const int32_t dx = DetectorX(), dy = DetectorY();
  if (!useRoiX_ && !useRoiY_) {
    *w = dx;
    *h = dy;
    return;
  }
  if (regions_.empty()) {
    *w = dx / std::max(xbin_, 1);
    *h = dy / std::max(ybin_, 1);
    return;
  }
  // Regions are stacked: the frame is as wide as the first region, as tall as all together.
  const Region& first = regions_.front();
  *w = useRoiX_ ? (first.col2 - first.col1 + 1) / std::max(xbin_, 1) : dx;
  int32_t rows = 0;
  for (const Region& r : regions_)
    rows += useRoiY_ ? (r.row2 - r.row1 + 1) / std::max(ybin_, 1) : 0;
  *h = useRoiY_ ? rows : dy;
}

int32_t SimController::DataX() {
  int32_t w = 0, h = 0;
  ComputeGeometry(&w, &h);
  return w;
}

int32_t SimController::DataY() {
  int32_t w = 0, h = 0;
  ComputeGeometry(&w, &h);
  return h;
}

void SimController::SetBinning(bool x, int32_t factor) {
  std::lock_guard lock(mu_);
  (x ? xbin_ : ybin_) = std::max(factor, 1);
  MarkChanged();
}

void SimController::SetUseRoi(bool x, int32_t flag) {
  std::lock_guard lock(mu_);
  (x ? useRoiX_ : useRoiY_) = flag != 0;
  MarkChanged();
}

int32_t SimController::UseRoi(bool x) {
  std::lock_guard lock(mu_);
  return x ? useRoiX_ : useRoiY_;
}

// A download replaces the region list; each region counts as soon as it is added,
// since some callers never close the download.
void SimController::BeginRoiDownload() {
  std::lock_guard lock(mu_);
  regions_.clear();
  downloading_ = true;
  MarkChanged();
}

bool SimController::AddRoi(const Region& r) {
  std::lock_guard lock(mu_);
  const int32_t dx = DetectorX(), dy = DetectorY();
  if (r.row1 < 1 || r.col1 < 1 || r.row2 < r.row1 || r.col2 < r.col1 || r.row2 > dy || r.col2 > dx)
    return false;
  if (!downloading_) {
    regions_.clear();
    downloading_ = true;
  }
  regions_.push_back(r);
  MarkChanged();
  return true;
}

void SimController::EndRoiDownload() {
  std::lock_guard lock(mu_);
  downloading_ = false;
  MarkChanged();
}

bool SimController::RoiByIndex(int32_t index0, Region* r, int32_t* xbin, int32_t* ybin) {
  std::lock_guard lock(mu_);
  if (index0 < 0 || index0 >= int32_t(regions_.size()))
    return false;
  if (r)
    *r = regions_[index0];
  if (xbin)
    *xbin = xbin_;
  if (ybin)
    *ybin = ybin_;
  return true;
}

bool SimController::ChipDefaults(int32_t chip, int32_t* out7) {
  const ChipDef* c = FindChip(chip);
  if (!c)
    return false;
  const int32_t v[7] = {c->preStrips, c->postStrips, c->preLines, c->postLines, c->columns, c->rows, c->transferExtra};
  std::copy(v, v + 7, out7);
  return true;
}

// ---- acquisition -------------------------------------------------------------------------

double SimController::FramePeriodSeconds() {
  std::lock_guard lock(mu_);
  if (!realtime_)
    return 0.0;
  // The exposure the frames are rendered with: a value set since the last set-up waits
  // for the next one, for the pace as for the pixels.
  const double exposure = appliedExposureSeconds_;
  const double readout = double(generator_.Width()) * generator_.Height() / AdcPixelsPerSecond(Long(EXP_ADC_RATE));
  return std::max(exposure, 0.0) + readout;
}

double SimController::ActualExposureSeconds() {
  std::lock_guard lock(mu_);
  // A frame-transfer chip exposes the next frame while the last one is read: in
  // special fast readout a frame takes at least its readout.
  const double exposure = slotValues_[OSTREL_SLOT_SetExposureTime] * UnitSeconds(Long(OSTREL_PARAM_EXPOSURE_UNITS));
  return FastReadout() ? std::max(exposure, ReadoutMs() / 1000.0) : exposure;
}

bool SimController::SetupExperiment() {
  std::unique_lock lock(mu_);
  if (dead_ || locked_ >= 0 || isaHeld_)
    return false;
  StopThread(lock);
  IsaStop();
  int32_t w = 0, h = 0;
  ComputeGeometry(&w, &h);
  const int32_t dx = DetectorX(), dy = DetectorY();
  for (const Region& r : regions_)
    if ((useRoiX_ || useRoiY_) &&
        (r.col2 > dx || r.row2 > dy || (useRoiX_ && r.col2 - r.col1 != regions_.front().col2 - regions_.front().col1)))
      return false;
  if (w < 1 || h < 1)
    return false;
  const double exposureMs =
      slotValues_[OSTREL_SLOT_SetExposureTime] * UnitSeconds(Long(OSTREL_PARAM_EXPOSURE_UNITS)) * 1000.0;
  appliedExposureSeconds_ = exposureMs / 1000.0;
  actualExposureSeconds_ = ActualExposureSeconds();
  renderSeed_ = seed_;
  renderDark_ = Def(EXP_AVGAIN) && Long(EXP_SHUTTER_CONTROL) == kShutterClosed;
  liveExposure_ = false;
  generator_.Configure(w, h, pixelBytes_, exposureMs, seed_, DarkCounts(exposureMs / 1000.0), renderDark_);
  // Every frame is rendered whole into its buffer before it is handed out, so buffers of the
  // same size are kept: a set-up then neither clears nor maps them afresh.
  const size_t frameBytes = generator_.FrameBytes();
  if (ring_.size() != size_t(kRing) || ring_.front().size() != frameBytes) {
    ring_.assign(kRing, {});
    for (std::vector<uint8_t>& buffer : ring_)
      buffer.resize(frameBytes);
  }
  ready_.clear();
  configured_ = true;
  pendingChange_ = false;
  overrun_ = badData_ = timedOut_ = false;
  return true;
}

bool SimController::HasPendingChange() {
  std::lock_guard lock(mu_);
  return pendingChange_ || !configured_;
}

void SimController::SetFrameEventName(const char* name) {
  std::lock_guard lock(mu_);
  eventName_ = name && *name ? name : "RUNAPPGETDATA";
}

bool SimController::StartAcquisition() {
  std::unique_lock lock(mu_);
  if (dead_)
    return false;
  // A value set while the run flag is up waits for the next set-up: the run keeps the
  // set-up it started with.
  if (!configured_ || (pendingChange_ && !runActive_)) {
    lock.unlock();
    if (!SetupExperiment())
      return false;
    lock.lock();
  }
  StopThread(lock);
  const bool focus = slotValues_[OSTREL_SLOT_SetAcquireMode] != 0;
  // Acquire mode 0 reads out every accumulation: the run sums them in software,
  // so frames x accumulations readouts end the acquisition. With hardware
  // accumulation the controller sums them itself and reads out each frame once.
  const int32_t accumulations =
      Long(EXP_HW_ACCUM) ? 1 : std::max(int32_t(slotValues_[OSTREL_SLOT_SetAccumulations]), 1);
  const int64_t readouts = int64_t(std::max(Long(EXP_SEQUENTS), 1)) * accumulations;
  framesWanted_ = focus ? 0 : int32_t(std::min<int64_t>(readouts, INT32_MAX));
  framesDone_ = 0;
  frameIndex_ = 0;
  ended_ = false;
  if (locked_ < 0)
    ready_.clear();
  overrun_ = badData_ = timedOut_ = false;
  if (eventHandle_)
    KernelLink::CloseHandle(eventHandle_);
  eventHandle_ = KernelLink::CreateEvent(0, 0, eventName_.c_str());
  if (isa_ || OnCardPath())
    return IsaStart();
  if (Long(EXP_SW_TRIGGER)) {
    // Software trigger: the run answers the trigger by restarting the pass.
    armed_ = true;
    const uint32_t trigger = KernelLink::CreateEvent(0, 0, "RUNAPPSWTRIG");
    KernelLink::SetEvent(trigger);
    KernelLink::CloseHandle(trigger);
    return true;
  }
  StartThread(lock);
  return true;
}

bool SimController::RestartAcquisition() {
  std::unique_lock lock(mu_);
  if (dead_ || !configured_)
    return false;
  if (acquiring_)
    return true;
  StopThread(lock);
  // After a completed or stopped acquisition this is a new one: its frames count from 0.
  if (ended_ || (framesWanted_ && framesDone_ >= framesWanted_)) {
    framesDone_ = 0;
    frameIndex_ = 0;
  }
  ended_ = false;
  if (!eventHandle_)
    eventHandle_ = KernelLink::CreateEvent(0, 0, eventName_.c_str());
  armed_ = false;
  StartThread(lock);
  return true;
}

bool SimController::StopAcquisition() {
  std::unique_lock lock(mu_);
  armed_ = false;
  ended_ = true;
  IsaStop();
  StopThread(lock);
  return true;
}

void SimController::StartThread(std::unique_lock<std::recursive_mutex>&) {
  acquiring_ = true;
  thread_ = std::jthread([this](std::stop_token stop) { ThreadBody(stop); });
}

void SimController::StopThread(std::unique_lock<std::recursive_mutex>& lock) {
  acquiring_ = false;
  if (liveExposure_) {
    liveExposure_ = false;
    pendingChange_ = true; // not rendered yet: the next set-up takes it
  }
  if (!thread_.joinable())
    return;
  std::jthread t = std::move(thread_);
  t.request_stop();
  lock.unlock();
  wake_.notify_all();
  if (t.get_id() != std::this_thread::get_id())
    t.join();
  else
    t.detach();
  lock.lock();
}

void SimController::SignalFrameEvent() {
  uint32_t h = 0;
  {
    std::lock_guard lock(mu_);
    h = eventHandle_;
  }
  if (h)
    KernelLink::SetEvent(h);
}

void SimController::ThreadBody(std::stop_token stop) {
  auto next = Clock::now();
  std::unique_lock lock(mu_);
  while (!stop.stop_requested()) {
    // A new exposure taken while running sets the pace of the frames after it.
    const double period = FramePeriodSeconds();
    next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(period));
    if (period > 0.0)
      wake_.wait_until(lock, stop, next, [] { return false; });
    if (stop.stop_requested())
      break;
    if (timeout_) {
      // No frame within its time: the controller says so in its status and wakes the reader.
      if (period <= 0.0)
        wake_.wait_for(lock, stop, std::chrono::milliseconds(10), [] { return false; });
      timedOut_ = true;
      const uint32_t h = eventHandle_;
      lock.unlock();
      if (h)
        KernelLink::SetEvent(h);
      lock.lock();
      continue;
    }
    // Held by its tester: the readout waits until it is let go or the run is stopped.
    wake_.wait(lock, stop, [this] { return !holdAtFrame_ || framesDone_ + 1 < holdAtFrame_; });
    if (stop.stop_requested())
      break;
    // Paced by the reader: wait until it has taken a frame instead of overrunning.
    if (readerPaced_)
      wake_.wait(lock, stop, [this] { return int(ready_.size()) < kReaderPacedAhead; });
    if (stop.stop_requested())
      break;
    // A free buffer: neither waiting to be read nor held by a reader.
    if (int(ready_.size()) >= kRing - 1) {
      overrun_ = true;
      for (auto it = ready_.begin(); it != ready_.end(); ++it)
        if (*it != locked_) {
          ready_.erase(it);
          break;
        }
    }
    int target = -1;
    for (int i = 0; i < kRing && target < 0; ++i)
      if (i != locked_ && std::find(ready_.begin(), ready_.end(), i) == ready_.end())
        target = i;
    if (liveExposure_)
      ApplyLiveExposure();
    ringExposure_[size_t(target)] = actualExposureSeconds_;
    const uint32_t frame = frameIndex_++;
    lock.unlock();
    generator_.Render(frame, ring_[target].data());
    lock.lock();
    if (stop.stop_requested())
      break;
    ready_.push_back(target);
    ++framesDone_;
    if (overrunAtFrame_ && framesDone_ == overrunAtFrame_)
      overrun_ = true;
    if (overrunOnce_) {
      overrun_ = true;
      overrunOnce_ = false;
    }
    if (badDataFault_)
      badData_ = true;
    const bool done = framesWanted_ && framesDone_ >= framesWanted_;
    const uint32_t h = eventHandle_;
    lock.unlock();
    if (h)
      KernelLink::SetEvent(h);
    lock.lock();
    if (done) {
      acquiring_ = false;
      break;
    }
  }
}

int32_t SimController::Status() {
  std::lock_guard lock(mu_);
  if (dead_)
    return 0;
  if (isa_)
    return IsaStatus();
  int32_t s = configured_ ? OSTREL_STATUS_THREADED : 0;
  if (!ready_.empty())
    s |= OSTREL_STATUS_FRAME_READY;
  if (overrun_)
    s |= OSTREL_STATUS_OVERRUN;
  if (badData_)
    s |= OSTREL_STATUS_BAD_DATA;
  if (timedOut_)
    s |= OSTREL_STATUS_TIMEOUT;
  return s;
}

void* SimController::LockFrame(void** frame, int32_t* bytes, int32_t* status) {
  std::lock_guard lock(mu_);
  if (isa_)
    return IsaLock(frame, bytes, status);
  const bool fails = lockFailures_ > 0 && !ready_.empty() && locked_ < 0;
  if (ready_.empty() || locked_ >= 0 || fails) {
    if (fails) {
      --lockFailures_;
      ready_.pop_front(); // the buffer is given back unread: the frame is lost
    }
    if (frame)
      *frame = nullptr;
    return nullptr;
  }
  locked_ = ready_.front();
  void* p = ring_[locked_].data();
  if (frame)
    *frame = p;
  if (bytes)
    *bytes = int32_t(generator_.FrameBytes());
  if (status)
    *status = framesDone_ - int32_t(ready_.size()) + 1; // 1-based number of this frame
  return p;
}

bool SimController::UnlockFrame() {
  {
    std::lock_guard lock(mu_);
    if (isa_)
      return IsaUnlock();
  }
  bool more = false, paced = false;
  {
    std::lock_guard lock(mu_);
    if (locked_ < 0)
      return false;
    ready_.pop_front();
    locked_ = -1;
    more = !ready_.empty();
    paced = readerPaced_;
  }
  if (paced)
    wake_.notify_all();
  // Frames that arrived while this one was held still each need their event.
  if (more)
    SignalFrameEvent();
  return true;
}

void SimController::SetRunActive(int32_t flag) {
  std::lock_guard lock(mu_);
  runActive_ = flag != 0;
}

int32_t SimController::RunActive() {
  std::lock_guard lock(mu_);
  return runActive_;
}

int32_t SimController::FramesDone() {
  std::lock_guard lock(mu_);
  return framesDone_;
}

void SimController::SetPixelBytes(int32_t bytes) {
  std::lock_guard lock(mu_);
  if (bytes != pixelBytes_ && (bytes == 1 || bytes == 2 || bytes == 4)) {
    pixelBytes_ = bytes;
    MarkChanged();
  }
}

int32_t SimController::PixelBytes() {
  std::lock_guard lock(mu_);
  return pixelBytes_;
}

// ---- temperature -------------------------------------------------------------------------

double SimController::DetectorTemperature() {
  std::lock_guard lock(mu_);
  const auto it = values_.find(EXP_TEMPERATURE);
  const double target = it == values_.end() ? kAmbient : it->second;
  if (settledTemperature_)
    return target;
  const double t = std::chrono::duration<double>(Clock::now() - tempSince_).count();
  return target + (tempStart_ - target) * std::exp(-t / kCoolingSeconds);
}

bool SimController::TemperatureLocked() {
  std::lock_guard lock(mu_);
  const auto it = values_.find(EXP_TEMPERATURE);
  const double target = it == values_.end() ? kAmbient : it->second;
  return std::fabs(DetectorTemperature() - target) < kLockBand;
}

double SimController::DarkCounts(double exposureSeconds) {
  std::lock_guard lock(mu_);
  if (!Def(EXP_AVGAIN))
    return 0.0;
  // The avalanche stage multiplies the dark charge: x1 at gain 0 up to x50 at 4095.
  const double gain = std::clamp(double(Long(EXP_AVGAIN)), 0.0, 4095.0);
  return kDarkPerSecond * std::max(exposureSeconds, 0.0) * std::pow(50.0, gain / 4095.0);
}

void SimController::SetTargetTemperature(double t) {
  std::lock_guard lock(mu_);
  tempStart_ = DetectorTemperature();
  tempSince_ = Clock::now();
  values_[EXP_TEMPERATURE] = t;
}

// ---- NVRAM, registers, TTL ---------------------------------------------------------------

std::array<uint8_t, SimController::kNvramSize>& SimController::NvramBlock(int32_t location) {
  auto [it, created] = nvram_.try_emplace(location);
  if (created) {
    uint8_t* b = it->second.data();
    std::fill(b, b + kNvramSize, 0);
    int32_t at = 0;
    at = NVRAM_PutLong(b, kNvramCovered, at, 0x5000, 0x5A5A);
    at = NVRAM_PutLong(b, kNvramCovered, at, 0x5001, 1003);
    at = NVRAM_PutLong(b, kNvramCovered, at, 0x408D, location);
    at = NVRAM_PutLong(b, kNvramCovered, at, 0x5002, 1);
    at = NVRAM_PutLong(b, kNvramCovered, at, 0x5003, kNvramCovered);
    at = NVRAM_PutLong(b, kNvramCovered, at, 0x5004, 1000 + number_);
    at = NVRAM_PutLong(b, kNvramCovered, at, 0x6001, type_);
    at = NVRAM_PutLong(b, kNvramCovered, at, 0x6002, Long(EXP_CCD_CHIP_NAME));
    at = NVRAM_PutLong(b, kNvramCovered, at, 0x6003, 2);
    at = NVRAM_PutLong(b, kNvramCovered, at, 0x6004, 2);
    at = NVRAM_PutDouble(b, kNvramCovered, at, 0x6005, -20.0);
    if ((type_ == 15 || type_ == 20) && (location == 1007 || location == 1008))
      PutGateCalibration(b, at, location);
    NVRAM_Seal(b, kNvramCovered);
  }
  return it->second;
}

// The gated head's gate calibration: block 1007 holds the point count (item 16467)
// and per point the FWHM, set width and minimum propagation (8276-8278); block
// 1008 the board's values, its set width being the propagation delay.
void SimController::PutGateCalibration(uint8_t* b, int32_t at, int32_t location) {
  constexpr int32_t kPoints = 8;
  const int32_t n = location == 1007 ? kPoints : 1;
  if (location == 1007)
    at = NVRAM_PutLong(b, kNvramCovered, at, 16467, kPoints);
  for (uint16_t id : {uint16_t(8276), uint16_t(8277), uint16_t(8278)}) {
    // One item of n doubles: id, kind, count, then the values.
    if (at < 0 || at + 4 + 8 * n > kNvramCovered - 4)
      return;
    b[at] = uint8_t(id & 0xFF);
    b[at + 1] = uint8_t(id >> 8);
    b[at + 2] = NVRAM_KIND_DOUBLE;
    b[at + 3] = uint8_t(n);
    for (int32_t i = 0; i < n; ++i) {
      const double v = location == 1008 ? (id == 8277 ? 2.5 : 1.0) : (id == 8276 ? 2.0 + i : id == 8277 ? 3.0 * (i + 1) : 20.0 + i);
      std::memcpy(b + at + 4 + 8 * i, &v, 8);
    }
    at += 4 + 8 * n;
  }
}

bool SimController::ReadNvram(int32_t location, int32_t offset, uint8_t* buffer, int32_t length) {
  std::lock_guard lock(mu_);
  if (dead_ || !buffer || location < 0 || offset < 0 || length <= 0 || offset > kNvramSize ||
      length > kNvramSize - offset)
    return false;
  const auto& block = NvramBlock(location);
  std::copy(block.begin() + offset, block.begin() + offset + length, buffer);
  if (corruptNvram_)
    buffer[0] ^= 0x5A; // breaks the head and the checksum alike
  return true;
}

bool SimController::WriteNvram(int32_t location, int32_t offset, const uint8_t* buffer, int32_t length) {
  std::lock_guard lock(mu_);
  if (dead_ || !buffer || location < 0 || offset < 0 || length <= 0 || offset > kNvramSize ||
      length > kNvramSize - offset)
    return false;
  std::copy(buffer, buffer + length, NvramBlock(location).begin() + offset);
  return true;
}

bool SimController::LoadFromNvram() {
  uint8_t block[kNvramCovered];
  if (!ReadNvram(1, 0, block, kNvramCovered) || !_Verify_CheckSum(block, kNvramCovered))
    return false;
  int32_t head = 0, chip = 0, adc = 0, gain = 0;
  double temperature = 0;
  if (!_Get_IDLongParam(0x5000, &head, 0, block, kNvramCovered, nullptr) || head != 0x5A5A)
    return false;
  if (_Get_IDLongParam(0x6002, &chip, 0, block, kNvramCovered, nullptr))
    Store(EXP_CCD_CHIP_NAME, chip);
  if (_Get_IDLongParam(0x6003, &adc, 0, block, kNvramCovered, nullptr))
    Store(EXP_ADC_RATE, adc);
  if (_Get_IDLongParam(0x6004, &gain, 0, block, kNvramCovered, nullptr))
    Store(EXP_GAIN, gain);
  if (_Get_IDDbleParam(0x6005, &temperature, 0, block, kNvramCovered, nullptr) && FindParamFor(EXP_TEMPERATURE, type_))
    SetTargetTemperature(temperature);
  return true;
}

int32_t SimController::ReadRegister(int32_t address, bool byteWide) {
  std::lock_guard lock(mu_);
  if (address == OSTREL_SCC_STATUS) {
    int32_t status = 0;
    if (sccBusy_)
      status |= OSTREL_SCC_BUSY;
    if (sccError_)
      status |= OSTREL_SCC_ERROR;
    if (sccProtocol_)
      status |= OSTREL_SCC_PROTOCOL;
    if (!sccSilent_ && !serialRx_.empty())
      status |= OSTREL_SCC_READY;
    return status;
  }
  if (address == OSTREL_SCC_DATA) {
    if (sccError_)
      return sccError_;
    if (sccSilent_ || serialRx_.empty())
      return 0;
    const uint8_t b = serialRx_.front();
    serialRx_.pop_front();
    return b;
  }
  const auto& regs = byteWide ? byteRegisters_ : registers_;
  const auto it = regs.find(address);
  return it == regs.end() ? 0 : it->second;
}

void SimController::WriteRegister(int32_t address, int32_t value, bool byteWide) {
  std::lock_guard lock(mu_);
  if (address == OSTREL_SCC_DATA) {
    serialRx_.push_back(uint8_t(value)); // the simulated serial head echoes every byte
    return;
  }
  (byteWide ? byteRegisters_ : registers_)[address] = byteWide ? (value & 0xFF) : value;
}

int32_t SimController::TransferPattern(uint8_t* buffer, int32_t lastIndex, void* mode, int32_t value) {
  std::lock_guard lock(mu_);
  if (dead_ || !buffer || lastIndex < 0)
    return 0;
  const int64_t count = int64_t(lastIndex) + 1;
  const bool read = mode && *static_cast<const int32_t*>(mode) == 777;
  if (read && (value == -1 || value == -2)) {
    // The two-axis pattern reads back as banks -1 (Y) and -2 (X).
    const std::vector<uint8_t>& kept = value == -1 ? patternY_ : patternX_;
    if (kept.empty())
      return 0;
    std::copy_n(kept.begin(), std::min<int64_t>(int64_t(kept.size()), count), buffer);
    return 1;
  }
  if ((!mode || read) && (value < 0 || value > kPatternMemory || count > kPatternMemory - value))
    return 0;
  if (!mode) {
    std::copy_n(buffer, count, patternMemory_.begin() + value);
    patternBanks_[value] = int32_t(count);
    return 1;
  }
  if (read) {
    const auto it = patternBanks_.find(value);
    if (it == patternBanks_.end())
      return 0;
    std::copy_n(patternMemory_.begin() + value, std::min<int64_t>(it->second, count), buffer);
    return 1;
  }
  // Two-axis pattern: this buffer is Y, the one in mode X (value: its byte count).
  if (count > kPatternMemory || value > kPatternMemory)
    return 0;
  const uint8_t* x = static_cast<const uint8_t*>(mode);
  patternY_.assign(buffer, buffer + count);
  patternX_.assign(x, x + std::max(value, 0));
  return 1;
}

void SimController::WriteTtl(int32_t mask) {
  std::lock_guard lock(mu_);
  ttlOut_ = mask & 0xFF;
}

int32_t SimController::ReadTtl() {
  std::lock_guard lock(mu_);
  return ttlLoopback_ ? ttlOut_ : ttlInputs_;
}

// ---- settings groups ---------------------------------------------------------------------

namespace {
constexpr int32_t kKeyUseRoiX = -1001, kKeyUseRoiY = -1002, kKeyXBin = -1003, kKeyYBin = -1004;
} // namespace

bool SimController::SaveGroup(int32_t group) {
  std::lock_guard lock(mu_);
  auto snapshot = values_;
  for (const auto& [slot, v] : slotValues_)
    snapshot[-1 - slot] = v; // slot values ride along under negative keys
  // The readout choice too, below every slot key.
  snapshot[kKeyUseRoiX] = useRoiX_;
  snapshot[kKeyUseRoiY] = useRoiY_;
  snapshot[kKeyXBin] = xbin_;
  snapshot[kKeyYBin] = ybin_;
  groups_[group] = std::move(snapshot);
  return true;
}

bool SimController::RestoreGroup(int32_t group) {
  std::lock_guard lock(mu_);
  const auto it = groups_.find(group);
  if (it == groups_.end())
    return false;
  for (const auto& [key, v] : it->second) {
    if (key >= 0)
      values_[key] = v;
    else if (key == kKeyUseRoiX)
      useRoiX_ = int32_t(v);
    else if (key == kKeyUseRoiY)
      useRoiY_ = int32_t(v);
    else if (key == kKeyXBin)
      xbin_ = int32_t(v);
    else if (key == kKeyYBin)
      ybin_ = int32_t(v);
    else
      slotValues_[-1 - key] = v;
  }
  MarkChanged();
  return true;
}

bool SimController::DiscardGroup(int32_t group) {
  std::lock_guard lock(mu_);
  groups_.erase(group);
  return true;
}

// ---- faults, log, life -------------------------------------------------------------------

int32_t SimController::SetFault(int32_t fault, int32_t value) {
  std::lock_guard lock(mu_);
  switch (fault) {
  case OSTREL_FAULT_DEAD: dead_ = value != 0; return 1;
  case OSTREL_FAULT_TIMEOUT: timeout_ = value != 0; timedOut_ = timedOut_ && value; return 1;
  case OSTREL_FAULT_BAD_DATA: badDataFault_ = value != 0; badData_ = badData_ && value; return 1;
  case OSTREL_FAULT_OVERRUN: overrunOnce_ = value != 0; return 1;
  case OSTREL_FAULT_HEAD_MISMATCH: headMismatch_ = value != 0; return 1;
  case OSTREL_FAULT_CORRUPT_NVRAM: corruptNvram_ = value != 0; return 1;
  case OSTREL_FAULT_REALTIME:
    realtime_ = value == 1;
    readerPaced_ = value == 2;
    return 1;
  case OSTREL_FAULT_TTL_LOOPBACK:
    ttlLoopback_ = value == 1;
    ttlInputs_ = (value >> 8) & 0xFF;
    return 1;
  case OSTREL_FAULT_SEED: seed_ = uint32_t(value); MarkChanged(); return 1;
  case OSTREL_FAULT_OVERRUN_AT_FRAME: overrunAtFrame_ = std::max(value, 0); return 1;
  case OSTREL_FAULT_LOCK_FAILURE: lockFailures_ = std::max(value, 0); return 1;
  case OSTREL_FAULT_SETTLED_TEMPERATURE: settledTemperature_ = value != 0; return 1;
  case OSTREL_FAULT_SCC_BUSY: sccBusy_ = value != 0; return 1;
  case OSTREL_FAULT_SCC_SILENT: sccSilent_ = value != 0; return 1;
  case OSTREL_FAULT_SCC_ERROR: sccError_ = value; return 1;
  case OSTREL_FAULT_SCC_PROTOCOL: sccProtocol_ = value != 0; return 1;
  case OSTREL_FAULT_NO_SW_DIAG: noSwDiag_ = value != 0; return 1;
  case OSTREL_FAULT_HOLD_AT_FRAME:
    holdAtFrame_ = std::max(value, 0);
    wake_.notify_all();
    return 1;
  default: return 0;
  }
}

bool SimController::Dead() {
  std::lock_guard lock(mu_);
  return dead_;
}

void SimController::Log(int32_t slot) {
  std::lock_guard lock(logMu_);
  if (log_.size() >= kLogCapacity)
    log_.pop_front();
  log_.push_back(slot);
}

int32_t SimController::CopyLog(int32_t* entries, int32_t capacity, bool clear) {
  std::lock_guard lock(logMu_);
  const int32_t n = int32_t(log_.size());
  for (int32_t i = 0; entries && i < n && i < capacity; ++i)
    entries[i] = log_[size_t(i)];
  if (clear)
    log_.clear();
  return n;
}

void SimController::Close() {
  std::unique_lock lock(mu_);
  StopThread(lock);
  CloseIsa();
  if (eventHandle_) {
    KernelLink::CloseHandle(eventHandle_);
    eventHandle_ = 0;
  }
  runActive_ = false;
}

} // namespace ostrel
