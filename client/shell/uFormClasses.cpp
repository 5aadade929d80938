/*
 * Fills the form registry with one creator per form class name. This lets forms be built from a
 * class name known only at run time, such as the one TStartForm::OpenByFormSettings reads from the
 * user's form settings. Each creator comes from the Creator template and constructs its form from
 * the TFormArgs it is given. TApplicationStart::Run calls RegisterFormClasses after creating the
 * shared data module and before the login, so every class must be listed here before the first
 * form is opened by name.
 */
#include "uFormClasses.h"

#include "uFormRegistry.h"
#include "ufmBaseMain.h"
#include "ufmHistoryLog.h"
#include "ufmHistorySettings.h"
#include "ufmHistorySettingsAdd.h"
#include "ufmSprav.h"
#include "ufrmCubeTurniks.h"
#include "ufrmCubeTurniksAdd.h"
#include "ufrmFellingTypes.h"
#include "ufrmFellingTypesAdd.h"
#include "ufrmNewDocuments.h"
#include "ufrmNews.h"
#include "ufrmNewsAdd.h"
#include "ufrmOrgExecutor.h"
#include "ufrmOrganizations.h"
#include "ufrmOrganizationsAdd.h"
#include "ufrmSQLQueryLog.h"
#include "ufrmVersionControl.h"
#include "ufrmVersionControlAdd.h"
#include "ufrmWoodCoefficients.h"
#include "ufrmWoodCoefficientsAdd.h"
#include "ufrmWoodGroupTypes.h"
#include "ufrmWoodGroupTypesAdd.h"
#include "ufrmAnalyticsForStorage.h"
#include "ufrmAnalyticsForStorageAdd.h"
#include "ufrmBalancesStorageAnalytics.h"
#include "ufrmReasonEditingBalanceAdd.h"
#include "ufrmStorageBalance.h"
#include "ufrmStorages.h"
#include "ufrmStoragesAdd.h"
#include "ufrmStoragesAddDocs.h"
#include "ufrmStoragesAddMol.h"
// The vehicles of storage documents.
#include "ufrmDocStorageMachines.h"
#include "ufrmDocStorageMachinesAdd.h"
// Organisation structure: departments, posts, employees.
#include "ufrmDepartments.h"
#include "ufrmDepartmentsAdd.h"
#include "ufrmDocsStoragesAdd.h"
#include "ufrmEmployees.h"
#include "ufrmEmployeesAdd.h"
#include "ufrmLabelSupplierRange.h"
#include "ufrmLabelSupplierRangeAdd.h"
#include "ufrmLabels.h"
#include "ufrmLabelsAdd.h"
#include "ufrmLabelsChange.h"
#include "ufrmLabelsHistory.h"
#include "ufrmPosts.h"
#include "ufrmPostsAdd.h"
// Storage journal, document type actions, check log.
#include "ufmDocStorageCheckLog.h"
#include "ufmDocStorageTypeActions.h"
#include "ufmStorageOperations.h"
#include "ufrmChangeDeliveryStatus.h"
#include "ufrmDocsStorages.h"
#include "ufrmReasonCancellationAdd.h"
// Wood documents.
#include "ufrmWoodDocs.h"
// Line dialogs of the storage document card.
#include "ufrmDocsStoragesSpecAdd.h"
#include "ufrmDocsStoragesSpecAddMove.h"
#include "ufrmDocsStoragesSpecProc.h"

namespace {

// Makes one captureless lambda per form type, so the creator holds no state and the form receives
// everything through args. Each TForm needs a constructor taking const TFormArgs&, or this fails
// to compile.
template <class TForm> TFormCreator Creator() {
    return [](const TFormArgs& args) -> QWidget* { return new TForm(args); };
}

} // namespace

// TfmLogin is not listed here. Run creates it through its own lambda, which passes only the owner.
void RegisterFormClasses(TFormRegistry& registry) {
    // Each key is spelled exactly as its class. Renaming a class without its string keeps the old
    // key bound to the renamed type.
    registry.RegisterClass(QStringLiteral("TfmBaseMain"), Creator<TfmBaseMain>());
    registry.RegisterClass(QStringLiteral("TfrmNewDocuments"), Creator<TfrmNewDocuments>());
    // A list form and its Add dialog are separate keys; registering one does not make the other
    // creatable by name.
    registry.RegisterClass(QStringLiteral("TfrmNews"), Creator<TfrmNews>());
    registry.RegisterClass(QStringLiteral("TfrmNewsAdd"), Creator<TfrmNewsAdd>());
    // Organisations have an Add dialog and also a separate executor form, TfrmOrgExecutor.
    registry.RegisterClass(QStringLiteral("TfrmOrganizations"), Creator<TfrmOrganizations>());
    registry.RegisterClass(QStringLiteral("TfrmOrganizationsAdd"), Creator<TfrmOrganizationsAdd>());
    registry.RegisterClass(QStringLiteral("TfrmOrgExecutor"), Creator<TfrmOrgExecutor>());
    registry.RegisterClass(QStringLiteral("TfrmSQLQueryLog"), Creator<TfrmSQLQueryLog>());
    registry.RegisterClass(QStringLiteral("TfrmVersionControl"), Creator<TfrmVersionControl>());
    registry.RegisterClass(QStringLiteral("TfrmVersionControlAdd"), Creator<TfrmVersionControlAdd>());
    // Both the Tfm and the Tfrm prefixes occur, and each key copies whichever prefix its class
    // has.
    registry.RegisterClass(QStringLiteral("TfmSprav"), Creator<TfmSprav>());
    registry.RegisterClass(QStringLiteral("TfmHistoryLog"), Creator<TfmHistoryLog>());
    registry.RegisterClass(QStringLiteral("TfmHistorySettings"), Creator<TfmHistorySettings>());
    registry.RegisterClass(QStringLiteral("TfmHistorySettingsAdd"), Creator<TfmHistorySettingsAdd>());
    // Forest reference lists.
    registry.RegisterClass(QStringLiteral("TfrmFellingTypes"), Creator<TfrmFellingTypes>());
    registry.RegisterClass(QStringLiteral("TfrmFellingTypesAdd"), Creator<TfrmFellingTypesAdd>());
    registry.RegisterClass(QStringLiteral("TfrmWoodGroupTypes"), Creator<TfrmWoodGroupTypes>());
    registry.RegisterClass(QStringLiteral("TfrmWoodGroupTypesAdd"), Creator<TfrmWoodGroupTypesAdd>());
    registry.RegisterClass(QStringLiteral("TfrmWoodCoefficients"), Creator<TfrmWoodCoefficients>());
    registry.RegisterClass(QStringLiteral("TfrmWoodCoefficientsAdd"), Creator<TfrmWoodCoefficientsAdd>());
    registry.RegisterClass(QStringLiteral("TfrmCubeTurniks"), Creator<TfrmCubeTurniks>());
    registry.RegisterClass(QStringLiteral("TfrmCubeTurniksAdd"), Creator<TfrmCubeTurniksAdd>());
    // Storages and their balances.
    registry.RegisterClass(QStringLiteral("TfrmStorages"), Creator<TfrmStorages>());
    // The storage list has three dialog keys here, Add, AddMol and AddDocs, each its own class.
    registry.RegisterClass(QStringLiteral("TfrmStoragesAdd"), Creator<TfrmStoragesAdd>());
    registry.RegisterClass(QStringLiteral("TfrmStoragesAddMol"), Creator<TfrmStoragesAddMol>());
    registry.RegisterClass(QStringLiteral("TfrmStoragesAddDocs"), Creator<TfrmStoragesAddDocs>());
    // The vehicles of storage documents.
    registry.RegisterClass(QStringLiteral("TfrmDocStorageMachines"), Creator<TfrmDocStorageMachines>());
    registry.RegisterClass(QStringLiteral("TfrmDocStorageMachinesAdd"), Creator<TfrmDocStorageMachinesAdd>());
    registry.RegisterClass(QStringLiteral("TfrmAnalyticsForStorage"), Creator<TfrmAnalyticsForStorage>());
    registry.RegisterClass(QStringLiteral("TfrmAnalyticsForStorageAdd"), Creator<TfrmAnalyticsForStorageAdd>());
    registry.RegisterClass(QStringLiteral("TfrmStorageBalance"), Creator<TfrmStorageBalance>());
    registry.RegisterClass(QStringLiteral("TfrmBalancesStorageAnalytics"), Creator<TfrmBalancesStorageAnalytics>());
    registry.RegisterClass(QStringLiteral("TfrmReasonEditingBalanceAdd"), Creator<TfrmReasonEditingBalanceAdd>());
    // Organisation structure: departments, posts, employees.
    registry.RegisterClass(QStringLiteral("TfrmDepartments"), Creator<TfrmDepartments>());
    // Departments, posts and employees each pair a list key with an Add key.
    registry.RegisterClass(QStringLiteral("TfrmDepartmentsAdd"), Creator<TfrmDepartmentsAdd>());
    registry.RegisterClass(QStringLiteral("TfrmPosts"), Creator<TfrmPosts>());
    registry.RegisterClass(QStringLiteral("TfrmPostsAdd"), Creator<TfrmPostsAdd>());
    registry.RegisterClass(QStringLiteral("TfrmEmployees"), Creator<TfrmEmployees>());
    registry.RegisterClass(QStringLiteral("TfrmEmployeesAdd"), Creator<TfrmEmployeesAdd>());
    // Storage journal, document type actions, check log.
    registry.RegisterClass(QStringLiteral("TfmStorageOperations"), Creator<TfmStorageOperations>());
    // These three classes use the Tfm prefix, so their keys do too.
    registry.RegisterClass(QStringLiteral("TfmDocStorageTypeActions"), Creator<TfmDocStorageTypeActions>());
    registry.RegisterClass(QStringLiteral("TfmDocStorageCheckLog"), Creator<TfmDocStorageCheckLog>());
    // Storage documents: the list and its delivery and cancellation dialogs.
    registry.RegisterClass(QStringLiteral("TfrmDocsStorages"), Creator<TfrmDocsStorages>());
    // Dialog keys of the document list; their headers are included with the storage journal group.
    registry.RegisterClass(QStringLiteral("TfrmChangeDeliveryStatus"), Creator<TfrmChangeDeliveryStatus>());
    registry.RegisterClass(QStringLiteral("TfrmReasonCancellationAdd"), Creator<TfrmReasonCancellationAdd>());
    // Labels and the suppliers' number ranges.
    registry.RegisterClass(QStringLiteral("TfrmLabels"), Creator<TfrmLabels>());
    // Beside the list, the labels group has three further keys: Add, Change and History.
    registry.RegisterClass(QStringLiteral("TfrmLabelsAdd"), Creator<TfrmLabelsAdd>());
    registry.RegisterClass(QStringLiteral("TfrmLabelsChange"), Creator<TfrmLabelsChange>());
    registry.RegisterClass(QStringLiteral("TfrmLabelsHistory"), Creator<TfrmLabelsHistory>());
    registry.RegisterClass(QStringLiteral("TfrmLabelSupplierRange"), Creator<TfrmLabelSupplierRange>());
    registry.RegisterClass(QStringLiteral("TfrmLabelSupplierRangeAdd"), Creator<TfrmLabelSupplierRangeAdd>());
    // Wood documents.
    registry.RegisterClass(QStringLiteral("TfrmWoodDocs"), Creator<TfrmWoodDocs>());
    // Line dialogs of the storage document card.
    registry.RegisterClass(QStringLiteral("TfrmDocsStoragesSpecAdd"), Creator<TfrmDocsStoragesSpecAdd>());
    // This entry is split over two lines, but the key and its template argument must still match.
    registry.RegisterClass(QStringLiteral("TfrmDocsStoragesSpecAddMove"),
                           Creator<TfrmDocsStoragesSpecAddMove>());
    registry.RegisterClass(QStringLiteral("TfrmDocsStoragesSpecProc"), Creator<TfrmDocsStoragesSpecProc>());
    // The storage document card.
    registry.RegisterClass(QStringLiteral("TfrmDocsStoragesAdd"), Creator<TfrmDocsStoragesAdd>());
}
