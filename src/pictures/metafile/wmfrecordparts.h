#pragma once

#include "metafileplayer.h"

// Objects, text, bitmaps and regions of the WMF decoder; false for a
// function it does not know.
bool playWmfObjectRecord(MetafilePlayer &player, quint32 function, const RecordData &record);
