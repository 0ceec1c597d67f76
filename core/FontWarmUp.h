#pragma once

#include <functional>
#include <thread>

// Reads the system's font configuration on a thread of its own, so the start connects to the
// display meanwhile instead of waiting for it at the first text. finish() waits for the read; the
// first text must come after it, or the toolkit reads the configuration a second time.
class FontWarmUp
{
public:
    // Starts the system's read where the toolkit takes its fonts from fontconfig; nothing else.
    FontWarmUp();
    // Runs `read` on the thread instead (tests); an empty one starts no thread.
    explicit FontWarmUp(std::function<void()> read);
    ~FontWarmUp();

    FontWarmUp(const FontWarmUp &) = delete;
    FontWarmUp &operator=(const FontWarmUp &) = delete;

    bool started() const { return m_started; }
    void finish();

    // fontconfig's initialisation from the library the toolkit loaded; empty without it.
    static std::function<void()> systemRead();

private:
    std::thread m_thread;
    bool m_started = false;
};
