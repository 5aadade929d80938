#pragma once

// Message boxes, busy cursor: the one seam between the lower layers and whatever shows messages.
//
// The gateway and every form call the free functions below; they never talk to widgets. The
// program installs a handler that shows the modal box (shell), silva-cli installs one that
// writes to stderr, tests install one that records and answers. Without a handler the message
// goes to stderr and counts as closed (-1).

#include <QString>

// Result codes of a message box.
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;
inline constexpr int mrClosed = -1;

// Button sets.
inline constexpr int mfOk = 0;
inline constexpr int mfYesNoCancel = 3;
inline constexpr int mfYesNo = 4;

// Pictures of the dialog image list.
inline constexpr int miNone = -1;
inline constexpr int miQuestion = 0;
inline constexpr int miInfo = 1;
inline constexpr int miError = 3;

struct TMessageRequest {
    QString message;
    QString caption;
    int image = miNone;
    int flags = mfOk;
};

class TMessageHandler {
public:
    virtual ~TMessageHandler() = default;
    // Shows one message and answers with a result code. Always called on the application thread.
    virtual int show(const TMessageRequest& request) = 0;
    // Switches the busy cursor. Always called on the application thread.
    virtual void busy(bool on) { Q_UNUSED(on); }
    // Shows a passing line about a call in progress (a retry after a lost answer); the empty
    // text takes it away. Always called on the application thread.
    virtual void status(const QString& text) { Q_UNUSED(text); }
};

// Writes "<caption>: <message>" to stderr and answers -1: the behaviour without a handler, and
// the handler of silva-cli.
class TStderrMessageHandler : public TMessageHandler {
public:
    int show(const TMessageRequest& request) override;
};

// Installs a handler for its lifetime and restores the one before it. Create it on the
// application thread only (see uMessages.cpp).
class ScopedMessageHandler {
public:
    explicit ScopedMessageHandler(TMessageHandler* handler);
    ~ScopedMessageHandler();
    ScopedMessageHandler(const ScopedMessageHandler&) = delete;
    ScopedMessageHandler& operator=(const ScopedMessageHandler&) = delete;

private:
    TMessageHandler* FPrevious;
};

// The handler in force, or nullptr.
TMessageHandler* CurrentMessageHandler();

// Shows a message; from a worker thread the call waits until the application thread answered.
int MessageShow(const QString& pMessage, const QString& pCaption, int pIDImg, int pFlags);
void ShowError(const QString& pMessage, const QString& pCaption);
void ShowInfo(const QString& pMessage, const QString& pCaption);
// True only when Yes was chosen; closing the box counts as No.
bool ShowQuestion(const QString& pMessage, const QString& pCaption);
void SetBusyCursor(bool on);
// A passing line for the clerk (see TMessageHandler::status); from a worker thread it is carried
// over without waiting.
void ShowStatus(const QString& text);
