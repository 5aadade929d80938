#pragma once

class QProgressBar;

// Shows or hides the bar, sets each bound only when it is 0 or more (a negative value keeps
// the bar's bound), sets the position and repaints at once, so that a long loop on the
// user-interface thread still shows its progress.
void SetProgress(QProgressBar* bar, bool visible, int minimum, int maximum, int position);
