#pragma once

// The form factory: forms are asked for by the name of their class and created from the
// registry of the shared data module, never by direct reference from one form to another.

#include "uFormRegistry.h"

#include <QString>
#include <QVariant>

class QWidget;

// Creates ClassName through the registry (or FormClass when given), with FormName, key and mode
// stored before the form is built; a modal form has been shown and closed again when this
// returns. The caption comes from the form settings row of FormName. Failures are shown and
// give nullptr.
QWidget* CreateFormByName(const QString& ClassName, const QString& FormName, QWidget* AOwner,
                          const TFormCreator& FormClass = {}, const QVariant& pLocateID = 0,
                          bool MultiSel = false, bool FormModal = false);

// The first open form of exactly that class whose name is FormName, or nullptr.
QWidget* FindFormByName(const QString& ClassName, const QString& FormName);

// The open form of that class, or a new one owned by the main window; "TfmKart" always anew.
QWidget* FindOrCreateForm(const QString& ClassName);

// Makes the form the application's main window: the one that stays when the login closes and
// whose closing ends the program.
void SetMainForm(QWidget* form);
QWidget* MainForm();
