// CZView: the Z profile of the active data window, one value per frame (the sum of the
// cursor pixel or of the ROI box) into a new one-strip float file named after the source
// with "_ZVU", its x axis the gate delays of the run's "_PDW" file, the repetitive delay,
// or the frame number. Lives for one command. User-interface thread only.
#pragma once
#include "ui/CommandIds.h"

#include <QString>

class CZView
{
public:
    static constexpr unsigned kCommand = cmd::ZSlice;

    // Runs on the active data window; always 0. Nothing happens without a data window or
    // for a single frame.
    int Run();

    // The names the last run used.
    QString outputName;
    QString pulseDataPath;
};
