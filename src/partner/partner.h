// The partner: private conversation and the game invitation between two copies of the program.
#pragma once

void SelectPartner(void);
void ProcessPeerCommand(const char* szSender, const char* szLine, short nCursor);
void PartnerLeft(void);
// The partner now goes by a new nickname: the conversation or the game goes on with it.
void PartnerRenamed(const char* szNewNick);
