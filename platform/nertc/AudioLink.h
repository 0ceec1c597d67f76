#pragma once

#include "platform/nertc/AudioFormat.h"
#include "platform/nertc/ChannelKey.h"
#include "platform/nertc/JitterBuffer.h"
#include "platform/nertc/LossSeam.h"
#include "platform/nertc/VoiceEncoder.h"
#include "platform/nertc/testing.h"

#include <array>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace nertc {

// The network side of a call's sound: a UDP socket on loopback and a thread of its own that
// encodes captured frames and sends them to every member, and checks what arrives before it
// goes into the sender's jitter buffer. Captured frames come in and played frames go out on
// the device's threads; neither waits for the network.
class AudioLink
{
public:
    AudioLink(ChannelId channelId, UserId uid);
    ~AudioLink();
    AudioLink(const AudioLink &) = delete;
    AudioLink &operator=(const AudioLink &) = delete;

    // The port of the new socket; 0 when there is none.
    std::uint16_t bind();
    void start(const ChannelKey &key);

    // The members with their ports; a member without a port is not heard.
    void setPeers(const std::map<UserId, std::uint16_t> &peers);
    void setMuted(bool muted) { m_muted = muted; }
    void setProfile(int profile) { m_profile = profile; }
    // While the speaker is off, what arrives is not kept; it starts afresh when it comes on.
    void setListening(bool listening);

    // Device threads.
    void captured(const std::int16_t *frame);
    void fill(std::int16_t *frame);

    testing::AudioStats stats() const;
    void setLossSeam(int dropPercent, int delayPercent, int repeatPercent, unsigned seed);
    bool sendRaw(UserId uid, const std::vector<std::vector<std::uint8_t>> &datagrams);

private:
    using Frame = std::array<std::int16_t, kFrameSamples>;
    struct Peer
    {
        std::uint16_t port = 0;
        std::unique_ptr<JitterBuffer> buffer;
    };

    void run();
    void wake();
    void sendCaptured();
    void sendFrame(const Frame &frame);
    void transmit(std::uint16_t port, const std::vector<std::uint8_t> &bytes);
    bool receiveOne();
    void accept(const std::uint8_t *data, std::size_t size, std::uint16_t fromPort,
                bool fromLoopback);
    void forget(Peer &peer);

    const ChannelId m_channelId;
    const UserId m_uid;
    ChannelKey m_key{};
    int m_socket = -1;
    int m_wakeFd = -1;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_muted{false};
    std::atomic<int> m_profile{0};
    std::thread m_thread;

    std::mutex m_queueMutex;
    std::deque<Frame> m_queue;

    // Network thread only.
    std::unique_ptr<VoiceEncoder> m_encoder;
    std::uint32_t m_sequence;

    // Peers, their buffers, the seam and the counts.
    mutable std::mutex m_mutex;
    std::map<UserId, Peer> m_peers;
    bool m_listening = false;
    LossSeam m_seam;
    testing::AudioStats m_stats;
};

} // namespace nertc
