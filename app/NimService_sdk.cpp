#include "app/NimService.h"

#include "im/ImLink.h"

// The IM layer's set-up, sign-in and clean-up, done by ImLink; its notices reach the IM
// services through the seams im/ImWiring gave it.

static_assert(NimService::kProgramSdkClient == ImLink::kProgramSdkClient,
              "the program's IM client is the link's");

void NimService::wireImLink()
{
    connect(m_imLink, &ImLink::nimSDKLoginSuccess, this, &NimService::nimSDKLoginSuccess);
    connect(m_imLink, &ImLink::nimSDKLoginFailed, this, &NimService::nimSDKLoginFailed);
    connect(m_imLink, &ImLink::loginSuccess, this, &NimService::loginSuccess);
    connect(m_imLink, &ImLink::logoutSuccess, this, &NimService::logoutSuccess);
    connect(m_imLink, &ImLink::connectionStatusChanged, this, &NimService::connectionStatusChanged);
    connect(m_imLink, &ImLink::voiceRecordFinished, this, &NimService::voiceRecordFinished);
}

bool ImFront::initSDK()
{
    return m_imLink->initSDK();
}

void ImFront::setupSDKCallbacks()
{
    m_imLink->setupSDKCallbacks();
}

void ImFront::doSDKLogin()
{
    m_imLink->doSDKLogin();
}

void ImFront::cleanup()
{
    m_imLink->cleanup();
}
