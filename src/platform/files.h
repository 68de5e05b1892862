// Files: replacing a file by another in one step, the replacement taking the replaced file's place
// and identity (its access mode and owner).
#pragma once

#include "platform/win.h"

// Gives lpReplacementFileName the mode of lpReplacedFileName and, as far as the process may set
// them, its owner and group, then renames it over lpReplacedFileName. The replaced file must exist;
// on any failure it is left as it was. No backup is made: lpBackupFileName, lpExclude and
// lpReserved must be NULL and dwReplaceFlags 0.
BOOL ReplaceFileA(LPCSTR lpReplacedFileName, LPCSTR lpReplacementFileName, LPCSTR lpBackupFileName,
                  DWORD dwReplaceFlags, LPVOID lpExclude, LPVOID lpReserved);
