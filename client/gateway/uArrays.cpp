/*
 * Linear searches over the plain dynamic arrays: each one uses QList's own lookup and narrows the
 * qsizetype position it returns to int.
 */
#include "uArrays.h"

#include <algorithm>

int IndexOfInteger(const TIntegerArray& Values, int Value) {
    return static_cast<int>(Values.indexOf(Value));
}

bool HasCommonItem(const TIntegerArray& Values1, const TIntegerArray& Values2) {
    // The cost grows with the product of the two sizes; an empty first array gives false.
    return std::any_of(Values1.cbegin(), Values1.cend(),
                       [&Values2](int Value) { return Values2.contains(Value); });
}

int IndexOfVariant(const TVariantDynArray& Values, const QVariant& Value) {
    return static_cast<int>(Values.indexOf(Value));
}

int IndexOfString(const TStringArray& Values, const QVariant& Value) {
    return static_cast<int>(Values.indexOf(Value.toString()));
}
