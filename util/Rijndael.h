#pragma once

#include <QtGlobal>

// AES single-block functions over an explicit key schedule of 32-bit words.
// The words are in the layout of the AES code underneath (on x86-64 its byte
// order differs from the textbook one): fill a schedule with the setup
// functions and hand it back unchanged.

// Words of the key schedule for a key of keyBits bits.
constexpr int rijndaelKeyLength(int keyBits)
{
    return keyBits / 8 + 28;
}

// Both return the number of rounds (10, 12 or 14 for 128, 192 or 256 bits),
// or 0 for any other key size.
int rijndaelSetupEncrypt(quint32* keySchedule, const unsigned char* key, int keyBits);
int rijndaelSetupDecrypt(quint32* keySchedule, const unsigned char* key, int keyBits);

void rijndaelEncrypt(const quint32* keySchedule, int rounds, const unsigned char input[16],
    unsigned char output[16]);
void rijndaelDecrypt(const quint32* keySchedule, int rounds, const unsigned char input[16],
    unsigned char output[16]);
