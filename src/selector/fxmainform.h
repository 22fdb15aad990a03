#pragma once
// The Selector window's components by their design names: the frame's (fxmain.ui: the
// title, the five section panels and the buttons) and the controls of each section
// (fxmain_<section>.ui), which the window makes only for the section it shows, or for all
// of them when it is asked for its components (TFrmMain::Form). A section not made yet has
// null pointers.

#include "ui_fxmain.h"
#include "ui_fxmain_date.h"
#include "ui_fxmain_list.h"
#include "ui_fxmain_memo.h"
#include "ui_fxmain_period.h"
#include "ui_fxmain_range.h"

struct TFrmMainForm : Ui::TFrmMain,
                      Ui::TPanPeriod,
                      Ui::TPanDate,
                      Ui::TPanRange,
                      Ui::TPanMemo,
                      Ui::TPanList {};
