/*
 * Converts between a caller's array of round-key words and OpenSSL's AES_KEY, so that the caller
 * can keep the schedule itself. A setup function expands the key and copies the words out; each
 * block call copies them back into a temporary AES_KEY. Encryption and decryption need schedules
 * from their own setup function.
 */
#include "Rijndael.h"

// The block functions hand the schedule to OpenSSL's table-driven AES, whose
// key layout is the one these functions promise; that interface is marked
// deprecated in OpenSSL 3 in favour of EVP, which hides the schedule.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/aes.h>

#include <cstring>

// The memcpy calls below move whole words, which needs both word types to be of one size.
static_assert(sizeof(AES_KEY::rd_key[0]) == sizeof(quint32), "32-bit round keys");

namespace {

int roundsForKeyBits(int keyBits)
{
    switch (keyBits) {
    case 128:
        return 10;
    case 192:
        return 12;
    case 256:
        return 14;
    default:
        return 0;
    }
}

// One four-word round key per round plus the initial one: 10 rounds give 4 * 11 = 44 words,
// matching rijndaelKeyLength(128) = 16 + 28.
int scheduleWords(int rounds)
{
    return 4 * (rounds + 1);
}

bool toAesKey(const quint32* keySchedule, int rounds, AES_KEY* key)
{
    // Checked before the copy, because rounds decides how many words are read from the caller's
    // array.
    if (rounds != 10 && rounds != 12 && rounds != 14)
        return false;
    std::memset(key, 0, sizeof(*key));
    std::memcpy(key->rd_key, keySchedule, sizeof(quint32) * scheduleWords(rounds));
    key->rounds = rounds;
    return true;
}

int fromAesKey(int status, const AES_KEY& key, quint32* keySchedule)
{
    if (status != 0)
        return 0;
    std::memcpy(keySchedule, key.rd_key, sizeof(quint32) * scheduleWords(key.rounds));
    return key.rounds;
}

}

int rijndaelSetupEncrypt(quint32* keySchedule, const unsigned char* key, int keyBits)
{
    if (roundsForKeyBits(keyBits) == 0)
        return 0;
    AES_KEY aesKey;
    // aesKey is passed by reference, so fromAesKey sees it filled in whatever order the arguments
    // are evaluated.
    return fromAesKey(AES_set_encrypt_key(key, keyBits, &aesKey), aesKey, keySchedule);
}

int rijndaelSetupDecrypt(quint32* keySchedule, const unsigned char* key, int keyBits)
{
    if (roundsForKeyBits(keyBits) == 0)
        return 0;
    AES_KEY aesKey;
    return fromAesKey(AES_set_decrypt_key(key, keyBits, &aesKey), aesKey, keySchedule);
}

void rijndaelEncrypt(
    const quint32* keySchedule, int rounds, const unsigned char input[16], unsigned char output[16])
{
    AES_KEY aesKey;
    if (toAesKey(keySchedule, rounds, &aesKey))
        AES_encrypt(input, output, &aesKey);
    else
        std::memset(output, 0, 16);
}

void rijndaelDecrypt(
    const quint32* keySchedule, int rounds, const unsigned char input[16], unsigned char output[16])
{
    AES_KEY aesKey;
    if (toAesKey(keySchedule, rounds, &aesKey))
        AES_decrypt(input, output, &aesKey);
    else
        std::memset(output, 0, 16);
}
