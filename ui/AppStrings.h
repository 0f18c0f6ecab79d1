// The program's string table: the texts that code addresses by numeric id
// (captions, messages, profile sections, document-template strings). Constant
// data read from any thread.
#pragma once

#include <QString>
#include <optional>

namespace app {

// Ids used by several files; the table in AppStrings.cpp holds the texts.
enum StringId : unsigned
{
    IDS_RES_CORVANA_EDITION = 88,
    IDS_RES_LUMETRA_EDITION = 89,
    IDS_RES_FORCE_FACTORY_DEFAULTS = 90,
    IDS_RES_ABSORBANCE_GROUP = 91,
    IDS_COMPANY_KEY = 83,
    IDS_MAINFRAME_TITLE = 805,
    IDS_OLE_INIT_FAILED = 952,
    IDS_DIRECTORIES_SECTION = 972,
    IDS_STARTUP_ENTRY = 961,
    IDS_CAPTION_FORMAT = 1008,
    IDS_SEV_ERROR = 1009,
    IDS_SEV_FATAL = 1010,
    IDS_SEV_INFORMATION = 1011,
    IDS_SEV_SEVERE = 1012,
    IDS_SEV_WARNING = 1013,
    IDS_MAINFRAME_PLACEMENT = 1110,
    IDS_WINDOWS_SECTION = 1123,
    IDS_TEMPLATE_KXD = 1974,
    IDS_TEMPLATE_TIFF = 1975,
    IDS_TEMPLATE_TIFF8 = 1976,
    IDS_TEMPLATE_STAT = 1977,
    IDS_TEMPLATE_PRINT = 1978,
    IDS_TEMPLATE_MACRO = 1979,
    IDS_TEMPLATE_BLEMISH = 2277,
    IDS_TEMPLATE_ASCII = 2596,
    IDS_LAST_ACTIVE_PAGE = 2177,
    IDS_PREFERENCES_SECTION = 2590,
    IDS_DEFAULT_FILE_TYPE_ENTRY = 2591,
    IDS_COMMENT_LENGTH = 2730,
    IDS_INVALID_INPUT = 6235,
    IDS_REG_SOFTWARE = 7493,
    IDS_REG_SEPARATOR = 7494,
    IDS_APP_TITLE = 57344,
};

// The text of a string id; nullopt when the program has no such string.
std::optional<QString> FindAppString(unsigned id);
// The text, or an empty string for an unknown id.
QString LoadAppString(unsigned id);

} // namespace app
