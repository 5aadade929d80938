/*
 * Records plain OK-only messages and answers them with mrOk, or also passes them on; every other
 * request, and each busy and status call, goes to the previous handler.
 */
#include "TMessageCollector.h"

// FPrevious is read from CurrentMessageHandler before FScope is built with this, because members
// initialise in declaration order.
TMessageCollector::TMessageCollector(bool forward)
    : FPrevious(CurrentMessageHandler())
    , FForward(forward)
    , FScope(this) {}

TMessageCollector::~TMessageCollector() = default;

int TMessageCollector::show(const TMessageRequest& request) {
    const auto passOn = [this, &request] {
        if (FPrevious)
            return FPrevious->show(request);
        TStderrMessageHandler plain;
        return plain.show(request);
    };
    if (request.flags != mfOk)
        return passOn();
    FMessages << request.message;
    return FForward ? passOn() : mrOk;
}

void TMessageCollector::busy(bool on) {
    if (FPrevious)
        FPrevious->busy(on);
}

void TMessageCollector::status(const QString& text) {
    if (FPrevious)
        FPrevious->status(text);
}
