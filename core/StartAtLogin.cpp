/*
 * Hands out one desktop-backed object, built on the first call and shared by later callers.
 */
#include "core/StartAtLogin.h"

#include "core/DesktopStartAtLogin.h"

StartAtLogin &StartAtLogin::current()
{
    static DesktopStartAtLogin desktop;
    return desktop;
}
