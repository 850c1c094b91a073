#pragma once

#include "metafileplayer.h"

// Objects, text, bitmaps and regions of the EMF decoder; false for a record
// type it does not know.
bool playEmfObjectRecord(MetafilePlayer &player, quint32 type, const RecordData &record);
