// The user's secrets, kept by the desktop's secret store (the Secret Service), in the shape of the
// credential calls: a generic credential named by its target, holding a blob of bytes.
#pragma once

#include "platform/win.h"

#define CRED_TYPE_GENERIC 1
#define CRED_PERSIST_LOCAL_MACHINE 2

// Errors reported by GetLastError after a credential call fails.
#define ERROR_SUCCESS 0
#define ERROR_INVALID_PARAMETER 87
#define ERROR_NOT_FOUND 1168
#define ERROR_NO_SUCH_LOGON_SESSION 1312  // no secret store answers on this desktop
#define ERROR_CANCELLED 1223              // the user dismissed the store's unlock prompt
#define ERROR_LOCKED 212                  // the store is locked and was not unlocked

typedef struct _CREDENTIALA {
    DWORD Flags;
    DWORD Type;
    LPSTR TargetName;
    LPSTR Comment;
    DWORD CredentialBlobSize;
    LPBYTE CredentialBlob;
    DWORD Persist;
    LPSTR UserName;
} CREDENTIALA, *PCREDENTIALA;

// Stores (or replaces) the credential named by Credential->TargetName.
BOOL CredWriteA(PCREDENTIALA Credential, DWORD Flags);
// Each call waits for the store, the windows repainting meanwhile; a locked store asks the user to
// unlock it, and the call waits for the answer as long as the user needs.
// Reads a credential; on success *Credential is platform storage to be released with CredFree.
BOOL CredReadA(LPCSTR TargetName, DWORD Type, DWORD Flags, PCREDENTIALA* Credential);
BOOL CredDeleteA(LPCSTR TargetName, DWORD Type, DWORD Flags);
void CredFree(PVOID Buffer);  // only what CredReadA gave, once; anything else is left alone
DWORD GetLastError(void);
