// The pace at which lines leave for the server, so that it never sees a flood: a burst of 5 lines,
// then one line every 2 seconds. What the user asked for waits its turn and is never dropped; an
// automatic answer that would wait more than 10 seconds is dropped; PONG and the registration never
// wait. Every line that leaves (and its echo, shown as it leaves) goes through here.
#pragma once

#include "platform/win.h"

// The classes of outgoing lines.
#define SQ_IMMEDIATE 0  // PONG, registration: sent at once
#define SQ_USER 1       // typed by the user, or an action the user took: waits its turn
#define SQ_AUTOMATIC 2  // an answer the program gives by itself: dropped if it would wait > 10 s

#define SQ_BURST 5
#define SQ_INTERVAL_MS 2000
#define SQ_AUTOMATIC_WAIT_MS 10000
#define IDT_SENDQUEUE 1  // the main window's timer that lets waiting lines go

// Sends text as SendToServer does (interpreted or raw as the send mode says), as an automatic answer:
// busy letters, declines, CTCP answers. A CTCP answer is a command: "/NOTICE nick :\001VERSION
// ...\001\r\n". The result is SendToServer's.
int SendAutomaticAnswer(const char* text);
// The same in any class (SQ_IMMEDIATE for a QUIT that must not wait).
int SendInClass(const char* text, int nClass);

// Sends a chat text to szTarget as PRIVMSG lines, split at the last blank that fits (a word longer
// than a message between UTF-8 characters) so that every line the server relays, with the user's own
// ":nick!user@host " in front, stays within 512 bytes. szCtcp, when not NULL, wraps each part as a
// CTCP message of that verb ("ACTION" for /me). szEchoHead, when not NULL, is shown in front of each
// part as it leaves (as "<nick> " for chat), the part and CR LF after it. nLength is the text's
// length in bytes (it holds no line break). Returns the bytes taken for the first part, or
// SOCKET_ERROR (-1) when nothing could be sent.
int SendChatText(const char* szTarget, const char* szText, int nLength, const char* szCtcp,
                 const char* szEchoHead);

// The class that lines handed on now belong to (SQ_USER unless SendAutomaticAnswer or the raw send
// mode says otherwise).
int CurrentSendClass(void);

// Hands one complete line (CR LF included, at most 512 bytes) to the pace: szEcho, when not NULL, is
// shown in the output pane when it leaves. Raw pieces of a line (not ending in LF) are taken as
// SQ_IMMEDIATE. Returns nLength when it was sent or is waiting, 0 when an automatic answer was
// dropped or there is no connection, SOCKET_ERROR when the send failed.
int QueueServerLine(const char* pLine, int nLength, int nClass, const char* szEcho);

// Lets the lines whose turn has come go (the main window's WM_TIMER IDT_SENDQUEUE).
void FlushSendQueue(void);
// Sends every waiting line that the user asked for at once (before QUIT), dropping automatic ones.
void SendQueueNow(void);
// A new connection: empty queue, whole budget, prefix unknown, lines may leave.
void ResetSendQueue(void);
// The connection the last ResetSendQueue began is lost: what waits is dropped, and nothing leaves
// until the next ResetSendQueue. TRUE when it was up until now (the loss is news).
int SendQueueLinkLost(void);
// The user disconnects: what waits is dropped (a lost link stays lost).
void CloseSendQueue(void);
int SendQueueLength(void);
// How long a user line handed on now would wait for its turn, in ms (0: it leaves at once).
long SendQueueDelay(void);
// FALSE after the connection was lost, until the next connect.
int ServerLinkUp(void);

// The user's own "nick!user@host" as the server reports it (001 or the JOIN echo); NULL forgets it.
void SetOwnMask(const char* pMask, int nLength);
// The bytes ":nick!user@host " takes in front of a relayed line (100 while unknown).
int OwnPrefixLength(void);
