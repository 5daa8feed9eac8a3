// Whole-or-nothing copies onto the card; see CardFileCopy.h.
#include "map/CardFileCopy.h"

#include "OvWindows.h"
#include "WinFileSystemLib.h"

namespace {

// Removes what is left of a failed copy without losing the error that
// failed it: the delete goes through a holder of its own, so that one that
// fails too leaves the caller's holder with the copy's error.
void RemoveTemp(const CWinFileSystemLib& files, const std::string& temp) {
  const DWORD error = GetLastError();
  CWinFileSystemLib cleanup(files.AbortEvent());
  cleanup.DeleteFile_Recover(temp.c_str());
  SetLastError(error);
}

}  // namespace

std::string CardTempPathOf(const std::string& target) { return target + ".new"; }

bool PutCardFileInPlace(CWinFileSystemLib& files, const std::string& temp,
                        const std::string& target) {
  // The move written through waits for the name, not for the data: on a
  // card with write-behind caching a card pulled out after the move could
  // hold a cut file under the real name. The data go out first.
  if (!files.FlushFile_Recover(temp.c_str())) {
    RemoveTemp(files, temp);
    return false;
  }
  if (files.MoveFileEx_Recover(temp.c_str(), target.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  RemoveTemp(files, temp);
  return false;
}

bool CopyFileOntoCard(CWinFileSystemLib& files, const std::string& source,
                      const std::string& target) {
  const std::string temp = CardTempPathOf(target);
  // A leftover of an interrupted copy is replaced, not appended to.
  files.DeleteFile_Recover(temp.c_str());
  if (!files.CopyFile_Recover(source.c_str(), temp.c_str(), FALSE)) {
    RemoveTemp(files, temp);
    return false;
  }
  return PutCardFileInPlace(files, temp, target);
}
