// The main frame's record of the active pulser: its generator and the options
// of the sequence values file a sweep run writes.
#pragma once

#include <QString>
#include <cstdint>

namespace timing {

struct ActivePulserRecord
{
    intptr_t generator = 0; // 0: no active pulser
    int32_t checkWidthAndDelay = 1;
    int32_t saveSequenceValues = 1;
    int32_t useDefaultFileName = 1;
    QString sequenceFileName;
    int32_t showOverwriteMessage = 1;
    int32_t showFileSavedMessage = 1;
    int32_t useNvramCalibration = 0;

    // The options back to their defaults; the generator stays.
    void ResetOptions()
    {
        const intptr_t kept = generator;
        *this = {};
        generator = kept;
    }
};

// Where the program's active pulser record is (null: none), and how the stored
// "Active Pulser" type is read; both set by the application at start-up.
void SetActivePulserRecordProvider(ActivePulserRecord* (*provider)());
ActivePulserRecord* GetActivePulserRecord();
void SetStoredPulserTypeReader(bool (*reader)(int32_t* type));
// False when no type is stored (or no reader is set).
bool ReadStoredPulserType(int32_t* type);

// The outcome of a generator's last download: a refused set-up leaves the generator holding
// something other than what the sheets and the stored settings say, so a run over it is
// refused with the reason until a download succeeds. User-interface thread.
void NoteDownload(intptr_t generator, bool ok, const QString& reason);
// True (with the reason) while the generator's last download was refused.
bool RefusedDownload(intptr_t generator, QString* reason = nullptr);

} // namespace timing
