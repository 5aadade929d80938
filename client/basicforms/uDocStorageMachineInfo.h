#pragma once

// The document's first vehicle as the line dialogs need it: whether a line may go on
// a trailer depends on the plates the vehicles page holds.

#include <QString>

struct TDocStorageMachineInfo {
    int IdMachine = 0;
    QString NumberMachine;
    QString NumberTrailer;

    // No vehicle data at all: the transport choice is not offered.
    bool IsEmpty() const {
        return IdMachine <= 0 && NumberMachine.trimmed().isEmpty() && NumberTrailer.trimmed().isEmpty();
    }
    // A vehicle without a trailer: every line is on the vehicle.
    bool VehicleOnly() const { return !IsEmpty() && NumberTrailer.trimmed().isEmpty(); }
};
