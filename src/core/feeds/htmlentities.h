#pragma once

#include <QString>
#include <QStringView>

namespace kivo {

// The text a named character reference of HTML stands for ("nbsp" gives
// U+00A0, "NotEqualTilde" two characters), the name without "&" and ";".
// Empty for a name HTML does not know. The five names XML predefines are
// known too.
QString htmlEntityText(QStringView name);
// The same for a name in bytes, as it stands in a document.
QString htmlEntityText(QByteArrayView name);

} // namespace kivo
