#pragma once

#include <QString>

// Whether the program starts when the user logs in. On means the desktop holds the program's
// start entry, whatever that entry says.
class StartAtLogin
{
public:
    virtual ~StartAtLogin() = default;

    virtual bool isOn() const = 0;
    // False with a readable reason when the desktop refused the change.
    virtual bool setOn(bool on, QString *error) = 0;

    // The desktop's entry for the running program.
    static StartAtLogin &current();
};
