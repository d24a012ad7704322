#include "utilities/trString.h"
