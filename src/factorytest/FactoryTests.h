// The six factory-test forms, made once at start-up and freed at exit, and
// the choice of the form that serves a model.

#pragma once

class TFactoryTestForm;
class QWidget;

// Creates the forms in their start-up order, owned by parent.
void CreateFactoryTests(QWidget *parent);
void DestroyFactoryTests();

// The form of model index, or null when the model has no factory test (or
// the forms do not exist).
TFactoryTestForm *FactoryTestForModel(int modelIndex);
