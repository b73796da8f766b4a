#include "ooPatternMatching2026.h"

// Both zero until set: an empty library, sizes set by the main window.
Timagelib2026 ImageLib;
TPatternMarchConfig PatternMarchConfig;
