/* maildialogs.cpp: in progress */
#include "ui/ui.h"
