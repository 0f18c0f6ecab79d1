// What puts a sequence's frames into the caller's buffer: the camera's board,
// whose bus master writes them through the DUNMAPCI driver (BoardWriter.cpp).
// The camera tells it the sequence and asks it for progress, always under the
// library's lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zenlux {

// A sequence as the camera behind the board is told it.
struct Sequence {
  uint32_t frames = 0;
  size_t frameBytes = 0;
  uint32_t seed = 1;
  uint32_t exposureUs = 0;
  uint32_t periodUs = 0; // exposure + readout
  std::vector<std::array<uint16_t, 2>> regions; // data columns and rows of each region
  bool noFrames = false; // fault: the camera is never triggered, nothing arrives
};

class SequenceWriter {
public:
  virtual ~SequenceWriter() = default;
  // Tells the board the sequence's frames and the camera's readout; false
  // when the board refuses or does not answer.
  virtual bool Prepare(const Sequence& sequence) = 0;
  // Starts filling buffer (the sequence's bytes) with the sequence's frames.
  virtual bool Start(const Sequence& sequence, uint8_t* buffer) = 0;
  // Stops writing and returns only when nothing more touches the buffer.
  virtual void Stop() = 0;
  // The started sequence's status (ZL_STATUS_*) and the bytes of its whole
  // frames in the buffer.
  virtual void Poll(int16_t* status, uint32_t* bytes) = 0;
  // The camera fails every sequence after its first frame (an acquisition error).
  virtual void SetAcquisitionError(bool on) = 0;
};

// The board (0-based) opened for a camera; null when it is missing or refuses.
std::unique_ptr<SequenceWriter> OpenBoardWriter(uint32_t board);

// One line per driver request the library made, oldest first.
std::string DriverLog();
void ClearDriverLog();

} // namespace zenlux
