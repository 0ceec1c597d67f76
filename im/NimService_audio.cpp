#include "core/NimService.h"

#include "im/ImLink.h"

// Voice clips, recorded and played by ImLink; a finished clip is heard as voiceRecordFinished.

void NimService::initAudio()
{
    m_imLink->initAudio();
}

bool NimService::startVoiceCapture()
{
    return m_imLink->startVoiceCapture();
}

void NimService::stopVoiceCapture()
{
    m_imLink->stopVoiceCapture();
}

void NimService::playVoice(const QString &filePath)
{
    m_imLink->playVoice(filePath);
}

void NimService::cleanupAudio()
{
    m_imLink->cleanupAudio();
}
