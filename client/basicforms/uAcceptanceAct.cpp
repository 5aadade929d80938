#include "uAcceptanceAct.h"

TAcceptanceAct BuildAcceptanceAct(const TAcceptanceActInput&) {
    return {};
}

bool SaveAcceptanceActPdf(const TAcceptanceAct&, const QString&) {
    return false;
}

void PreviewAcceptanceAct(QWidget*, const TAcceptanceActInput&) {}
