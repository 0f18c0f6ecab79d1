// The main frame's calibration and peak commands: "Peak Search" (32891), the
// "Peak Find" button (2090), "Calibrate Spectrograph" (32773, the modeless set-up)
// and "Calibration Mode" (981, the usage dialog). The data windows are reached
// through the layout host. User-interface thread.
#pragma once

class CDlgCalSetup;

namespace fw {
class CWnd;
}

// Maps the commands on the main frame, which parents the dialogs.
void MapCalibrationCommands(fw::CWnd& frame);
// The open calibration set-up dialog, null when none.
CDlgCalSetup* OpenCalibrationSetup();
