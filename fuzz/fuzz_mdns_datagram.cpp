// Any datagram from the multicast group goes through the reader and every RDATA reader.
#include "lanroom/MdnsCodec.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray packet(reinterpret_cast<const char *>(data), int(size));
    mdns::Datagram read;
    if (!mdns::readDatagram(packet, read))
        return 0;
    for (const mdns::Record &record : read.records) {
        if (record.rdata < 0 || record.rdata + record.rdLength > packet.size())
            std::abort(); // a record must lie inside the datagram
        QString text;
        quint16 port = 0;
        mdns::readPtr(packet, record, text);
        mdns::readSrv(packet, record, port, text);
        const QList<QByteArray> txt = mdns::readTxt(packet, record);
        mdns::txtValue(txt, "accid=");
        mdns::readA(packet, record);
    }
    // Names from every offset: the reader must stay inside whatever it starts on.
    for (int pos = 0; pos < packet.size(); ++pos) {
        int at = pos;
        QString name;
        mdns::readName(packet, at, name);
        if (at < pos || at > packet.size())
            std::abort();
    }
    return 0;
}
