// A response built for any query: the question section it copies comes from outside.
#include "lanroom/MdnsCodec.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray query(reinterpret_cast<const char *>(data), int(size));
    mdns::Datagram read;
    if (!mdns::readDatagram(query, read))
        return 0;
    mdns::Announcement self;
    // The host name is derived from the instance name, so this assignment comes first.
    self.instanceName = mdns::instanceNameFor(QStringLiteral("fuzz.me"));
    self.hostName = mdns::hostNameFor(self.instanceName);
    self.port = 4242;
    self.txt = mdns::announcedTxt(QStringLiteral("fuzz.me"), QStringLiteral("nick"), QString());
    self.ipv4 = 0x0A000001;
    for (const mdns::Question &question : read.questions) {
        // Each question is answered separately, starting from its name's offset in the query; an
        // empty result counts as no answer.
        const QByteArray response = mdns::buildResponse(query, question.nameOffset, self);
        if (response.isEmpty())
            continue;
        mdns::Datagram back;
        // A non-empty response must parse with the project's own reader, be marked as a response
        // and repeat the query's id.
        if (!mdns::readDatagram(response, back) || !back.header.isResponse() ||
            back.header.id != read.header.id)
            std::abort();
    }
    return 0;
}
