// IRC's formatting codes (bold, colours, italics, underline, reverse, reset) taken out of texts
// before they are shown.
#pragma once

// Copies szSource into szDest (nDestSize bytes, terminated) without formatting codes; returns how
// many bytes of szSource it read (all of it unless szDest filled up). A code is never cut in two.
int RemoveFormatting(char* szDest, int nDestSize, const char* szSource);
// OutputString for a text from outside: the same text without its formatting codes.
void OutputUnformatted(const char* szText);
