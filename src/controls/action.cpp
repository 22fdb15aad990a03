/*
 * Constructs an action under its parent, its category empty until set.
 */
#include "controls/action.h"

TAction::TAction(QObject *parent) : QAction(parent) {}
