/*
 * Turns settings into device switches and joins the device to the link through two callbacks, one
 * feeding captured frames in and one fetching frames to play. start() hands the link its key
 * before apply() can open the device, and later changes go through apply() alone. The two running
 * flags make repeated settings harmless.
 */
#include "platform/nertc/AudioSession.h"

#include "platform/nertc/Types.h"

namespace nertc {

AudioSession::AudioSession(std::shared_ptr<AudioDevice> device, ChannelId channelId, UserId uid,
                           EngineLog &log, DeviceMissing deviceMissing)
    : m_device(std::move(device))
    , m_link(channelId, uid)
    , m_log(log)
    , m_deviceMissing(std::move(deviceMissing))
{}

AudioSession::~AudioSession()
{
    // Both callbacks hold this and use m_link, which is destroyed before m_device, so they have to
    // be stopped here.
    setCapture(false);
    setPlayback(false);
}

void AudioSession::start(const ChannelKey &key, const Settings &settings)
{
    m_link.start(key);
    apply(settings);
}

void AudioSession::apply(const Settings &settings)
{
    m_link.setMuted(settings.muted);
    m_link.setProfile(settings.profile);
    setCapture(settings.capture);
    setPlayback(settings.playback);
}

void AudioSession::setCapture(bool on)
{
    // With no device at all the flags stay false and nothing is reported.
    if (on == m_capturing || !m_device)
        return;
    if (!on) {
        m_device->stopCapture();
        m_capturing = false;
        return;
    }
    m_capturing =
        m_device->startCapture([this](const std::int16_t *frame) { m_link.captured(frame); });
    // m_capturing stays false after a failure, so the next apply() that wants capture tries the
    // device again, silently.
    if (!m_capturing && !m_toldNoInput) {
        m_toldNoInput = true;
        m_log.warn("[AudioSession] no input device: this side of the call sends no sound");
        if (m_deviceMissing)
            m_deviceMissing(kErrorNoInputDevice, "no input device");
    }
}

void AudioSession::setPlayback(bool on)
{
    if (on == m_playing || !m_device)
        return;
    if (!on) {
        m_device->stopPlayback();
        m_playing = false;
        m_link.setListening(false);
        return;
    }
    // Listening brackets playback: on before the device can ask for a frame, off once it has
    // stopped.
    m_link.setListening(true);
    m_playing = m_device->startPlayback([this](std::int16_t *frame) { m_link.fill(frame); });
    if (!m_playing) {
        m_link.setListening(false);
        if (!m_toldNoOutput) {
            m_toldNoOutput = true;
            m_log.warn("[AudioSession] no output device: this side of the call plays no sound");
            if (m_deviceMissing)
                m_deviceMissing(kErrorNoOutputDevice, "no output device");
        }
    }
}

} // namespace nertc
