#pragma once
// The session record: filled at login, held by the shared data module and copied into every call.

#include "TJsonFormatSettings.h"
#include "TRetryPolicy.h"
#include "uArrays.h"

#include <QString>

struct TSessionInfo {
    QString UserName;
    bool IsSuperUser = false;
    QString token_id;
    QString Database;
    QString HostName;
    QString Shema;
    QString Password;
    QString ConName;
    QString Client_name;
    TIntegerArray GroupPosts;
    quint8 UserLevel = 0;
    QString PostName;
    int UserOrgId = 0;
    int UserDepId = 0;
    bool IsMainServer = false;
    int intVersion = 0;
    // How this session's answers write dates; every call decodes its timestamps with it, so a
    // call on a worker thread needs nothing from the shared data module.
    TJsonFormatSettings JsonFormatSettings;
    // How this session's calls are sent again when their answer never came (from the settings).
    TRetryPolicy Retry;
};
