#pragma once

// A list that docks itself into the reference-book window: Init finds (or opens) that window,
// puts the list into its owner panel "pnOwner" and brings it to the front.

#include "ufmBaseGrid.h"

class TfmSpravBase : public TfmBaseGrid {
    Q_OBJECT
public:
    explicit TfmSpravBase(const TFormArgs& args);
    ~TfmSpravBase() override;

    // False when the reference-book window or its panel is not there (the list stays as it is).
    bool Init();
};
