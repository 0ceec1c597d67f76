/*
 * Carries a call's sound over loopback UDP. Captured frames are queued, then encoded, sealed and
 * sent to each peer by one network thread; the same thread checks incoming datagrams and puts them
 * in the sender's jitter buffer, from which fill() mixes the playback. m_queueMutex guards the
 * captured frames, and m_mutex the peers, their buffers, the counts and the loss seam. bind() has
 * to come before start(), and the destructor ends the thread before it closes the descriptors.
 */
#include "platform/nertc/AudioLink.h"

#include "platform/nertc/Packet.h"

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nertc {
namespace {

// Captured frames waiting for the network thread; older ones go when it falls behind.
constexpr std::size_t kMaxQueuedFrames = 10;
// Datagrams read in one go before the thread looks at captured frames again.
constexpr int kReceiveBatch = 64;
// The largest Opus packet.
constexpr std::size_t kMaxPayload = 1275;
// A datagram buffer that also shows when a datagram was longer than allowed.
constexpr std::size_t kReceiveBuffer = 2048;

// Takes the port in host order and stores it in network order.
sockaddr_in loopback(std::uint16_t port)
{
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

} // namespace

AudioLink::AudioLink(ChannelId channelId, UserId uid)
    : m_channelId(channelId)
    , m_uid(uid)
{
    // A new stream of a member that comes back under its uid does not continue the old one.
    m_sequence = cryptoReady() ? randombytes_random() : 0;
}

AudioLink::~AudioLink()
{
    if (m_thread.joinable()) {
        // The flag is set before the wake, so the thread, which polls without a timeout, finds it
        // on its next look; the join comes before the closes, so the thread does not use a closed
        // descriptor.
        m_stopping = true;
        wake();
        m_thread.join();
    }
    if (m_socket >= 0)
        ::close(m_socket);
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

// Returns the bound port, or 0 on failure; descriptors opened before a failure stay with the
// object until the destructor.
std::uint16_t AudioLink::bind()
{
    m_socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Port 0 lets the kernel pick a free one; getsockname then reads the choice back into the same
    // address.
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (m_socket < 0 || m_wakeFd < 0 ||
        ::bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stats.port = ntohs(address.sin_port);
    return std::uint16_t(m_stats.port);
}

// Does nothing without both descriptors or once the thread was started, so a second call cannot
// change the key.
void AudioLink::start(const ChannelKey &key)
{
    if (m_socket < 0 || m_wakeFd < 0 || m_thread.joinable())
        return;
    // Written before the thread exists and left alone afterwards, so the thread reads it without a
    // lock.
    m_key = key;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stats.running = true;
    }
    m_thread = std::thread([this] { run(); });
}

// Brings the held peers in line with the given map. With A and B held and A on 5001 and C on 5002
// given, B goes, A sends to 5001 from now on, and C joins with an empty buffer. Port 0 counts as
// absent.
void AudioLink::setPeers(const std::map<UserId, std::uint16_t> &peers)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_peers.begin(); it != m_peers.end();) {
        const auto now = peers.find(it->first);
        if (now == peers.end() || now->second == 0) {
            forget(it->second);
            it = m_peers.erase(it);
        } else {
            // Only the port changes, so a peer keeps its buffered sound and its counts.
            it->second.port = now->second;
            ++it;
        }
    }
    for (const auto &[uid, port] : peers) {
        if (port != 0 && uid != m_uid && !m_peers.count(uid))
            m_peers[uid] = Peer{port, std::make_unique<JitterBuffer>()};
    }
    m_stats.streams = int(m_peers.size());
}

void AudioLink::setListening(bool listening)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (listening == m_listening)
        return;
    // A change in either direction replaces the buffers, so sound queued before it is not played
    // after it.
    m_listening = listening;
    for (auto &[uid, peer] : m_peers) {
        forget(peer);
        peer.buffer = std::make_unique<JitterBuffer>();
    }
}

// Copies kFrameSamples samples and returns; encoding and sending are left to the network thread.
void AudioLink::captured(const std::int16_t *frame)
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_queue.emplace_back();
        std::copy(frame, frame + kFrameSamples, m_queue.back().begin());
        // The eleventh frame pushes out the oldest, which bounds the wait to 10 frames of 20 ms,
        // or 200 ms.
        if (m_queue.size() > kMaxQueuedFrames)
            m_queue.pop_front();
    }
    wake();
}

void AudioLink::fill(std::int16_t *frame)
{
    // Peers are mixed into the frame one after another, so it starts as silence, and it stays
    // silence when there are none.
    std::fill(frame, frame + kFrameSamples, std::int16_t(0));
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto &[uid, peer] : m_peers) {
        m_stats.maxBuffered = std::max(m_stats.maxBuffered, peer.buffer->buffered());
        peer.buffer->mixNext(frame);
    }
}

testing::AudioStats AudioLink::stats() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    testing::AudioStats stats = m_stats;
    // m_stats holds the decoded and concealed counts of buffers already dropped; the live ones are
    // added to the copy alone, or each call would count them again. With 500 from dropped buffers
    // and 120 from a live one, the result is 620.
    for (const auto &[uid, peer] : m_peers) {
        stats.decoded += peer.buffer->decoded();
        stats.concealed += peer.buffer->concealed();
    }
    const LossSeam::Counts seam = m_seam.counts();
    stats.seamDropped = seam.dropped;
    stats.seamDelayed = seam.delayed;
    stats.seamRepeated = seam.repeated;
    return stats;
}

void AudioLink::setLossSeam(int dropPercent, int delayPercent, int repeatPercent, unsigned seed)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_seam.configure(dropPercent, delayPercent, repeatPercent, seed);
}

// Sends the bytes as given, without sealing, loss seam or counting. False for an unknown uid or
// without a socket; a failed send still gives true.
bool AudioLink::sendRaw(UserId uid, const std::vector<std::vector<std::uint8_t>> &datagrams)
{
    std::uint16_t port = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_peers.find(uid);
        if (it == m_peers.end() || m_socket < 0)
            return false;
        port = it->second.port;
    }
    const sockaddr_in to = loopback(port);
    for (const std::vector<std::uint8_t> &bytes : datagrams)
        ::sendto(m_socket, bytes.data(), bytes.size(), MSG_DONTWAIT,
                 reinterpret_cast<const sockaddr *>(&to), sizeof to);
    return true;
}

// Sleeps until a frame is queued, a datagram arrives or the destructor wakes it, then tries both
// directions without asking which descriptor fired, as neither blocks.
void AudioLink::run()
{
    pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {m_socket, POLLIN, 0}};
    while (!m_stopping) {
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_stats.wakeUps;
        }
        std::uint64_t count = 0;
        // Reading resets the counter, so several wakes fold into one pass. It has to come before
        // sendCaptured(): a frame queued in between would otherwise have its wake erased and wait
        // for the next one. EAGAIN means that only the socket was ready.
        if (::read(m_wakeFd, &count, sizeof count) < 0 && errno != EAGAIN)
            break;
        sendCaptured();
        // The limit keeps a steady stream of datagrams from holding back captured frames; what is
        // left makes poll return at once.
        for (int i = 0; i < kReceiveBatch && receiveOne(); ++i) {
        }
    }
}

void AudioLink::wake()
{
    const std::uint64_t one = 1;
    if (::write(m_wakeFd, &one, sizeof one) < 0) {
        // The counter is already non-zero; the thread wakes all the same.
    }
}

void AudioLink::sendCaptured()
{
    for (;;) {
        Frame frame;
        {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            if (m_queue.empty())
                return;
            frame = m_queue.front();
            m_queue.pop_front();
        }
        // Runs with the queue unlocked, so captured() does not wait for encoding or sending.
        sendFrame(frame);
    }
}

void AudioLink::sendFrame(const Frame &frame)
{
    // Read once, so the payload and the packet kind agree even when muting changes midway.
    const bool muted = m_muted;
    std::uint8_t payload[kMaxPayload];
    std::size_t size = 0;
    if (!muted) {
        // A changed profile takes effect at the next unmuted frame, through a new encoder.
        if (!m_encoder || m_encoder->profile() != m_profile)
            m_encoder = std::make_unique<VoiceEncoder>(m_profile);
        size = m_encoder->encode(frame.data(), payload, sizeof payload);
        // Returns before a sequence number is taken, so the numbers on the wire show no gap.
        if (size == 0)
            return;
    }
    // A muted sender goes on with silence, so its listeners hear no gap to conceal.
    PacketHeader header;
    header.kind = muted ? PacketKind::Silence : PacketKind::Audio;
    header.channelId = m_channelId;
    header.uid = m_uid;
    header.sequence = m_sequence++;
    // Sealed once for all peers: the header names the sender and no receiver, so the same bytes
    // suit everyone.
    const std::vector<std::uint8_t> packet = sealPacket(header, payload, size, m_key);

    // Gathered under the lock and sent after it, so the socket calls do not hold up fill().
    std::vector<LossSeam::Datagram> out;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_stats.sent;
        m_stats.sentPayloadBytes += size;
        for (const auto &[uid, peer] : m_peers) {
            LossSeam::Datagram datagram{peer.port, packet};
            if (!m_seam.active()) {
                out.push_back(std::move(datagram));
                continue;
            }
            for (LossSeam::Datagram &passed : m_seam.pass(std::move(datagram)))
                out.push_back(std::move(passed));
        }
        m_stats.transmitted += out.size();
    }
    for (const LossSeam::Datagram &datagram : out)
        transmit(datagram.port, datagram.bytes);
}

void AudioLink::transmit(std::uint16_t port, const std::vector<std::uint8_t> &bytes)
{
    const sockaddr_in to = loopback(port);
    // A full socket buffer loses the frame, as the network would.
    ::sendto(m_socket, bytes.data(), bytes.size(), MSG_DONTWAIT,
             reinterpret_cast<const sockaddr *>(&to), sizeof to);
}

bool AudioLink::receiveOne()
{
    std::uint8_t data[kReceiveBuffer];
    sockaddr_in from;
    socklen_t length = sizeof from;
    // MSG_TRUNC makes the result the datagram's real length, even beyond the buffer, which lets
    // accept() recognise an oversized one.
    const ssize_t size = ::recvfrom(m_socket, data, sizeof data, MSG_DONTWAIT | MSG_TRUNC,
                                    reinterpret_cast<sockaddr *>(&from), &length);
    if (size < 0)
        return false;
    const bool fromLoopback = length >= sizeof from && from.sin_family == AF_INET &&
                              from.sin_addr.s_addr == htonl(INADDR_LOOPBACK);
    accept(data, std::size_t(size), ntohs(from.sin_port), fromLoopback);
    return true;
}

void AudioLink::accept(const std::uint8_t *data, std::size_t size, std::uint16_t fromPort,
                       bool fromLoopback)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Has to stay first: size may exceed the buffer behind data, and the later checks take it as
    // the data's length.
    if (size > kMaxDatagram) {
        ++m_stats.droppedOversized;
        return;
    }
    // The cheap checks come first, so a flood costs little.
    const std::optional<PacketHeader> header = peekPacket(data, size);
    if (!header) {
        ++m_stats.droppedMalformed;
        return;
    }
    if (header->channelId != m_channelId) {
        ++m_stats.droppedWrongChannel;
        return;
    }
    const auto peer = m_peers.find(header->uid);
    if (peer == m_peers.end()) {
        ++m_stats.droppedUnknownSender;
        return;
    }
    // One key serves all members, so the port is what ties a packet to the uid it names.
    if (!fromLoopback || fromPort != peer->second.port) {
        ++m_stats.droppedWrongAddress;
        return;
    }
    if (!packetAuthentic(data, size, m_key)) {
        ++m_stats.droppedBadMac;
        return;
    }
    const std::size_t payloadSize = packetPayloadSize(size);
    const bool audio = header->kind == PacketKind::Audio;
    // Audio must carry 1 to 1275 bytes; a packet of another kind must carry none.
    if (audio ? (payloadSize == 0 || payloadSize > kMaxPayload) : payloadSize != 0) {
        ++m_stats.droppedMalformed;
        return;
    }
    ++m_stats.accepted;
    // Counted as accepted but not buffered while listening is off.
    if (!m_listening)
        return;
    // Late and duplicate packets have already been counted as accepted; the result only picks a
    // further counter.
    switch (peer->second.buffer->put(header->sequence, header->kind, packetPayload(data),
                                     payloadSize)) {
    case JitterBuffer::Put::Late:
        ++m_stats.droppedLate;
        break;
    case JitterBuffer::Put::Duplicate:
        ++m_stats.droppedDuplicate;
        break;
    case JitterBuffer::Put::Kept:
        break;
    }
}

// Call it with m_mutex held, once for each buffer, just before the buffer is dropped or replaced.
void AudioLink::forget(Peer &peer)
{
    // Its counts stay in the totals.
    m_stats.decoded += peer.buffer->decoded();
    m_stats.concealed += peer.buffer->concealed();
}

} // namespace nertc
