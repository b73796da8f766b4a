// Crack paths: the vector drawing.
#pragma once

void ResetCrackPaths();
