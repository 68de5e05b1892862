// Go-Moku inside the subsystem: the two private board messages and the coin generator, shared by
// the board window and the game protocol.
#pragma once

#include "platform/win.h"

// WM_GAMERESET and WM_GAMECOMMAND as the board window hands them on; both return 0.
LRESULT GameResetMessage(HWND hwnd);
LRESULT GameCommandMessage(HWND hwnd, WPARAM wParam, LPARAM lParam);

// The program's one 15-bit pseudo-random generator, from which the coins are drawn.
void SeedCoins(DWORD dwSeed);
unsigned NextCoin(void);
