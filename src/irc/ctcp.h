// Automatic answers to CTCP requests (VERSION, PING, TIME), at most one per sender every 2 s.
#pragma once

// Answers the request szWord (with its argument) from szSender, if it is one the program answers
// and the sender has not had an answer in the last 2 s.
void AnswerCtcpRequest(const char* szSender, const char* szWord, const char* szArgument);
// Sends one automatic answer line (CR LF included) to the server.
void SendAutomaticAnswer(const char* szLine);
