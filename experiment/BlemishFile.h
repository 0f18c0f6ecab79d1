// The blemish file (".BLE"): a count line, then one "0" or "1" line per pixel,
// lines ending in CR LF. Read at the start of a run by the blemish stage and
// written by the blemish set-up. User-interface thread.
#pragma once

#include <QString>
#include <cstdint>

// n when the whole file is valid and holds exactly n flags (the destination is
// then written); 0 after "Error Reading Blemish File %s !", destination untouched.
uint32_t ReadBlemishFile(const QString& path, int32_t* destination, uint32_t n);
// TRUE when written, or when the user chose not to overwrite an existing file;
// FALSE after "Error Writing Blemish File %s !".
int32_t WriteBlemishFile(const QString& path, uint32_t n, const int32_t* flags, bool askBeforeOverwrite);
