// The flushes asked of the system, seen where the call is made
// (FileFlush.h): each with the file flushed and what the disk held at that
// moment under its name and under the name it is about to take. So a test
// sees that a file's data went out before it took its real name, and a
// flush that is not made leaves no record. One recorder at a time per
// process; flushes may come from any thread.
#pragma once

#include "FileFlush.h"
#include "StringUtil.h"
#include "TestSupport.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace ovtest {

class CFlushRecorder final {
 public:
  // `on_flush`, when given, runs at each flush after it was recorded, with
  // the flushed path; what it answers, when not 0, fails the flush with
  // that platform error (as a device that refuses it).
  using OnFlush = std::function<DWORD(const std::string& path)>;
  explicit CFlushRecorder(OnFlush on_flush = nullptr) {
    flushtest::SetFlushHook([this, on_flush](const std::wstring& wide) {
      const std::string path = ToMultiByte(wide);
      Record(path);
      return on_flush ? on_flush(path) : DWORD{0};
    });
  }
  ~CFlushRecorder() { flushtest::SetFlushHook(nullptr); }
  CFlushRecorder(const CFlushRecorder&) = delete;
  CFlushRecorder& operator=(const CFlushRecorder&) = delete;

  // The flushes of files whose final name ends in the suffix, each as
  // "flushed <temporary ending> temp=<its bytes> target=<final name's bytes>"
  // ("<none>" for a name that holds no file).
  std::vector<std::string> Of(const std::string& target_suffix) const {
    std::lock_guard<std::mutex> lock(_lock);
    std::vector<std::string> flushes;
    for (const Flush& f : _flushes) {
      if (EndsWith(f.target, target_suffix)) flushes.push_back(f.text);
    }
    return flushes;
  }
  // Every flushed path, in order.
  std::vector<std::string> Paths() const {
    std::lock_guard<std::mutex> lock(_lock);
    std::vector<std::string> paths;
    for (const Flush& f : _flushes) paths.push_back(f.path);
    return paths;
  }

 private:
  struct Flush {
    std::string path;
    std::string target;
    std::string text;
  };

  static std::string BytesOf(const std::string& path) {
    return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES ? std::string("<none>")
                                                                       : ReadFileOrEmpty(path);
  }

  void Record(const std::string& path) {
    // The temporary names the writers use beside the final one.
    std::string target = path;
    std::string ending;
    for (const char* temp : {".new", ".tmp", ".TMP"}) {
      if (EndsWith(path, temp)) {
        ending = temp;
        target = path.substr(0, path.size() - ending.size());
        break;
      }
    }
    Flush flush{path, target,
                "flushed " + ending + " temp=" + BytesOf(path) + " target=" + BytesOf(target)};
    std::lock_guard<std::mutex> lock(_lock);
    _flushes.push_back(std::move(flush));
  }

  mutable std::mutex _lock;  // guards _flushes
  std::vector<Flush> _flushes;
};

}  // namespace ovtest
