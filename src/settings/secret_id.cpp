// Random ids for the stored server password: two files in two folders must not share one.
#include "settings/secret_id.h"

#include <random>

// Makes a fresh random id of hex digits from the system's random source.
void NewSecretId(char* szId)
{
    static const char szHex[] = "0123456789abcdef";
    std::random_device rd;
    unsigned long long uValue = ((unsigned long long)rd() << 32) ^ rd();
    for (int i = 0; i < SECRET_ID_LEN; i++)
        szId[i] = szHex[(uValue >> (4 * (SECRET_ID_LEN - 1 - i))) & 0xF];
    szId[SECRET_ID_LEN] = 0;
}
