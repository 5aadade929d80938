#include "uFormClasses.h"

#include "uFormRegistry.h"
#include "ufmStartWindow.h"

namespace {

template <class TForm> TFormCreator Creator() {
    return [](const TFormArgs& args) -> QWidget* { return new TForm(args); };
}

} // namespace

void RegisterFormClasses(TFormRegistry& registry) {
    registry.RegisterClass(QStringLiteral("TfmBaseMain"), Creator<TfmStartWindow>());
}
