#pragma once

// The client of the state register's web service: by a registration number (УНП) it reads the
// short information, then the addresses, into EgrInfo. A request that fails (no answer, an
// HTTP error status, a time-out) is shown to the user here, once, and Load answers false; the
// card then says nothing more.

#include "TApiIntegrator.h"
#include "TEgrInfo.h"

class TEgrIntegrator : public TApiIntegrator {
public:
    static const QString ShortInfoPath;
    static const QString AddressesPath;
    static const QString TimeoutMessage;

    // baseUrl: the service's scheme, host and port ("https://host/"); the paths are appended.
    explicit TEgrIntegrator(QString baseUrl);

    TEgrInfo EgrInfo;
    // Empties EgrInfo.
    void Clear();
    // The short information and, when that succeeded, the addresses. False when a request failed
    // (its message was shown) or unp is empty.
    bool Load(const QString& unp);
    // The last Load failed on the way to the register and said so (not: found nothing).
    bool RequestFailed() const { return FRequestFailed; }

    // The URL of a path for a number: "{unp}", in any case, becomes the number.
    QString UrlFor(const QString& path, const QString& unp) const;

private:
    // One GET; on failure the message of the failure is shown and false answered.
    bool Request(const QString& path, const QString& unp, QByteArray& body);
    QString FBaseUrl;
    bool FRequestFailed = false;
};
