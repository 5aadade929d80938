#pragma once

#include "uLookupBinding.h"

// The application-type lookup as both news forms show it: the list and the card must offer the
// same choice, so they share one declaration.
inline TLookupBinding* BindApplicationTypeLookup(TLookupComboBox* editor) {
    return BindLookup(editor, SpravList(QStringLiteral("v_application_types")),
                      {QStringLiteral("application_type_id"),
                       QStringLiteral("short_name"),
                       {QStringLiteral("short_name"), QStringLiteral("full_name")},
                       {QStringLiteral("Наименование"), QStringLiteral("Полное наименование")}},
                      TLookupClear::Button);
}
