// The file version of libOrvxlib.so, read back by ORVX_GetDllVer. Only the shared library
// carries it, so programs that link the library's code statically report no version.
#include "platform/file_version.h"

ORVX_EMBED_FILE_VERSION(ORVX_VERSION_MAJOR, ORVX_VERSION_MINOR, ORVX_VERSION_BUILD,
                        ORVX_VERSION_REVISION);
