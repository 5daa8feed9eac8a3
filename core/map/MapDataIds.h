// The link file's data ids of the map charge's data sets, and the one table
// from a download-list record's data kind to its data id: the list request
// names the card's versions by id, the analysis and the transfer look a
// record's id up by its kind, and the card's upkeep writes the records by
// id. Every id has one name; two are the foundation's (PcLinkFile.h):
// pclink::kDataIdProgram, the unit's program (kind 5), and pclink::kDataIdMap,
// the map records that the search data (kind 4) keeps, one per card folder
// "\PC\SEARCHn\", told apart by their SRCPATH.
//
// Constants and pure functions; any thread.
#pragma once

#include <cstdint>

#include "OstrovelleLite/PcLinkFile.h"

// The unit's Bluetooth firmware (kind 6; btfwver of the list request).
constexpr uint32_t kDataIdFirmware = 0x10000002;
// The Zudov data (kind 7; orbisver).
constexpr uint32_t kDataIdZudov = 0x20000003;
// The whole map set (kinds 0 and 1), which takes the card's model folder
// with it when the unit has taken it over.
constexpr uint32_t kDataIdMapSet = 0x30010001;
// The map data of kinds 2 and 3 (mapver).
constexpr uint32_t kDataIdMapData = 0x30020001;

struct DataIdRow {
  uint8_t kind;
  uint32_t data_id;
};

// In this order: an id that several kinds share gives them in it.
constexpr DataIdRow kDataIdTable[] = {
    {2, kDataIdMapData},          // map data (mapver)
    {3, kDataIdMapData},          // map data (mapver)
    {4, pclink::kDataIdMap},      // the search data (searchver)
    {5, pclink::kDataIdProgram},  // the unit's program (naviaplver)
    {6, kDataIdFirmware},         // the unit's Bluetooth firmware (btfwver)
    {7, kDataIdZudov},            // Zudov data (orbisver)
    {0, kDataIdMapSet},           // the whole map set
    {1, kDataIdMapSet},           // the whole map set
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
constexpr bool IsMapSetKind(uint8_t kind) { return DataIdOfKind(kind) == kDataIdMapSet; }
