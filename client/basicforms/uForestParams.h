#pragma once

// Parameters of the forest lists' saving calls that need more care than an editor's text.

#include <QString>

class TDataGrid;

// A volume or coefficient to three decimals, "." as separator, halves away from zero. The value
// is first taken to nine decimals, so that 1.0005 typed is 1.001 and not the 1.000 its binary
// approximation (1.000499…) would give.
QString ThreeDecimals(double value);

// A free text as a call parameter: a leading "~" would make the gateway read the text as an SQL
// expression, so such a text is sent after a blank, which the saving functions trim away.
QString ForestTextParam(const QString& text);

// The grid shows the field's numbers with three decimals, as they are kept (0.120, not 0.12).
void ShowThreeDecimals(TDataGrid* grid, const QString& field);
