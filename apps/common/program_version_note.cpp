// The file version of a program, read back by programVersion(). Compiled into each program's
// executable itself (orvx_program_version in CMake), since a note in a static library that
// nothing references would not be linked.
#include "platform/file_version.h"

ORVX_EMBED_FILE_VERSION(ORVX_VERSION_MAJOR, ORVX_VERSION_MINOR, ORVX_VERSION_BUILD,
                        ORVX_VERSION_REVISION);
