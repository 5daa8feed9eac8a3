// The one table from a download-list record's data kind to the link file's
// data id of its data set: the analysis and the transfer look a record's id
// up by its kind, and the card's upkeep writes the records by id. The ids
// themselves have one name each, the foundation's (pclink:: in
// PcLinkFile.h).
//
// Constants and pure functions; any thread.
#pragma once

#include <cstdint>

#include "OstrovelleLite/PcLinkFile.h"

struct DataIdRow {
  uint8_t kind;
  uint32_t data_id;
};

// In this order: an id that several kinds share gives them in it.
constexpr DataIdRow kDataIdTable[] = {
    {2, pclink::kDataIdMapData},     // map data (mapver)
    {3, pclink::kDataIdMapData},     // map data (mapver)
    {4, pclink::kDataIdMap},         // the search data (searchver)
    {5, pclink::kDataIdProgram},     // the unit's program (naviaplver)
    {6, pclink::kDataIdBtFirmware},  // the unit's Bluetooth firmware (btfwver)
    {7, pclink::kDataIdZudov},       // Zudov data (orbisver)
    {0, pclink::kDataIdMapSet},      // the whole map set
    {1, pclink::kDataIdMapSet},      // the whole map set
};

// The data id of a kind by the table; -1 when the table lacks it.
constexpr int64_t DataIdOfKind(uint8_t kind) {
  for (const DataIdRow& row : kDataIdTable) {
    if (row.kind == kind) return row.data_id;
  }
  return -1;
}

// The kinds of the whole map set: a card must be big enough for them, and
// a marked one is downloaded only with the user's yes.
constexpr bool IsMapSetKind(uint8_t kind) { return DataIdOfKind(kind) == pclink::kDataIdMapSet; }
