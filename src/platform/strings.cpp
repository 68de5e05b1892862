// The program's texts and names: bytes shown as Qt text, and names compared without regard to case.
#include <strings.h>

#include "platform/core_private.h"

namespace kavot {

QString BytesToQString(const std::string& bytes) {
    QByteArray ba(bytes.data(), qsizetype(bytes.size()));
    QString s = QString::fromUtf8(ba);
    if (s.contains(QChar::ReplacementCharacter) && !ba.contains("\xEF\xBF\xBD")) return QString::fromLatin1(ba);
    return s;
}

bool EqualNoCase(const char* a, const char* b) {
    if (!a || !b) return false;
    if (reinterpret_cast<uintptr_t>(a) < 0x10000 || reinterpret_cast<uintptr_t>(b) < 0x10000) return false;
    return strcasecmp(a, b) == 0;
}

}  // namespace kavot
