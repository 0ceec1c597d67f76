#pragma once

class ImLink;

// NimService's forwarders to the IM link: the SDK's set-up and connection and voice clips
// (app/NimService_sdk.cpp, app/NimService_audio.cpp).
class ImFront
{
public:
    explicit ImFront(ImLink *imLink)
        : m_imLink(imLink)
    {}

    // IM SDK set-up and connection (app/NimService_sdk.cpp)
    bool initSDK();
    void setupSDKCallbacks();
    void doSDKLogin();
    void cleanup();
    // Voice clips (app/NimService_audio.cpp)
    void initAudio();
    void cleanupAudio();
    // Records a clip until stopVoiceCapture(); voiceRecordFinished brings its file.
    bool startVoiceCapture();
    void stopVoiceCapture();

protected:
    ImLink *const m_imLink;
};
