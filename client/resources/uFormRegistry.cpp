/*
 * Keeps form creation functions in a list searched linearly by case-insensitive name; registering
 * an existing name swaps only its function, keeping that entry's position and first spelling.
 */
#include "uFormRegistry.h"

void TFormRegistry::RegisterClass(const QString& className, TFormCreator creator) {
    for (TEntry& e : FEntries) {
        if (e.name.compare(className, Qt::CaseInsensitive) == 0) {
            e.creator = std::move(creator);
            return;
        }
    }
    FEntries.append({className, std::move(creator)});
}

TFormCreator TFormRegistry::Find(const QString& className) const {
    for (const TEntry& e : FEntries)
        if (e.name.compare(className, Qt::CaseInsensitive) == 0)
            return e.creator;
    return {};
}

QStringList TFormRegistry::ClassNames() const {
    QStringList names;
    for (const TEntry& e : FEntries)
        names.append(e.name);
    return names;
}
