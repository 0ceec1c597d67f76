#include "core/FontWarmUp.h"

#include <dlfcn.h>

#include <utility>

FontWarmUp::FontWarmUp()
    : FontWarmUp(systemRead())
{}

FontWarmUp::FontWarmUp(std::function<void()> read)
{
    if (!read)
        return;
    m_thread = std::thread(std::move(read));
    m_started = true;
}

FontWarmUp::~FontWarmUp()
{
    finish();
}

void FontWarmUp::finish()
{
    if (m_thread.joinable())
        m_thread.join();
}

std::function<void()> FontWarmUp::systemRead()
{
    // Looked up, not linked: the toolkit's GUI library brings fontconfig in where it uses it. Its
    // initialisation is safe beside other threads.
    using Init = int (*)();
    auto *init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit"));
    if (!init)
        return {};
    return [init] { init(); };
}
