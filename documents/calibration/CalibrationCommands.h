// The main frame's calibration and peak commands: "Peak Search" (32891), the
// "Peak Find" button (2090), "Calibrate Spectrograph" (32773, the modeless set-up)
// and "Calibration Mode" (981, the usage dialog). User-interface thread.
#pragma once

class CMainFrame;
class CDlgCalSetup;

void MapCalibrationCommands(CMainFrame& frame);
// The open calibration set-up dialog, null when none.
CDlgCalSetup* OpenCalibrationSetup();
