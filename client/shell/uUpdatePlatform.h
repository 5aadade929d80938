#pragma once

// What the self-update needs from the operating system once the new program file is in place:
// letting go of the single-instance guard, starting the new program and ending this instance.
// The update itself stays the same everywhere; tests put in a platform that records the steps.

#include <QString>

class TUpdatePlatform {
public:
    virtual ~TUpdatePlatform() = default;
    // Lets go of what keeps a second instance of this program file from starting.
    virtual void ReleaseSingleInstance() = 0;
    // Starts the program file anew; false when it could not be started.
    virtual bool StartProgram(const QString& programPath) = 0;
    // Ends this instance at once, without the questions of a normal close.
    virtual void EndRunningInstance() = 0;

    // The platform of this system.
    static TUpdatePlatform& System();
};
