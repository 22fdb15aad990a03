#pragma once
#include "controls/own.h"
#include "selector/fxmain.h"
