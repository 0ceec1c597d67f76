#include "app/NimService.h"

#include "im/ImLink.h"

// Voice clips, recorded and played by ImLink; a finished clip is heard as voiceRecordFinished.

void ImFront::initAudio()
{
    m_imLink->initAudio();
}

bool ImFront::startVoiceCapture()
{
    return m_imLink->startVoiceCapture();
}

void ImFront::stopVoiceCapture()
{
    m_imLink->stopVoiceCapture();
}

void NimService::playVoice(const QString &filePath)
{
    m_imLink->playVoice(filePath);
}

void ImFront::cleanupAudio()
{
    m_imLink->cleanupAudio();
}
