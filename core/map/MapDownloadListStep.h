// The map charge's download list: the request with the card's versions, the
// reply kept on the PC as a gzip file, the records newer than the card, and
// the plain list put on the card after a transfer. The charge makes one for
// each of its steps (CMapCharge::_GetDownloadList, _AnalyzeDownloadList),
// gives it what it needs of the run and takes the lists, totals and codes
// it found; tests reach the single checks. Its log lines name the charge's
// steps, as they always have: logs are read by them.
//
// Threads: used on the charge's worker only (or a test's thread in its
// place).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "OvWindows.h"
#include "map/DownloadList.h"
#include "map/MapRunContext.h"
#include "map/MapStepError.h"

class CMapFormClient;
class CWinFileSystemLib;
class CWinHttpWrapper;

class CMapDownloadListStep final {
 public:
  // The step takes of the run the card, the charge's abort event (it ends
  // the request's wait and cuts the retry pauses of the file and card
  // copies short) and the card's data folder on the PC.
  explicit CMapDownloadListStep(MapRunContext run) : _run(std::move(run)) {}
  ~CMapDownloadListStep() = default;
  CMapDownloadListStep(const CMapDownloadListStep&) = delete;
  CMapDownloadListStep& operator=(const CMapDownloadListStep&) = delete;

  // Fetches the list through the client into parsed (left as it was when
  // the reply is refused or empty) and keeps its gzip copy at path.
  bool Fetch(const std::string& path, CMapFormClient& client, CDownloadList* parsed);
  // Picks the records of the parsed list that are newer than the card into
  // the chosen list; always true.
  bool Analyze(const CDownloadList& parsed);
  bool CheckRecord(CDownloadList* chosen, CDownloadListData* record);
  // The data set lies whole in the data folder and the unit has it.
  bool IsDownloaded(uint8_t kind, uint8_t detail, const std::string& version);
  bool CheckVersion(CDownloadList* chosen, const CDownloadListData& record);

  // What the step found: the records chosen (sorted) with the sum of their
  // sizes, and the code and detail the run goes on with.
  const CDownloadList& Chosen() const { return _chosen; }
  uint64_t ChosenSize() const { return _chosen_size; }
  const MapStepError& Error() const { return _error; }

  // Puts the plain list kept at list_path on the card: code 0, or 0x350260
  // with the gzip or platform error.
  static MapStepError TransmitPlain(char drive, HANDLE abort_event, const std::string& list_path);

  // Adds a fresh record (detail 0x99) per table row of the data id; the
  // number added.
  static int AddByDataId(uint32_t data_id, CDownloadList* list);

 private:
  // Request body and URL of the list; false with the error code set.
  bool BuildRequest(std::string* url, std::string* body);
  // What the exchange of the list left: the error code.
  uint32_t Store(const CWinHttpWrapper& http, const std::string& path, CDownloadList* parsed);
  static bool WriteReplyFile(CWinFileSystemLib& files, const std::string& path,
                             const std::vector<char>& reply);
  // The card's version of a record's kind; false for a kind without one.
  bool CardVersionOfKind(uint8_t kind, uint32_t* version);

  MapRunContext _run;
  CDownloadList _chosen;
  uint64_t _chosen_size = 0;
  MapStepError _error;
};
