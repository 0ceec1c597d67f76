// Keeps the support library non-empty; fixtures of later subsystems are added beside it.
#include "TestMain.h"
