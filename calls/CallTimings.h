#pragma once

// The waits of a call, in one place so tests can shorten them: the caller's no-answer time, the
// call window's delays before it closes and before a device notice gives way.
struct CallTimings
{
    int noAnswerMs = 30000;
    int closeMs = 1500;
    int fatalCloseMs = 2000;
    int deviceNoticeMs = 3000;

    static CallTimings current();
    // Tests only: the timings of later calls; a default-made value restores the real ones.
    static void set(const CallTimings &timings);
};
