#pragma once

// Collects the plain messages (one OK button) shown while it is installed, so that a form can
// tell one failure in one message instead of the several boxes its layers would show. Questions
// and the busy cursor go on to the handler that was in force before. With forward set, the
// messages are shown as well and only their texts are kept.

#include "uMessages.h"

#include <QStringList>

class TMessageCollector : public TMessageHandler {
public:
    explicit TMessageCollector(bool forward = false);
    ~TMessageCollector() override;
    TMessageCollector(const TMessageCollector&) = delete;
    TMessageCollector& operator=(const TMessageCollector&) = delete;

    int show(const TMessageRequest& request) override;
    void busy(bool on) override;
    void status(const QString& text) override;
    const QStringList& Messages() const { return FMessages; }

private:
    TMessageHandler* FPrevious;
    bool FForward;
    QStringList FMessages;
    ScopedMessageHandler FScope;
};
