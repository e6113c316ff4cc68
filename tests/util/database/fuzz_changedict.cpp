// Reads a change set from JSON text and merges it both ways with a fixed
// one; every set must stay sorted and no key outside the tables survive.
#include "FuzzSupport.h"
#include "ChangeDict.h"
#include "JSON.h"

#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr int TABLES = 14;

void check(const ChangeDict& changes)
{
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
        const int opcode = it.key() & 0xff;
        const int table = it.key() >> 8;
        if (opcode < ChangeInsert || opcode > ChangeUpdate || table < 1 || table > TABLES)
            abort();
        if (!std::is_sorted(it.value().constBegin(), it.value().constEnd()))
            abort();
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::silenceLog();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    const ChangeDict read = changeDictFromVariant(JSON::JSONToVariant(text), TABLES);
    check(read);

    ChangeDict older{{changeKey(1, ChangeInsert), {1, 5, 9}},
                     {changeKey(1, ChangeDelete), {2, 12}},
                     {changeKey(11, ChangeUpdate), {-3, 4, 500}}};
    const ChangeDict fixed = older;
    mergeChanges(older, read);
    check(older);
    ChangeDict other = read;
    mergeChanges(other, fixed);
    check(other);
    if (changeSize(older) < 0 || changeSize(other) < 0)
        abort();
    return 0;
}
