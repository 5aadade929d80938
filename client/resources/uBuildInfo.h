#pragma once

// Build number of a program file.
//
// Our program files carry their version as a marker text compiled into them (the counterpart
// of a version resource), so the number of a downloaded release can be read without running
// it. A file without the marker has no version information.

#include <QString>

struct TBuildNumber {
    int major = 0;
    int minor = 0;
    int release = 0;
    int build = 0;
};

// The version compiled into this program.
TBuildNumber CompiledBuildNumber();
// The version marker found in the file, or false when there is none or the file is unreadable.
bool ReadBuildNumber(const QString& fileName, TBuildNumber& number);
// "major.minor.release.build", or "------" without version information.
QString GetBuildInfoAsString(const QString& fileName);
// major << 24 | minor << 16 | release << 8 | build, or 0 without version information.
int GetBuildInfoAsInteger(const QString& fileName);
int BuildNumberAsInteger(const TBuildNumber& number);
