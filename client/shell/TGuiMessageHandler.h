#pragma once

#include "uMessages.h"

// Shows the messages of the program in TfmMessage and switches the busy cursor of the screen.
class TGuiMessageHandler : public TMessageHandler {
public:
    int show(const TMessageRequest& request) override;
    void busy(bool on) override;
    // In the status bar of the main window, which stays in view below an open card.
    void status(const QString& text) override;
};
