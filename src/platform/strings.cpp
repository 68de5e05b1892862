// The program's texts and names: bytes shown as Qt text, and names compared without regard to case.
#include <strings.h>

#include "platform/core_private.h"
#include "platform/text.h"

namespace kavot {

QString BytesToQString(const std::string& bytes) { return DecodeText(bytes.data(), bytes.size()); }

bool EqualNoCase(const char* a, const char* b) {
    if (!a || !b) return false;
    if (reinterpret_cast<uintptr_t>(a) < 0x10000 || reinterpret_cast<uintptr_t>(b) < 0x10000) return false;
    return strcasecmp(a, b) == 0;
}

}  // namespace kavot
