// The settings file KAVOT.ini: read once at start-up by plain text search, rewritten whole on Setup OK.
// The server password itself lives in the desktop's secret store; the file holds only a marker naming it.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/appstate.h"
#include "app/frame.h"
#include "irc/scan.h"
#include "platform/files.h"
#include "platform/secrets.h"
#include "settings/secret_id.h"
#include "settings/settings.h"

static const char szIniName[] = "KAVOT.ini";
static const char szNewSuffix[] = ".new";
static const char szWriteError[] = "Error writing KAVOT.INI\r\n";

// The marker written as the Password value: "{kavot-secret:" 16 hex digits "}".
static const char szMarkerHead[] = "{kavot-secret:";
static const char szMarkerTail[] = "}";
#define MARKER_ID_LEN SECRET_ID_LEN
#define MARKER_LEN (sizeof(szMarkerHead) - 1 + MARKER_ID_LEN + sizeof(szMarkerTail) - 1)

// The secret store's name for a password: a fixed head and the marker's id.
static const char szTargetHead[] = "KAVOT/server-password/";
static const char szSecretComment[] = "KAVOT server password";
static const char szSecretUser[] = "KAVOT";

static const char szNoStoreRead[] =
    "<KAVOT> No secret store is available: the saved server password could not be read.\r\n";
static const char szCannotRead[] =
    "<KAVOT> The saved server password could not be read from the secret store.\r\n";
static const char szNoStoreWrite[] =
    "<KAVOT> No secret store is available: the server password is kept for this session only.\r\n";
static const char szCannotStore[] =
    "<KAVOT> The server password could not be stored: it is kept for this session only.\r\n";
static const char szDismissedRead[] =
    "<KAVOT> The secret store was not unlocked: the saved server password was not read.\r\n";
static const char szLockedRead[] =
    "<KAVOT> The secret store is locked: the saved server password could not be read.\r\n";
static const char szDismissedWrite[] =
    "<KAVOT> The secret store was not unlocked: the server password is kept for this session only.\r\n";
static const char szLockedWrite[] =
    "<KAVOT> The secret store is locked: the server password is kept for this session only.\r\n";
static const char szKeptInClear[] =
    "<KAVOT> The server password is stored in the clear in KAVOT.ini, since no secret store took it. "
    "To move it into one, start your desktop's keyring and close Setup with OK.\r\n";

// What the last read or write learnt about the marker in the file: which marker, whether its
// secret was had, and the password it names. Lets a rewrite keep a marker it cannot renew.
static char szKnownMarker[TEXT_FIELD_SIZE];
static char szKnownPassword[TEXT_FIELD_SIZE];
static int bKnownResolved;

// The notice ReadSettings keeps until the output pane exists; empty when there is none.
static char szPendingNotice[TEXT_FIELD_SIZE];

// Whether the user has been told, this session, that the password stays in the clear.
static int bToldInClear;

// Reads at most SETTINGS_READ_MAX characters of a file as a text-mode read would (CR LF as LF).
static int ReadSettingsText(const char* szFileName, char* szBuffer)
{
    FILE* pFile = std::fopen(szFileName, "rb");
    if (pFile == NULL)
        return 0;
    int nLen = 0;
    while (nLen < SETTINGS_READ_MAX) {
        int c = std::fgetc(pFile);
        if (c == EOF)
            break;
        if (c == '\r') {
            int cNext = std::fgetc(pFile);
            if (cNext == '\n')
                c = '\n';
            else if (cNext != EOF)
                std::ungetc(cNext, pFile);
        }
        szBuffer[nLen++] = (char)c;
    }
    szBuffer[nLen] = 0;
    std::fclose(pFile);
    return 1;
}

// Finds a key and puts the cursor on its value; returns 0 when the key is not in the text.
static int FindKeyValue(const char* szText, const char* szKey, short* pnCursor)
{
    const char* pFound = std::strstr(szText, szKey);
    if (pFound == NULL)
        return 0;
    *pnCursor = (short)(pFound - szText + (short)std::strlen(szKey));
    SkipSpaces(szText, pnCursor);
    if (szText[*pnCursor] == '=')
        (*pnCursor)++;
    SkipSpaces(szText, pnCursor);
    return 1;
}

// Copies a word value: it ends at the first character that, as a signed 8-bit number, is 32 or less.
static void CopyWordValue(const char* szText, short nCursor, char* szField)
{
    int i = 0;
    while ((signed char)szText[nCursor] > 32)
        szField[i++] = szText[nCursor++];
    szField[i] = 0;
}

// Copies a line value: it ends at the first NUL, CR or LF.
static void CopyLineValue(const char* szText, short nCursor, char* szField)
{
    int i = 0;
    while (szText[nCursor] != 0 && szText[nCursor] != '\r' && szText[nCursor] != '\n')
        szField[i++] = szText[nCursor++];
    szField[i] = 0;
}

// Reads one word-valued key into its field, or gives it its default when the key is absent.
static void ReadWordKey(const char* szText, const char* szKey, char* szField, const char* szDefault)
{
    short nCursor = 0;
    if (FindKeyValue(szText, szKey, &nCursor))
        CopyWordValue(szText, nCursor, szField);
    else
        std::snprintf(szField, TEXT_FIELD_SIZE, "%s", szDefault);
}

// Judges ShowList: only "FALSE" or a non-empty prefix of it, exact case, turns the list off.
static int ReadShowList(const char* szText)
{
    short nStart = 0;
    if (!FindKeyValue(szText, "ShowList", &nStart))
        return 1;
    short nEnd = nStart;
    SkipToSpace(szText, &nEnd);
    if (nEnd == nStart)
        return 1;
    return std::strncmp(szText + nStart, "FALSE", (size_t)(nEnd - nStart)) == 0 ? 0 : 1;
}

// Tells whether a value is our marker; if so copies its 16-digit id (with its NUL) to szId.
static int ParseMarker(const char* szValue, char* szId)
{
    size_t nHead = sizeof(szMarkerHead) - 1;
    if (std::strlen(szValue) != MARKER_LEN || std::strncmp(szValue, szMarkerHead, nHead) != 0)
        return 0;
    if (std::strcmp(szValue + nHead + MARKER_ID_LEN, szMarkerTail) != 0)
        return 0;
    for (int i = 0; i < MARKER_ID_LEN; i++) {
        char c = szValue[nHead + i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return 0;
    }
    std::memcpy(szId, szValue + nHead, MARKER_ID_LEN);
    szId[MARKER_ID_LEN] = 0;
    return 1;
}

// Builds the secret store's target name for a marker id.
static void MakeTargetName(const char* szId, char* szTarget, size_t nSize)
{
    std::snprintf(szTarget, nSize, "%s%s", szTargetHead, szId);
}

// The notice for a failed read or store of the password, by what the secret store reported.
static const char* SecretFailureNotice(int bStore)
{
    switch (GetLastError()) {
    case ERROR_NO_SUCH_LOGON_SESSION:
        return bStore ? szNoStoreWrite : szNoStoreRead;
    case ERROR_CANCELLED:
        return bStore ? szDismissedWrite : szDismissedRead;
    case ERROR_LOCKED:
        return bStore ? szLockedWrite : szLockedRead;
    default:
        return bStore ? szCannotStore : szCannotRead;
    }
}

// Keeps a notice for the output pane until it exists.
static void KeepNotice(const char* szText)
{
    std::snprintf(szPendingNotice, sizeof(szPendingNotice), "%s", szText);
}

// Turns a marker read from the file back into the password; on failure leaves it empty and keeps a notice.
static void ResolveMarker(const char* szMarker, const char* szId)
{
    char szTarget[64];
    PCREDENTIALA pCred = NULL;
    MakeTargetName(szId, szTarget, sizeof(szTarget));
    std::snprintf(szKnownMarker, sizeof(szKnownMarker), "%s", szMarker);
    AppState.szPassword[0] = 0;
    if (!CredReadA(szTarget, CRED_TYPE_GENERIC, 0, &pCred)) {
        KeepNotice(SecretFailureNotice(0));
        szKnownPassword[0] = 0;
        bKnownResolved = 0;
        return;
    }
    size_t nLen = pCred->CredentialBlobSize;
    if (nLen > TEXT_FIELD_SIZE - 1)
        nLen = TEXT_FIELD_SIZE - 1;
    if (nLen > 0 && pCred->CredentialBlob != NULL)
        std::memcpy(AppState.szPassword, pCred->CredentialBlob, nLen);
    AppState.szPassword[nLen] = 0;
    CredFree(pCred);
    std::snprintf(szKnownPassword, sizeof(szKnownPassword), "%s", AppState.szPassword);
    bKnownResolved = 1;
}

// Reads the password: a marker names a secret in the store, any other value is the password itself.
static void ReadPassword(const char* szText)
{
    char szValue[TEXT_FIELD_SIZE];
    char szId[MARKER_ID_LEN + 1];
    ReadWordKey(szText, "Password", szValue, "");
    szKnownMarker[0] = 0;
    szKnownPassword[0] = 0;
    bKnownResolved = 0;
    if (ParseMarker(szValue, szId))
        ResolveMarker(szValue, szId);
    else
        std::snprintf(AppState.szPassword, TEXT_FIELD_SIZE, "%s", szValue);
}

// Fills the six settings of AppState from KAVOT.ini, with defaults for what is not there.
void ReadSettings(void)
{
    char szText[SETTINGS_READ_MAX + 1];
    if (!ReadSettingsText(szIniName, szText))
        szText[0] = 0;
    short nCursor = 0;
    ReadWordKey(szText, "Nickname", AppState.szNickname, "Zorvel");
    if (FindKeyValue(szText, "Realname", &nCursor))
        CopyLineValue(szText, nCursor, AppState.szRealname);
    else
        std::snprintf(AppState.szRealname, TEXT_FIELD_SIZE, "%s", "Sir Zorvel of Pellmark");
    ReadPassword(szText);
    ReadWordKey(szText, "IRCServer", AppState.szIRCServer, szDefaultServer);
    ReadWordKey(szText, "IRCPort", AppState.szIRCPort, "6667");
    AppState.bShowList = ReadShowList(szText);
}

// Shows what reading the settings had to tell the user, once the output pane exists.
void ShowSettingsNotices(void)
{
    if (szPendingNotice[0] == 0)
        return;
    OutputString(szPendingNotice);
    szPendingNotice[0] = 0;
}

// Reads the Password value of the file about to be rewritten; returns whether it is a marker,
// whose id it then copies to szId.
static int CurrentFileValue(char* szValue, char* szId)
{
    char szText[SETTINGS_READ_MAX + 1];
    szValue[0] = 0;
    if (!ReadSettingsText(szIniName, szText))
        return 0;
    ReadWordKey(szText, "Password", szValue, "");
    return ParseMarker(szValue, szId);
}

// Stores the password in the secret store under szId; returns 0 if it can't.
static int WriteSecret(const char* szId)
{
    char szTarget[64];
    CREDENTIALA cred;
    MakeTargetName(szId, szTarget, sizeof(szTarget));
    std::memset(&cred, 0, sizeof(cred));
    cred.Type = CRED_TYPE_GENERIC;
    cred.TargetName = szTarget;
    cred.Comment = (LPSTR)szSecretComment;
    cred.CredentialBlobSize = (DWORD)std::strlen(AppState.szPassword);
    cred.CredentialBlob = (LPBYTE)AppState.szPassword;
    cred.Persist = CRED_PERSIST_LOCAL_MACHINE;
    cred.UserName = (LPSTR)szSecretUser;
    return CredWriteA(&cred, 0) ? 1 : 0;
}

// Stores the password in the secret store under szId; returns 0 (after telling the user) if it can't.
static int StorePassword(const char* szId)
{
    if (WriteSecret(szId))
        return 1;
    OutputString(SecretFailureNotice(1));
    return 0;
}

// Whether the file's marker is the one last seen naming exactly the password now in effect.
static int MarkerStillNames(const char* szMarker, int bResolvedOnly)
{
    if (std::strcmp(szMarker, szKnownMarker) != 0)
        return 0;
    if (bResolvedOnly && !bKnownResolved)
        return 0;
    return std::strcmp(AppState.szPassword, szKnownPassword) == 0;
}

// What WriteSettings decided about the password: the value to write, and a secret to drop afterwards.
typedef struct tagPASSWORDPLAN {
    char szValue[TEXT_FIELD_SIZE];
    char szDeleteId[MARKER_ID_LEN + 1];  // the old secret, dropped once the new file is in place
    char szNewId[MARKER_ID_LEN + 1];     // a secret made for this write, dropped if the write fails
    int bResolved;
} PASSWORDPLAN;

// Sets the plan's value to a marker for szId.
static void PlanMarker(PASSWORDPLAN* pPlan, const char* szId)
{
    std::snprintf(pPlan->szValue, sizeof(pPlan->szValue), "%s%s%s", szMarkerHead, szId, szMarkerTail);
}

// Decides the Password value. A changed password goes under a fresh secret, so that until the new
// file is in place the old file's marker still names the old password; a plain password of an
// older file stays as it is when no secret store takes it.
static void PlanPassword(PASSWORDPLAN* pPlan)
{
    char szOldValue[TEXT_FIELD_SIZE];
    char szOldId[MARKER_ID_LEN + 1];
    int bOld = CurrentFileValue(szOldValue, szOldId);
    std::memset(pPlan, 0, sizeof(*pPlan));
    if (AppState.szPassword[0] == 0) {
        // A marker whose secret could not be read and was not re-entered is kept, not thrown away.
        if (bOld && MarkerStillNames(szOldValue, 0) && !bKnownResolved)
            std::snprintf(pPlan->szValue, sizeof(pPlan->szValue), "%s", szOldValue);
        else if (bOld)
            std::snprintf(pPlan->szDeleteId, sizeof(pPlan->szDeleteId), "%s", szOldId);
        return;
    }
    if (bOld && MarkerStillNames(szOldValue, 1)) {
        std::snprintf(pPlan->szValue, sizeof(pPlan->szValue), "%s", szOldValue);
        pPlan->bResolved = 1;
        return;
    }
    char szId[MARKER_ID_LEN + 1];
    NewSecretId(szId);
    int bInClear = !bOld && std::strcmp(szOldValue, AppState.szPassword) == 0;
    if (bInClear ? WriteSecret(szId) : StorePassword(szId)) {
        PlanMarker(pPlan, szId);
        std::snprintf(pPlan->szNewId, sizeof(pPlan->szNewId), "%s", szId);
        if (bOld)
            std::snprintf(pPlan->szDeleteId, sizeof(pPlan->szDeleteId), "%s", szOldId);
        pPlan->bResolved = 1;
    } else if (bInClear) {
        std::snprintf(pPlan->szValue, sizeof(pPlan->szValue), "%s", szOldValue);
        if (!bToldInClear)
            OutputString(szKeptInClear);
        bToldInClear = 1;
    }
}

// Writes one piece of the file; returns 0 if it did not all go out.
static int WritePiece(FILE* pFile, const char* szPiece)
{
    size_t nLen = std::strlen(szPiece);
    return nLen == 0 || std::fwrite(szPiece, 1, nLen, pFile) == nLen;
}

// Writes the seven lines to the new file; returns 0 on any failure.
static int WritePieces(FILE* pFile, const char* szPasswordValue)
{
    const char* aPieces[] = {
        "[KAVOT]\r\n", "Nickname=", AppState.szNickname, "\r\nRealname=", AppState.szRealname,
        "\r\nPassword=", szPasswordValue, "\r\nIRCServer=", AppState.szIRCServer, "\r\nIRCPort=",
        AppState.szIRCPort, AppState.bShowList ? "\r\nShowList=TRUE" : "\r\nShowList=FALSE", "\r\n"};
    for (const char* szPiece : aPieces)
        if (!WritePiece(pFile, szPiece))
            return 0;
    return 1;
}

// The file the settings live in: KAVOT.ini, or the file a symbolic link of that name leads to.
// Returns 0 for a link that leads round in circles.
static int SettingsTarget(std::string* pTarget)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path path = szIniName;
    for (int nHops = 0; fs::is_symlink(fs::symlink_status(path, ec)); nHops++) {
        fs::path link = fs::read_symlink(path, ec);
        if (ec || nHops == 40)
            return 0;
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    *pTarget = path.string();
    return 1;
}

// Puts the written new file in the target's place; an existing target lends it its mode and owner.
static int PutInPlace(const std::string& sNew, const std::string& sTarget)
{
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(sTarget, ec)))
        return ReplaceFileA(sTarget.c_str(), sNew.c_str(), NULL, 0, NULL, NULL) ? 1 : 0;
    return std::rename(sNew.c_str(), sTarget.c_str()) == 0;
}

// Whether the settings file may be written: it is absent, or it opens for writing (unchanged).
static int TargetWritable(const std::string& sTarget)
{
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(sTarget, ec)))
        return 1;
    FILE* pFile = std::fopen(sTarget.c_str(), "r+b");
    if (pFile == NULL)
        return 0;
    std::fclose(pFile);
    return 1;
}

// Writes the new file beside the target and puts it in its place; the old file stays whole on failure.
static int ReplaceSettingsFile(const char* szPasswordValue)
{
    std::string sTarget;
    if (!SettingsTarget(&sTarget) || !TargetWritable(sTarget))
        return 0;
    std::string sNew = sTarget + szNewSuffix;
    // What an interrupted write left is dropped; the new file is made afresh, never written through
    // a link or into something else of that name (a folder stays, and the write fails).
    std::error_code ec;
    std::filesystem::file_status st = std::filesystem::symlink_status(sNew, ec);
    if (std::filesystem::is_regular_file(st) || std::filesystem::is_symlink(st))
        std::remove(sNew.c_str());
    FILE* pFile = std::fopen(sNew.c_str(), "wbx");
    if (pFile == NULL)
        return 0;
    int bOk = WritePieces(pFile, szPasswordValue);
    if (std::fflush(pFile) != 0)
        bOk = 0;
    if (std::fclose(pFile) != 0)
        bOk = 0;
    if (bOk && !PutInPlace(sNew, sTarget))
        bOk = 0;
    if (!bOk)
        std::remove(sNew.c_str());
    return bOk;
}

// Drops a secret from the store by its marker id; failures change nothing the user relies on.
static void DeleteSecret(const char* szId)
{
    char szTarget[64];
    MakeTargetName(szId, szTarget, sizeof(szTarget));
    CredDeleteA(szTarget, CRED_TYPE_GENERIC, 0);
}

// Rewrites KAVOT.ini from the six settings in AppState, the password protected.
void WriteSettings(void)
{
    PASSWORDPLAN plan;
    PlanPassword(&plan);
    if (!ReplaceSettingsFile(plan.szValue)) {
        if (plan.szNewId[0] != 0)
            DeleteSecret(plan.szNewId);
        OutputString(szWriteError);
        return;
    }
    if (plan.szDeleteId[0] != 0)
        DeleteSecret(plan.szDeleteId);
    std::snprintf(szKnownMarker, sizeof(szKnownMarker), "%s", plan.szValue);
    std::snprintf(szKnownPassword, sizeof(szKnownPassword), "%s", plan.szValue[0] ? AppState.szPassword : "");
    bKnownResolved = plan.bResolved;
}
