// One pulser's whole settings record: its generator, its registry instance, its
// type and name, one field per setting of every generator family, and limits.
// Destroying a record never destroys its generator.
#pragma once

#include <QString>
#include <cstdint>

namespace timing {

// A plain value without checks of its own: a copy carries the same generator handle, so both
// records then refer to one generator.
struct PulserInstance
{
    intptr_t generator = 0;
    int16_t instance = 0; // 1-based number of the registry key; 0 none yet
    int16_t type = 0;     // QVTG_TYPES
    // This member makes the record unfit for memset or memcpy; copy it by assignment and reset it
    // by assigning a fresh record.
    QString name;
    int32_t activeInstance = 0;
    int16_t triggerMode = 0;
    // The limits and the increment are only stored beside the value; code that sets the value has
    // to keep to them itself.
    double triggerFrequency = 0, frequencyMin = 0, frequencyMax = 0, frequencyIncrement = 0;
    double threshold = 0, thresholdMin = 0, thresholdMax = 0, thresholdIncrement = 0;
    int16_t gatingMode = 0;
    int16_t delayTriggerSync = 0;
    // Where a time has a Units field after it, read and write the two together, since the number
    // means nothing without its unit.
    double trigToTrigDelay = 0;
    int16_t trigToTrigUnits = 0;
    double trigToGateDelay = 0;
    int16_t trigToGateUnits = 0;
    int16_t auxTriggerSync = 0;
    double auxTrigToTrigDelay = 0;
    int16_t auxTrigToTrigUnits = 0;
    double auxTrigToGateDelay = 0;
    int16_t auxTrigToGateUnits = 0;
    int16_t slope = 0, termination = 0, coupling = 0;
    int16_t delayFrom = 0;
    int16_t pulsingMode = 0;
    int16_t bracketType = 0, bracketPulse = 0;
    double gateDelay = 0, gateDelayIncrement = 0;
    int16_t gateDelayUnits = 0;
    double gateWidth = 0, gateWidthIncrement = 0;
    int16_t gateWidthUnits = 0;
    uint32_t numberOfShots = 0;
    // Start and end each have their own unit, so a smaller number at the end can still be the
    // longer time; convert before comparing.
    double seqWidthStart = 0;
    int16_t seqWidthStartUnits = 0;
    double seqWidthEnd = 0;
    int16_t seqWidthEndUnits = 0;
    double seqDelayStart = 0;
    int16_t seqDelayStartUnits = 0;
    double seqDelayEnd = 0;
    int16_t seqDelayEndUnits = 0;
    int16_t incrementType = 0;
    double fixedWidthIncrement = 0;
    int16_t fixedWidthIncrementUnits = 0;
    double fixedDelayIncrement = 0;
    int16_t fixedDelayIncrementUnits = 0;
    double fastTimeConstant = 0;
    int16_t fastTimeConstantUnits = 0;
    double fastAmplitude = 0;
    double slowTimeConstant = 0;
    int16_t slowTimeConstantUnits = 0;
    double slowAmplitude = 0;
    // These limits have no Units field of their own, unlike the gate width and delay.
    double gateWidthMin = 0, gateWidthMax = 0, gateDelayMin = 0, gateDelayMax = 0;
    uint32_t repeatPerWidthDelay = 0, repeatSequence = 0;
    int32_t portFailed = 0;
    int32_t portAddress = 0;
    int16_t portType = 0;
    int16_t bracketStartType = 0;
    int32_t anticipatorActive = 0;
    double anticipatorTime = 0;
    int32_t burstActive = 0;
    double burstPeriod = 0;
    int16_t burstCount = 0;
    // Starts at 50, and errorChecking below at 1; the other numbers start at 0, so a zero-filled
    // record is not a default one.
    int16_t storedValue200 = 50;
    uint32_t onChipAccumulations = 0;
    double auxDelay = 0;
    int16_t auxDelayUnits = 0;
    int32_t errorChecking = 1;
    int16_t commandRepeats = 0;
    // The three channel arrays run in parallel, with indexes 0 to 3.
    double channelDelay[4] = {0, 0, 0, 0};
    double channelWidth[4] = {0, 0, 0, 0};
    int32_t channelSwitch[4] = {0, 0, 0, 0};
};

} // namespace timing
