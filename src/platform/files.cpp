// Files: ReplaceFileA over POSIX stat, chmod, chown and rename.
#include "platform/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

BOOL ReplaceFileA(LPCSTR lpReplacedFileName, LPCSTR lpReplacementFileName, LPCSTR lpBackupFileName,
                  DWORD dwReplaceFlags, LPVOID lpExclude, LPVOID lpReserved)
{
    struct stat st;
    if (!lpReplacedFileName || !lpReplacementFileName || lpBackupFileName || dwReplaceFlags || lpExclude ||
        lpReserved)
        return FALSE;
    if (stat(lpReplacedFileName, &st) != 0 || !S_ISREG(st.st_mode))
        return FALSE;
    // The owner first: a change of owner may clear the set-id bits that the mode then restores.
    if (chown(lpReplacementFileName, st.st_uid, st.st_gid) != 0)
        (void)!chown(lpReplacementFileName, (uid_t)-1, st.st_gid);  // an ordinary user keeps the group
    if (chmod(lpReplacementFileName, st.st_mode & 07777) != 0)
        return FALSE;
    return std::rename(lpReplacementFileName, lpReplacedFileName) == 0 ? TRUE : FALSE;
}
