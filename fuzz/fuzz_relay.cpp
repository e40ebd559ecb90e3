// The relay message decoder. The input is a message without its 4-byte length
// (compression byte, id, objects); the length is put in front, so the decoder
// gets past the frame checks. The raw input is decoded as a whole frame too.

#include "fuzzcheck.h"
#include "notify/weechatrelay.h"

#include <QtEndian>

#include <cstddef>
#include <cstdint>

using namespace kivo;

namespace {

const QString untouched = QStringLiteral("unberührt");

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
