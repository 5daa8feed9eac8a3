// The map charge's upkeep of the card: the system's disk checker, the
// removal of the data sets the unit has taken over (with their link-file
// records), the room for the transfer (with the card-clear question), the
// clearing of the map-charge folders and the link-file record after each
// copied data set. The charge makes one for each of its steps that needs
// it and gives the transfer one to ask (IMapCardSteps); tests reach each
// check. Its log lines name the charge's steps (CMapCharge::_ChkSDVolume,
// ...), as they always have: logs are read by them.
//
// Threads: used on the charge's worker only (or a test's thread in its
// place).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "OvWindows.h"
#include "map/DownloadList.h"
#include "map/MapQuestions.h"
#include "map/MapRunContext.h"
#include "map/MapStepError.h"

class CWinFileSystemLib;
namespace core {
class CLinkFileRecords;
}  // namespace core

// The room a transfer needs, as the transfer measured it on the PC: the
// bytes of all its records, and those of the record checked (the first one
// for the whole transfer) when it measured them.
struct TransferSizes {
  uint64_t total = 0;
  std::optional<uint64_t> record;
};

// What the transfer asks of the card: whether it has room (whole: for the
// whole transfer, given its first record; else for this record alone),
// code 0 when it has, and the link-file record after a copied data set
// (topic_no: the kind-4 records met so far, this one included).
class IMapCardSteps {
 public:
  virtual MapStepError CheckVolume(bool whole, const CDownloadListData& record,
                                   const TransferSizes& sizes) = 0;
  virtual bool UpdateLinkFile(const CDownloadListData& record, int topic_no) = 0;

 protected:
  ~IMapCardSteps() = default;
};

class CMapCardUpkeep final : public IMapCardSteps {
 public:
  using DiskSpaceSource = BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);

  // What the upkeep takes from the run: the card, the charge's abort event
  // (it ends the checker's waits and the card-clear question's, and cuts
  // the retry pauses of the card's file work short), the card's data folder
  // on the PC, and the core's window, where the card-clear question goes.
  // The card's space query and the disk checker's wait (taken twice) are
  // seams for tests.
  struct Setting {
    MapRunContext run;
    DiskSpaceSource disk_space = &GetDiskFreeSpaceExA;
    DWORD checker_timeout_ms = 180000;
  };

  // The card-clear question is asked through questions.
  CMapCardUpkeep(Setting setting, CMapQuestions& questions)
      : _setting(std::move(setting)), _questions(questions) {}
  ~CMapCardUpkeep() = default;
  CMapCardUpkeep(const CMapCardUpkeep&) = delete;
  CMapCardUpkeep& operator=(const CMapCardUpkeep&) = delete;

  // Runs the system's disk checker on the card; true when it ended with 0
  // (no errors) or 1 (errors repaired).
  bool ScanCard();
  // Whether the card's link file reads whole: code 0, or 0x30FF03 (with a
  // log line). Every copied data set must get its record there, so a run
  // stops before its download when it does not; a card clear makes the file
  // anew.
  MapStepError CheckLinkFile();
  // Removes from the card the data sets the unit has taken over and brings
  // their link-file records in line with the unit's; with auto_delete the
  // older copies on the PC go too. Always true.
  bool DeleteReflectedData(int auto_delete);
  // Whether the card has room, code 0 when it has. A size the transfer did
  // not measure is measured here. The whole transfer may ask the main
  // program whether to clear the card, unless even an emptied card could
  // not hold the first record: then the card is too small (0x35EEEE).
  MapStepError CheckVolume(bool whole, const CDownloadListData& record,
                           const TransferSizes& sizes) override;
  // After a data set was copied: its link-file record from the unit's.
  bool UpdateLinkFile(const CDownloadListData& record, int topic_no) override;

 private:
  bool WaitForChecker(HANDLE checker);
  void DeleteSearchFolders(CWinFileSystemLib& files, const core::CLinkFileRecords& unit,
                           core::CLinkFileRecords& link);
  // False when the unit has not taken the data set over.
  bool DeleteTakenOverFolder(CWinFileSystemLib& files, const core::CLinkFileRecords& unit,
                             core::CLinkFileRecords& link, uint32_t data_id);
  void DeleteOldLocalData(uint32_t data_id, uint32_t version);
  // The steps of CheckVolume; false with the code of _volume set.
  bool CheckRoom(bool whole, const CDownloadListData& record, const TransferSizes& sizes);
  // The record's size on the card, as given or measured on the PC; false
  // with the code set (and the data set marked for a new download) when it
  // cannot be had.
  bool RecordSizeOrFail(const CDownloadListData& record, const std::optional<uint64_t>& known,
                        uint64_t* size);
  // The room the whole transfer needs: false with the code set when the
  // run cannot make it (capacity: the card's size).
  bool MakeRoomForTransfer(const CDownloadListData& first, const std::optional<uint64_t>& known,
                           uint64_t needed, uint64_t free_bytes, uint64_t capacity);
  bool AskCardClear();
  // Removes the card's map-charge folders and makes its link file anew.
  bool ClearMapChargedData();

  Setting _setting;
  CMapQuestions& _questions;
  // What the room check under way found.
  MapStepError _volume;
};
