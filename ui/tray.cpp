/* tray.cpp: in progress */
#include "ui/ui.h"
