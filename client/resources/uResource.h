#pragma once

// The shared data module of the program.

#include <QString>

class TResource {
public:
    // The login request: returns the session token, the empty text when the server granted
    // none, or "ErrorResponse" when no answer came back (the reason has been shown already).
    static QString Authorisation(const QString& pUserName, const QString& pPassWord, const QString& pURL,
                                 const QString& pShema);
};
