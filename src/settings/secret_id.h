// Random ids naming the stored server password; kept apart from the socket declarations, whose
// names the random-number library's system headers would clash with.
#pragma once

#define SECRET_ID_LEN 16

// Writes a fresh random id of SECRET_ID_LEN lower-case hex digits and its NUL to szId.
void NewSecretId(char* szId);
