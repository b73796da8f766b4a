#include "ooGlassCrack.h"

#include "OODrawing.h"
#include "ooDataBridge.h"

void ResetCrackPaths()
{
    if (WorkLine)
        WorkLine->clear();
    if (WorkLine2)
        WorkLine2->clear();
    if (!BmpMosaic.isNull())
        BmpMosaic.fill(0x00000000);
}
