// The main frame's calibration and peak commands: "Peak Search" (32891) and the
// "Peak Find" button (2090). User-interface thread.
#pragma once

class CMainFrame;

void MapCalibrationCommands(CMainFrame& frame);
