#pragma once

// Plain dynamic arrays and the searches over them. Each search returns the position of the first
// match counted from 0, or -1.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

using TIntegerArray = QList<int>;
using TStringArray = QStringList;
using TVariantDynArray = QVariantList;

int IndexOfInteger(const TIntegerArray& Values, int Value);
// True when any element of the first array equals any element of the second.
bool HasCommonItem(const TIntegerArray& Values1, const TIntegerArray& Values2);
int IndexOfVariant(const TVariantDynArray& Values, const QVariant& Value);
// Compares with the value's text, so the integer 5 finds the text "5".
int IndexOfString(const TStringArray& Values, const QVariant& Value);
