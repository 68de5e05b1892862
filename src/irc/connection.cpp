// The one connection to the IRC server: the socket layer and receive buffers at start-up, connect
// and registration, disconnect, and the release of everything at exit.
#include <cstdio>
#include <cstring>
#include <new>

#include "app/appstate.h"
#include "app/frame.h"
#include "irc/irc.h"
#include "irc/send_queue.h"
#include "platform/winsock.h"
#include "resource_ids.h"

// Shows a start-up failure in the "%s" error box; no window exists yet, so the box has no owner.
static void StartUpError(const char* szText)
{
    MyMsgBox(0, szText, "Error", IDS_ERROR);
}

// What each number the socket layer can give means, in words.
static const struct {
    int nError;
    const char* szWords;
} SocketErrorTable[] = {
    {WSAEINTR, "interrupted"},
    {WSAEBADF, "bad handle"},
    {WSAEACCES, "permission denied"},
    {WSAEFAULT, "bad address"},
    {WSAEINVAL, "invalid argument"},
    {WSAEMFILE, "too many open sockets"},
    {WSAEWOULDBLOCK, "the outgoing queue is full"},
    {WSAEINPROGRESS, "operation in progress"},
    {WSAEALREADY, "operation already in progress"},
    {WSAENOTSOCK, "not a socket"},
    {WSAEDESTADDRREQ, "destination address required"},
    {WSAEMSGSIZE, "message too long"},
    {WSAENOPROTOOPT, "option not supported"},
    {WSAEAFNOSUPPORT, "address family not supported"},
    {WSAEADDRINUSE, "address already in use"},
    {WSAEADDRNOTAVAIL, "address not available"},
    {WSAENETDOWN, "network is down"},
    {WSAENETUNREACH, "network unreachable"},
    {WSAENETRESET, "connection dropped by the network"},
    {WSAECONNABORTED, "connection aborted"},
    {WSAECONNRESET, "connection reset by the server"},
    {WSAENOBUFS, "out of buffer space"},
    {WSAEISCONN, "already connected"},
    {WSAENOTCONN, "not connected"},
    {WSAESHUTDOWN, "connection shut down"},
    {WSAETIMEDOUT, "timed out"},
    {WSAECONNREFUSED, "connection refused"},
    {WSAEHOSTUNREACH, "host unreachable"},
    {WSASYSNOTREADY, "network not ready"},
    {WSAVERNOTSUPPORTED, "version not supported"},
    {WSANOTINITIALISED, "sockets not started"},
    {WSAETLSFAILED, "secure connection failed"},
    {WSAHOST_NOT_FOUND, "host not found"},
    {WSATRY_AGAIN, "host not found, try again later"},
    {WSANO_RECOVERY, "name server failure"},
    {WSANO_DATA, "no address for that name"},
};

const char* SocketErrorWords(int nError)
{
    for (size_t i = 0; i < sizeof(SocketErrorTable) / sizeof(SocketErrorTable[0]); i++)
        if (SocketErrorTable[i].nError == nError)
            return SocketErrorTable[i].szWords;
    return "unknown error";
}

// The connection is gone: one line says so, and nothing more is sent until the user connects again.
static void ConnectionLost(void)
{
    if (SendQueueLinkLost())
        OutputString("<KAVOT> Disconnected from the server.\r\n");
}

// Shows a failed socket call: its name, the number and what it means (with the layer's own reason
// when it has one, as for TLS).
static void ShowSocketFailure(const char* szCall, int nError)
{
    char szText[400];
    const char* szReason = WSAGetLastErrorReason();

    if (szReason != NULL && szReason[0] != '\0')
        snprintf(szText, sizeof(szText), "Error: %s() = %d (%s: %.300s)\r\n", szCall, (short)nError,
                 SocketErrorWords(nError), szReason);
    else
        snprintf(szText, sizeof(szText), "Error: %s() = %d (%s)\r\n", szCall, (short)nError,
                 SocketErrorWords(nError));
    OutputString(szText);
}

void ReportTransferFailure(const char* szCall, int nError)
{
    ShowSocketFailure(szCall, nError);
    if (nError != WSAEWOULDBLOCK)
        ConnectionLost();
}

void ServerClosedConnection(void)
{
    OutputString("Error: nBytesRecv = 0\r\n");
    ConnectionLost();
}

// Shows a failed socket call in the output pane with the error number and its meaning.
static short ReportSocketError(const char* szCall)
{
    short nError = (short)WSAGetLastError();

    ShowSocketFailure(szCall, nError);
    return nError;
}

// Allocates the receive buffers, starts the socket layer and learns the local host name.
int InitNetwork(void)
{
    WSADATA wsaData;
    char szText[120];
    int nResult;

    pTCP_Input_Buffer = new (std::nothrow) char[TCP_BUFFER_SIZE];
    if (pTCP_Input_Buffer == NULL) {
        StartUpError("Unable to malloc pTCP_Input_Buffer");
        return -1;
    }
    pLine_Buffer = new (std::nothrow) char[TCP_BUFFER_SIZE];
    if (pLine_Buffer == NULL) {
        StartUpError("Unable to malloc pLine_Buffer");
        delete[] pTCP_Input_Buffer;
        pTCP_Input_Buffer = NULL;
        return -1;
    }
    ResetLineBuffer();

    nResult = WSAStartup(0x0101, &wsaData);
    if (nResult != 0) {
        snprintf(szText, sizeof(szText), "Error: WSAStartup = %d", (short)nResult);
        StartUpError(szText);
        return nResult;
    }

    if (gethostname(AppState.szHostName, TEXT_FIELD_SIZE) != 0) {
        snprintf(szText, sizeof(szText), "Error: gethostname() = %d\r\nUsing \"KAVOT\"\r\n",
                 (short)WSAGetLastError());
        StartUpError(szText);
        strcpy(AppState.szHostName, "KAVOT");
    }
    AppState.szHostName[TEXT_FIELD_SIZE - 1] = '\0';
    return 0;
}

// The port setting read as a number: leading blanks, an optional sign, digits; 0 without digits.
static u_short PortFromSetting(const char* szPort)
{
    unsigned uValue = 0;
    int bNegative = 0;
    int i = 0;

    while (szPort[i] == ' ' || szPort[i] == '\t')
        i++;
    if (szPort[i] == '+' || szPort[i] == '-')
        bNegative = (szPort[i++] == '-');
    // Kept modulo 65536 as it goes, which is what the port's 16 bits keep of it anyway.
    while (szPort[i] >= '0' && szPort[i] <= '9')
        uValue = (uValue * 10 + (unsigned)(szPort[i++] - '0')) & 0xFFFF;
    if (bNegative)
        uValue = (0x10000 - uValue) & 0xFFFF;
    return (u_short)uValue;
}

// Finds the server's address: dotted text directly, anything else through a name lookup.
static int LookUpServer(u_long* puAddress)
{
    struct hostent* pHost;
    char cFirst = AppState.szIRCServer[0];

    if (cFirst >= '0' && cFirst <= '9') {
        *puAddress = inet_addr(AppState.szIRCServer);
        return 0;
    }
    pHost = gethostbyname(AppState.szIRCServer);
    if (pHost == NULL || pHost->h_addr_list == NULL || pHost->h_addr_list[0] == NULL)
        return -1;
    memcpy(puAddress, pHost->h_addr_list[0], 4);
    return 0;
}

// Sends one registration line "head text\r\n" in raw mode; the text is cut so the line fits.
static void SendRegistrationLine(const char* szHead, const char* szText)
{
    char szLine[TCP_BUFFER_SIZE];
    int nRoom = IRC_LINE_MAX - 2 - (int)strlen(szHead);

    snprintf(szLine, sizeof(szLine), "%s%.*s\r\n", szHead, nRoom < 0 ? 0 : nRoom, szText);
    SendToServer(szLine);
}

// Sends the USER line. Long host names are cut first so that nickname and host always go whole
// when they can, then the realname takes what room is left: the line never passes 512 bytes.
static void SendUserLine(void)
{
    char szHead[TCP_BUFFER_SIZE];
    int nNick = (int)strlen(AppState.szNickname);
    int nHost = (int)strlen(AppState.szHostName);
    int nFixed = 5 + nNick + 1 + 1 + 2 + 2;  // "USER ", blanks, " :", CR LF

    if (nFixed + 2 * nHost > IRC_LINE_MAX)
        nHost = (IRC_LINE_MAX - nFixed) / 2;
    snprintf(szHead, sizeof(szHead), "USER %s %.*s %.*s :", AppState.szNickname, nHost,
             AppState.szHostName, nHost, AppState.szHostName);
    SendRegistrationLine(szHead, AppState.szRealname);
}

// Marks the connection in the menu and on the button.
static void ShowConnected(int bConnected)
{
    CheckMenuItem(GetMenu(AppState.hwndMain), IDM_CONNECT,
                  MF_BYCOMMAND | (bConnected ? MF_CHECKED : MF_UNCHECKED));
    SetWindowTextA(AppState.hwndConnectButton, bConnected ? "Disconnect" : "Connect");
}

// A port written with a leading "+" (blanks before it aside) asks for TLS.
static int IsTlsPort(const char* szPort)
{
    while (*szPort == ' ' || *szPort == '\t')
        szPort++;
    return *szPort == '+';
}

// Opens the socket and connects it (blocking); on failure reports, closes and returns the error.
static short OpenConnection(void)
{
    struct sockaddr_in saLocal;
    struct sockaddr_in saServer;
    u_long uAddress = 0;
    short nError;

    AppState.sockServer = socket(AF_INET, SOCK_STREAM, 0);
    if (AppState.sockServer == INVALID_SOCKET)
        return ReportSocketError("socket");

    memset(&saLocal, 0, sizeof(saLocal));
    saLocal.sin_family = AF_INET;
    saLocal.sin_port = 0;
    saLocal.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(AppState.sockServer, (const struct sockaddr*)&saLocal, sizeof(saLocal)) != 0)
        nError = ReportSocketError("bind");
    else if (IsTlsPort(AppState.szIRCPort) &&
             setsockopt(AppState.sockServer, SOL_SOCKET, SO_KAVOT_TLS, AppState.szIRCServer,
                        (int)strlen(AppState.szIRCServer) + 1) != 0)
        nError = ReportSocketError("setsockopt");
    else if (LookUpServer(&uAddress) != 0)
        nError = ReportSocketError("gethostbyname");
    else {
        memset(&saServer, 0, sizeof(saServer));
        saServer.sin_family = AF_INET;
        saServer.sin_port = htons(PortFromSetting(AppState.szIRCPort));
        saServer.sin_addr.s_addr = uAddress;
        if (connect(AppState.sockServer, (const struct sockaddr*)&saServer, sizeof(saServer)) == 0)
            return 0;
        nError = ReportSocketError("connect");
    }
    // The socket is never used again; close it now rather than leak it.
    closesocket(AppState.sockServer);
    return nError;
}

// Connects to the server from the settings and sends the registration.
short ConnectToServer(void)
{
    char szText[TEXT_FIELD_SIZE + 40];
    u_long uNonBlocking = 1;
    short nError;

    if (AppState.bConnected)
        return 0;
    snprintf(szText, sizeof(szText), "Attempting to connect to %s\r\n", AppState.szIRCServer);
    OutputString(szText);

    nError = OpenConnection();
    if (nError != 0)
        return nError;
    ioctlsocket(AppState.sockServer, (long)FIONBIO, &uNonBlocking);
    ResetSendQueue();

    AppState.szChannel[0] = '\0';
    AppState.nSendMode = SEND_RAW;
    AppState.szPartner[0] = '\0';
    // A half line left from the last connection must not become the start of this one's first.
    ResetLineBuffer();

    if (strcmp(AppState.szIRCServer, szDefaultServer) == 0)
        SendToServer(KAVOT_VERSION_LINE);
    if (AppState.szPassword[0] != '\0')
        SendRegistrationLine("PASS ", AppState.szPassword);
    SendRegistrationLine("NICK ", AppState.szNickname);
    SendUserLine();

    AppState.nSendMode = SEND_INTERPRET;
    AppState.nRecvMode = SEND_INTERPRET;
    AppState.bConnected = 1;
    ShowConnected(1);
    return 0;
}

// Quits (leaving the channel locally first) and closes the socket.
int DisconnectFromServer(void)
{
    int nError;

    if (!AppState.bConnected)
        return 0;
    // What the user asked for still goes, then QUIT (never waiting: the socket closes next).
    SendQueueNow();
    SendInClass("/QUIT\r\n", SQ_IMMEDIATE);
    if (closesocket(AppState.sockServer) != 0) {
        nError = WSAGetLastError();
        // A handle the socket layer no longer knows has nothing left to close: count it closed,
        // or the main loop would retry the failing close on every pass.
        if (nError != WSAEWOULDBLOCK && nError != WSAENOTSOCK) {
            ReportSocketError("closesocket");
            return nError;
        }
    }
    // After a loss nothing is sent until the next connect; after the user's own disconnect a typed
    // line still meets the closed socket and says so.
    CloseSendQueue();
    AppState.bConnected = 0;
    ShowConnected(0);
    return 0;
}

// Releases the buffers, quits if still connected and ends the socket layer.
int CleanupNetwork(void)
{
    if (pLine_Buffer != NULL) {
        delete[] pLine_Buffer;
        pLine_Buffer = NULL;
    }
    if (pTCP_Input_Buffer != NULL) {
        delete[] pTCP_Input_Buffer;
        pTCP_Input_Buffer = NULL;
    }
    DisconnectFromServer();
    WSACleanup();
    return 0;
}
