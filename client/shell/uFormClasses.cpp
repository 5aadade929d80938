#include "uFormClasses.h"

#include "uFormRegistry.h"
#include "ufrmNews.h"
#include "ufrmNewsAdd.h"
#include "ufmStartWindow.h"

namespace {

template <class TForm> TFormCreator Creator() {
    return [](const TFormArgs& args) -> QWidget* { return new TForm(args); };
}

} // namespace

void RegisterFormClasses(TFormRegistry& registry) {
    registry.RegisterClass(QStringLiteral("TfmBaseMain"), Creator<TfmStartWindow>());
    registry.RegisterClass(QStringLiteral("TfrmNews"), Creator<TfrmNews>());
    registry.RegisterClass(QStringLiteral("TfrmNewsAdd"), Creator<TfrmNewsAdd>());
}
