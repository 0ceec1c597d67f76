#pragma once

// An engine of this process in a call, with a scripted sound device and the events it reported.

#include "FrameStepper.h"
#include "platform/nertc/ScriptedAudioDevice.h"
#include "platform/nertc/nertc.h"
#include "platform/nertc/testing.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <memory>

// What the device's speaker played in frames from..to-1, once they have been played.
inline nertc::ScriptedAudioDevice::Recording heardOn(nertc::ScriptedAudioDevice &device,
                                                     std::int64_t from, std::int64_t to)
{
    device.waitForFrame(to - 1);
    return device.recording(from, to);
}

// Runs `make`, whose engines get `device` as their sound device; returns what make returns.
template<typename Make>
auto onDevice(const std::shared_ptr<nertc::ScriptedAudioDevice> &device, Make make)
{
    nertc::testing::setAudioDeviceFactory([device] { return device; });
    const auto made = make();
    nertc::testing::setAudioDeviceFactory(nullptr);
    return made;
}

class CallMember : public nertc::IRtcEngineEventHandlerEx, public framestep::Side
{
public:
    explicit CallMember(bool hasMicrophone = true, bool hasSpeaker = true)
        : device(std::make_shared<nertc::ScriptedAudioDevice>(hasMicrophone, hasSpeaker))
    {}
    ~CallMember() override { destroyNERtcEngine(engine); }

    // Creates the engine on the device and joins; false when an engine call refused.
    bool join(const char *channel, const std::string &logDir = std::string())
    {
        const bool initialized = onDevice(device, [&] {
            engine = createNERtcEngine();
            nertc::RtcEngineContext context;
            context.app_key = "0123456789abcdef0123456789abcdef";
            context.event_handler = this;
            context.log_dir_path = logDir.empty() ? nullptr : logDir.c_str();
            return engine && engine->initialize(context) == 0;
        });
        return initialized && engine->joinChannel("", channel, 0) == 0;
    }

    void onJoinChannel(nertc::ChannelId, nertc::UserId id, int result, std::uint64_t) override
    {
        QMutexLocker lock(&m_mutex);
        m_uid = id;
        m_events << QStringLiteral("joined %1").arg(result);
    }
    void onUserJoined(nertc::UserId id, const char *) override
    {
        add(QStringLiteral("user-joined %1").arg(id));
    }
    void onUserLeft(nertc::UserId id, int) override { add(QStringLiteral("user-left %1").arg(id)); }

    QStringList events()
    {
        QMutexLocker lock(&m_mutex);
        return m_events;
    }
    nertc::UserId ownUid()
    {
        QMutexLocker lock(&m_mutex);
        return m_uid;
    }
    nertc::testing::AudioStats stats() { return nertc::testing::audioStats(engine); }
    std::optional<framestep::Counts> reach(std::int64_t frame,
                                           const framestep::Counts &least) override
    {
        return framestep::reach(*device, engine, frame, least);
    }
    std::int64_t now() const { return nertc::ScriptedAudioDevice::clockFrame(); }
    // What the speaker played in frames from..to-1, once they have been played.
    nertc::ScriptedAudioDevice::Recording heard(std::int64_t from, std::int64_t to)
    {
        return heardOn(*device, from, to);
    }

    const std::shared_ptr<nertc::ScriptedAudioDevice> device;
    nertc::IRtcEngine *engine = nullptr;

private:
    void add(const QString &event)
    {
        QMutexLocker lock(&m_mutex);
        m_events << event;
    }

    QMutex m_mutex;
    nertc::UserId m_uid = 0;
    QStringList m_events;
};
