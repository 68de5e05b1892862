// The partner: private conversation and the game invitation between two copies of the program.
#pragma once

void SelectPartner(void);
void ProcessPeerCommand(const char* szSender, const char* szLine, short nCursor);
void PartnerLeft(void);
