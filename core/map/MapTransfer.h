// The map charge's transfer to the card: the sizes of the downloaded data
// sets, the card's room, the rebuild and copy of each data set with its
// check on the card, the plain download list for the unit and the link
// file. The charge makes one for its step (CMapCharge::_StartTransmit),
// gives it the records and what it needs of the run, and takes what it
// found; tests give card steps of their own. Its log lines name the
// charge's step (CMapCharge::_StartTransmit), as they always have: logs are
// read by them. The rebuild and copy itself is CRecoverFile's.
//
// Threads: used on the charge's worker only (or a test's thread in its
// place).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "OvWindows.h"
#include "map/DownloadList.h"
#include "map/MapRunContext.h"
#include "map/MapStepError.h"

class CRecoverFile;
class IMapCardSteps;

class CMapTransfer final {
 public:
  // What the transfer takes from the run: the records downloaded, in order,
  // and the run's map-update mark (cleared when the map set already lies on
  // the card); the card, the charge's abort event, the card's data folder on
  // the PC with its trailing backslash, the core's window for the progress
  // messages and the clock of the speed; the PC copy of the download list
  // and whether the plain list went to the card before, in the charge's
  // life; the card's upkeep, asked for room and the link-file records (none:
  // the transfer fails, since a copied data set must never miss its
  // link-file record); and where a data set now on the card is recorded in
  // the card's history.
  struct Setting {
    CDownloadList records;
    bool map_update = false;
    MapRunContext run;
    DWORD(WINAPI* tick)() = &GetTickCount;
    std::string list_path;
    bool plain_list_sent = false;
    IMapCardSteps* card = nullptr;  // not owned
    std::function<void(uint32_t version, uint32_t data_id)> record_done;
  };

  explicit CMapTransfer(Setting setting);
  ~CMapTransfer();
  CMapTransfer(const CMapTransfer&) = delete;
  CMapTransfer& operator=(const CMapTransfer&) = delete;

  // Rebuilds and copies the records to the card; true when every record
  // was copied or already lay on the card, false with the code set.
  bool Start();

  // What the transfer found: the map-update mark, the bytes the copies
  // needed, whether the plain list is on the card, and the code and detail
  // the run goes on with.
  bool MapUpdate() const { return _setting.map_update; }
  uint64_t TransferTotal() const { return _transfer_total; }
  bool PlainListSent() const { return _setting.plain_list_sent; }
  const MapStepError& Error() const { return _error; }

 private:
  // What one record of the transfer loop leaves for the loop.
  enum class RecordStep {
    kNext,           // the record is on the card (or already was)
    kFailedGoOn,     // the plain list for the unit failed: the transfer has
                     // failed, yet the next records are still copied
    kEndKeepResult,  // the card is full after the first record: what was
                     // copied stands
    kFailed,         // the transfer ends and fails
  };

  bool IsAborted() const;
  // The sizes of the records to copy into the transfer total; false with
  // the code set.
  bool SumTransferSizes(CRecoverFile& recover);
  RecordStep TransmitRecord(CRecoverFile& recover, size_t index, int topic_no);
  // The copy of a record that is not on the card yet, with its check there.
  RecordStep CopyRecord(CRecoverFile& recover, size_t index, int topic_no);
  // After the first record of kind 3, the plain list for a unit that reads
  // it; false when the unit's file or the list cannot be had.
  bool TransmitPlainListAfter(const CDownloadListData& record);
  void PostTransferPercentage(const CRecoverFile& recover);
  void PostProgress(LPARAM step) const;
  // Asks the card for room; false with the code set.
  bool CheckVolume(bool whole, size_t index);

  Setting _setting;
  uint64_t _transfer_total = 0;
  // The size each record needs on the card, as SumTransferSizes measured
  // it; none for a record that already lay there.
  std::vector<std::optional<uint64_t>> _sizes;
  MapStepError _error;
};
