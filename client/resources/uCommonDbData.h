#pragma once

// The common reference lists: loaded in the background after login, read by every form.
// Each list is a call reached through a property "P" + its name; a list is nullptr while its
// call has not arrived (or, for a few, until a form fills it).

#include "TSessionInfo.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class TDBData;

#define SILVA_COMMON_LISTS(X)                                                                                \
    X(dbStoragesLeave)                                                                                       \
    X(dbStoragesCounterparty)                                                                                \
    X(dbDocStorageTypeActivity)                                                                              \
    X(dbActivityKinds)                                                                                       \
    X(dbWoodDocTypes)                                                                                        \
    X(dbOrganization)                                                                                        \
    X(dbWooddocTypePermitUse)                                                                                \
    X(dbFellingTypes)                                                                                        \
    X(dbCuttingTypes)                                                                                        \
    X(dbStorStatusName)                                                                                      \
    X(dbDepartments)                                                                                         \
    X(dbHigherDepartments)                                                                                   \
    X(dbFirstDepartments)                                                                                    \
    X(dbSecondDepartments)                                                                                   \
    X(dbSort)                                                                                                \
    X(dbSortiment)                                                                                           \
    X(dbPoroda)                                                                                              \
    X(dbPost)                                                                                                \
    X(dbWoodProdCat)                                                                                         \
    X(dbWoodDiamGroups)                                                                                      \
    X(dbWoodDiams)                                                                                           \
    X(dbDocStorageTypes)                                                                                     \
    X(dbStorageTypes)                                                                                        \
    X(dbWoodLength)                                                                                          \
    X(dbBasisDocumentTypes)                                                                                  \
    X(dbDocStorageStatus)                                                                                    \
    X(dbOrgUse)                                                                                              \
    X(dbStorageEmployees)                                                                                    \
    X(dbCuttingAreas)

// One call that loads a list at login.
struct TCommonLoad {
    QString list;      // name of the list, without "P"
    QString typeQuery; // "query" or "sql"
    QString nameFunc;  // the function, or the whole statement for "sql"
    QStringList params;
};

class TCommonDbData {
public:
    TCommonDbData();
    ~TCommonDbData();
    TCommonDbData(const TCommonDbData&) = delete;
    TCommonDbData& operator=(const TCommonDbData&) = delete;

    // Every list name, in the order of the properties.
    static QStringList ListNames();
    // The calls to make at login for this session (the token goes into the parameters; the two
    // storage lists only for organisations below level 2).
    static QList<TCommonLoad> LoginLoads(const TSessionInfo& session);

#define SILVA_COMMON_PROPERTY(name)                                                                          \
    TDBData* P##name() const {                                                                               \
        return List(QStringLiteral(#name));                                                                  \
    }
    SILVA_COMMON_LISTS(SILVA_COMMON_PROPERTY)
#undef SILVA_COMMON_PROPERTY

    // The list of that name (without "P"), or nullptr while it is missing.
    TDBData* List(const QString& name) const;
    // Written once when its call arrives; a form may also fill the lists it owns.
    void SetList(const QString& name, std::unique_ptr<TDBData> data);
    // Forgets every list and pending load: a new login must not see the lists of the session
    // before it.
    void Clear() {
        FLists.clear();
        FPending.clear();
    }
    bool IsLoaded(const QString& name) const {
        return List(name) != nullptr;
    }
    // Those of names (without "P") that are known lists and still missing; no names means all
    // lists loaded at login.
    QStringList Missing(const QStringList& names, const TSessionInfo& session) const;

    // A load of the list is on its way; SetList or LoadFailed ends it.
    void MarkPending(const QString& name) {
        FPending.insert(name);
    }
    void LoadFailed(const QString& name) {
        FPending.remove(name);
    }
    bool IsPending(const QString& name) const {
        return FPending.contains(name);
    }
    // Of names, those still missing that a running load will still bring. A list that nothing
    // loads (a storage list for a district user, a failed call) is not worth waiting for.
    QStringList Awaited(const QStringList& names) const;

private:
    QMap<QString, std::shared_ptr<TDBData>> FLists;
    QSet<QString> FPending;
};
