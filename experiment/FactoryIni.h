// The factory-defaults INI file ("VIZOZER.INI" or a chosen *.ini): loading one
// controller section into a configured controller, collecting the current
// controller's values and writing them in the aligned line format.
// User-interface thread (start-up and the factory-defaults dialogs).
#pragma once

#include <QString>
#include <cstdint>

struct FactoryDefaultsRecord
{
    int32_t controllerNumber = 0;
    float exposureSeconds = 0.0f;
    int32_t controllerType = 0;
    int32_t controllerVersion = 0;
    int32_t detectorType = 0;
    int32_t interfaceType = 0;
    int32_t ioAddress = 0;
    int32_t interruptLevel = 0;
    int32_t adcType = 0;
    int32_t adcRate = 0;
    int32_t adcResolution = 0;
    int32_t computerBus = 0;
    int32_t gain = 0;
    int32_t edgeTrigger = 0;
    int32_t bitAdjust = 0;
    int32_t shutterType = 0;
    int32_t readoutMode = 0;
    int32_t userDefinedChip = 0;
    int32_t userDefinedTiming = 0;
    int32_t activeRows = 0, activeColumns = 0, rowPreDummies = 0, rowPostDummies = 0, columnPreDummies = 0,
            columnPostDummies = 0;
    int32_t headSelect = 0, headStyle = 0, special1Mhz = 0;
    int32_t horzPhase = 0, horzCurrentClock = 0, horzDefaultClock = 0, vertPhase = 0, vertCurrentClock = 0,
            vertDefaultClock = 0;
    int32_t minBlockSize = 0, numberMinBlocks = 0;
    int32_t stripsPerClean = 0;
    int32_t rotate = 0, reverse = 0, flip = 0;
    int32_t gpibAddress = 0;
    int32_t controllerGpibAddress = 0;
    int32_t imageDisplay = 0;
    float detectorTemperature = 0.0f;
    int32_t hwLutType = 0;
    int32_t createdByTextId = 0;
    // Texts of up to 50 characters (comments 160); longer texts are cut.
    QString controllerName, invoiceNumber, creationDate, detectorSerialNumber, controllerSerialNumber,
        pulserType;
    QString comments[5];
};

constexpr int kFactoryTextLength = 50;
constexpr int kFactoryCommentLength = 160;

// The default factory file: for reading the existing "vizozer.ini" (any case)
// of the user's data folder, then of the share folders; for writing the one
// in the user's data folder. Empty when the build names no default file.
QString GetFactoryIniFileName(bool forWriting = false);

// Loads controller section controllerNumber (1 when 0) and configures that
// controller. FALSE when the file cannot be opened, its version is missing or
// below 2.0, or a value is missing or refused (with a message for the last).
bool LoadFactoryIniFile(int32_t controllerNumber, const QString& path);

// Reads controller section controllerNumber (1 when 0) into the record
// without touching the registry, the controllers or the user; FALSE when the
// load would fail.
bool ReadFactoryIniRecord(int32_t controllerNumber, const QString& path, FactoryDefaultsRecord& record);

// Fills the controller fields of the record from the current controller;
// FALSE (record untouched) without one.
bool CollectFactoryDefaults(FactoryDefaultsRecord& record);

// Writes the file (the default file for an empty path) from a collected
// record; asks before overwriting an existing file. customer may be null.
bool WriteFactoryIniFile(const QString& path, const QString* customer, const FactoryDefaultsRecord& record);

// The text of a created-by text id ("INI_FileCreatedBy"); the saver passes the origin "Factory".
constexpr int32_t kFactoryOriginTextId = 7318;
QString FactoryCreatedByText(int32_t textId);
