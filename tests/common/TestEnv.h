// Test environment shared by every test program: a private configuration,
// data and runtime folder per process, so tests never touch the user's files.
#pragma once

#include <string>

namespace lumetra::test {

// Creates the temporary folders and points XDG_CONFIG_HOME, XDG_DATA_HOME,
// XDG_RUNTIME_DIR and TMPDIR at them. Called by the test mains before anything else.
void InitTestEnvironment();

// The temporary root made for this process (removed at exit).
const std::string& TestRoot();

// A fresh empty folder below the test root.
std::string MakeTempDir(const char* prefix = "t");

// The source tree and the build folder, where tests find their data files and
// the programs they start.
const std::string& SourceDir();
const std::string& BinaryDir();

// How many times longer than on a plain build a test may take for what it bounds by the
// clock: 1, or more when the build is sanitized (tests/paced.txt, docs/build.md).
double PaceFactor();
// A bound of `ms` milliseconds on a plain build, for this build.
inline int PacedMs(int ms) { return static_cast<int>(ms * PaceFactor()); }
// Whether the program is fast enough here to keep up with a simulated camera at its
// frame rate (no frame dropped, no overrun): not in a sanitized build, whose test of
// it is the unsanitized pass's.
inline bool KeepsPace() { return PaceFactor() == 1.0; }

// A whole file's bytes (empty when it cannot be read), and a file written whole.
std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);

} // namespace lumetra::test
