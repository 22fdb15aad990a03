#include "selector/window.h"
#include "ui_window.h"
#include "controls/listbox.h"
#include "setup/selectorsetup.h"
