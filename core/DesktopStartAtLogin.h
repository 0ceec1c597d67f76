#pragma once

#include "core/StartAtLogin.h"

// The XDG autostart entry "Nuvarin.desktop" that runs this very program file.
class DesktopStartAtLogin : public StartAtLogin
{
public:
    static constexpr const char kEntryName[] = "Nuvarin";

    bool isOn() const override;
    bool setOn(bool on, QString *error) override;
};
