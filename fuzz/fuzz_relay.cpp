// The relay message decoder. The input is a message without its 4-byte length
// (compression byte, id, objects); the length is put in front, so the decoder
// gets past the frame checks. The raw input is decoded as a whole frame too.

#include "fuzzcheck.h"
#include "irc/weechatrelay.h"

#include <QVariant>
#include <QtEndian>

#include <cstddef>
#include <cstdint>

using namespace kivo;

namespace {

const QString untouched = QStringLiteral("unberührt");

// Values in the decoded tree, containers and map items included.
qsizetype countValues(const QVariant &value)
{
    qsizetype count = 1;
    if (value.typeId() == QMetaType::QVariantList) {
        for (const QVariant &item : value.toList())
            count += countValues(item);
    } else if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            count += countValues(it.value());
    }
    return count;
}

void decode(const QByteArray &frame)
{
    RelayMessage message;
    message.id = untouched;
    QString error;
    if (!decodeRelayMessage(frame, &message, &error)) {
        FUZZ_CHECK(!error.isEmpty());
        FUZZ_CHECK(message.id == untouched);
        FUZZ_CHECK(message.objects.isEmpty());
        return;
    }
    FUZZ_CHECK(error.isEmpty());
    FUZZ_CHECK(message.types.size() == message.objects.size());
    for (const QString &type : std::as_const(message.types))
        FUZZ_CHECK(type.size() == 3);
    // Every decoded value stems from bytes of its own, a few values at most per
    // byte; more would let a small message cost the ticker any amount of memory.
    qsizetype values = 0;
    for (const QVariant &object : std::as_const(message.objects))
        values += countValues(object);
    FUZZ_CHECK(values <= 4 * frame.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    decode(input);

    QByteArray frame(4, Qt::Uninitialized);
    qToBigEndian(quint32(input.size() + 4), frame.data());
    frame += input;
    decode(frame);
    return 0;
}
