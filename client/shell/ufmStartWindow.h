#pragma once

// The window opened after a successful login until the main window with its menu tree takes
// its place in the registry under "TfmBaseMain".

#include "ufmBase.h"

class TfmStartWindow : public TfmBase {
    Q_OBJECT
public:
    explicit TfmStartWindow(const TFormArgs& args);
};
