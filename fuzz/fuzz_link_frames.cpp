// Whatever a peer writes on a link goes through the frame reader, in pieces as TCP may cut it,
// and every frame through the wire-message parser.
#include "lanroom/IntranetCodec.h"
#include "lanroom/LinkFrames.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Reads the stream the way a link does: append, take the frames, keep the rest.
QList<QByteArray> readInPieces(const QByteArray &stream, int piece, bool &closed)
{
    QList<QByteArray> frames;
    QByteArray buffer;
    closed = false;
    for (int pos = 0; pos < stream.size() && !closed; pos += piece) {
        buffer.append(stream.mid(pos, piece));
        const linkframes::Reading reading = linkframes::read(buffer);
        if (reading.consumed < 0 || reading.consumed > buffer.size())
            std::abort();
        buffer.remove(0, reading.consumed);
        frames += reading.payloads;
        closed = reading.closeLink;
    }
    return frames;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks how the stream is cut into reads.
    const int piece = 1 + data[0] % 16;
    const QByteArray stream(reinterpret_cast<const char *>(data + 1), int(size - 1));

    bool closedWhole = false;
    bool closedCut = false;
    const QList<QByteArray> whole = readInPieces(stream, qMax(1, int(stream.size())), closedWhole);
    const QList<QByteArray> cut = readInPieces(stream, piece, closedCut);
    // How the bytes arrive never changes what is read.
    if (whole != cut || closedWhole != closedCut)
        std::abort();

    for (const QByteArray &payload : whole) {
        if (payload.isEmpty() || quint32(payload.size()) > linkframes::kMaxPayload)
            std::abort();
        IntranetWireMsg msg;
        if (!parseWireJson(QString::fromUtf8(payload), msg))
            continue;
        if (msg.t.trimmed().isEmpty() || msg.guid.trimmed().isEmpty() ||
            msg.from.trimmed().isEmpty())
            std::abort();
        // What is written reads back.
        IntranetWireMsg again;
        if (!parseWireJson(buildWireJson(msg), again) || again.guid != msg.guid)
            std::abort();
    }
    return 0;
}
