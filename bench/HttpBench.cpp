// OvHttpBench <url> <folder> <rounds>: downloads the URL into files of the
// folder through CWinHttpWrapper and through a bare WinHTTP read loop, taking
// turns (each goes first every other round, both into new files), and prints "ours <ms> <bytes>"
// and "bare <ms> <bytes>" per round for http_bench.sh, which adds curl and prints the ratios.
// OvHttpBench pieces|pieces-one <base url> <manifest> <folder>: the bare
// loop fetching every piece of a transfer_bench manifest ("<mode> <name>
// <piece> ...", piece paths below the base URL) one after another into the
// same paths below the folder, for mapcharge_bench.sh: "pieces" with a
// session and connection of its own for each piece, as http_bench's bare
// loop has it (prints "bare <ms> <bytes>"); "pieces-one" through one
// session and connection kept for all, as the charge keeps them
// ("bare-one ...").
// OvHttpBench replay <server address> <requests> <folder>: the bare loop
// for mapcharge_bench.sh, which writes the file of requests from the
// stand-in's log of a map charge: the system's proxy looked up once, as
// the charge does before its first request, then the requests made one
// after another, each once, a session and connection of its own for each.
// The file has "<mark> <method> <path> [<form body>]" per line, the path
// below the server's address, the body the rest of the line as the log
// shows it (\xNN for a byte that is no printable character, \\ for a
// backslash). A reply whose path starts with /mapfiles/ goes into the same
// path below the folder (the pieces and the image, as the charge keeps
// them), any other into memory (the charge keeps those there). Prints
// "bare <ms> <bytes>" for all of it and "bare-download <ms>" for the
// requests marked "d" (the part of the charge its download figure times).
// OvHttpBench check <drive letter>: the card check as the platform runs it,
// for mapcharge_bench.sh's floor: the system's disk checker started for the
// card with the map charge's command line, hidden, in the system folder,
// and waited for, as the charge does before its requests; prints
// "check <ms>" (from the start to the checker's end).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BareWinHttp.h"
#include "BenchTiming.h"
#include "Folders.h"
#include "Handle.h"
#include "OvWindows.h"
#include "StringUtil.h"
#include "WinHttpWrapper.h"

namespace {

const wchar_t kAgent[] = L"OvHttpBench/1.0";

uint64_t Ours(const std::string& url, const std::string& file) {
  DeleteFileA(file.c_str());
  CWinHttpWrapper http;
  if (!http.SetRequest(url.c_str(), 0, file.c_str(), false) ||
      !http.OpenRequest(kHttpGet, kAgent, L"")) {
    return 0;
  }
  HANDLE thread = http.Download(nullptr, nullptr);
  if (!thread || WaitForSingleObject(thread, INFINITE) != WAIT_OBJECT_0 || http.GetResult() != 0) {
    fprintf(stderr, "ours: result %lu\n", http.GetResult());
    return 0;
  }
  return http.GetReceivedSize();
}

uint64_t Bare(const std::string& url, const std::string& file) {
  DeleteFileA(file.c_str());
  const BareConnection bare(url, kAgent);
  uint64_t bytes = 0;
  return BareFetch(bare, bare.path, false, file, &bytes) ? bytes : 0;
}

// Every piece of the manifest, one after another, as the charge fetches them.
int Pieces(const std::string& base, const std::string& manifest, const std::string& folder,
           bool one_connection) {
  std::ifstream lines(manifest);
  if (!lines) {
    fprintf(stderr, "pieces: cannot read %s\n", manifest.c_str());
    return 1;
  }
  std::vector<std::string> pieces;
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string mode, name, piece;
    words >> mode >> name;
    while (words >> piece) pieces.push_back(piece);
  }
  const double start = NowMs();
  std::unique_ptr<BareConnection> kept;
  uint64_t total = 0;
  for (const std::string& piece : pieces) {
    std::string local = PathAddBackslash(folder) + piece;
    for (char& c : local) c = c == '/' ? '\\' : c;
    if (!CreateDirectories(local.substr(0, local.rfind('\\') + 1))) return 1;
    std::unique_ptr<BareConnection> own;
    if (!one_connection || !kept) own = std::make_unique<BareConnection>(base, kAgent);
    if (one_connection && !kept) kept = std::move(own);
    const BareConnection& bare = one_connection ? *kept : *own;
    uint64_t got = 0;
    if (!BareFetch(bare, bare.path + ToWide(piece), false, local, &got) || got == 0) {
      fprintf(stderr, "pieces: %s failed\n", piece.c_str());
      return 1;
    }
    total += got;
  }
  printf("%s %.1f %llu\n", one_connection ? "bare-one" : "bare", NowMs() - start,
         static_cast<unsigned long long>(total));
  return 0;
}

// The body of a log line: "\xNN" for a byte, "\\" for a backslash,
// anything else as it stands.
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      out += static_cast<char>(strtoul(text.substr(i + 2, 2).c_str(), nullptr, 16));
      i += 3;
    } else if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

int Replay(const std::string& server, const std::string& requests, const std::string& folder) {
  struct Request {
    bool marked;
    bool post;
    std::string path;
    std::string body;
  };
  std::ifstream lines(requests);
  if (!lines) {
    fprintf(stderr, "replay: cannot read %s\n", requests.c_str());
    return 1;
  }
  std::vector<Request> all;
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string mark, method, path, body;
    if (!(words >> mark >> method >> path)) continue;
    std::getline(words, body);
    if (!body.empty() && body[0] == ' ') body.erase(0, 1);
    all.push_back({mark == "d", method == "POST", path, Unescape(body)});
  }
  const char kFiles[] = "/mapfiles/";
  const double start = NowMs();
  // The stand-in is reached without a proxy, as the charge finds.
  if (!all.empty() && !BareProxyFor(server + all.front().path, kAgent).empty()) {
    fprintf(stderr, "replay: a proxy was found\n");
    return 1;
  }
  double marked_ms = 0;
  uint64_t total = 0;
  for (const Request& request : all) {
    const double request_start = NowMs();
    std::string local;
    if (request.path.compare(0, sizeof(kFiles) - 1, kFiles) == 0) {
      local = PathAddBackslash(folder) + request.path.substr(sizeof(kFiles) - 1);
      for (char& c : local) c = c == '/' ? '\\' : c;
      if (!CreateDirectories(local.substr(0, local.rfind('\\') + 1))) return 1;
    }
    const BareConnection bare(server + request.path, kAgent);
    uint64_t got = 0;
    if (!BareExchange(bare, bare.path, request.post, request.body, local, &got) || got == 0) {
      fprintf(stderr, "replay: %s failed\n", request.path.c_str());
      return 1;
    }
    total += got;
    if (request.marked) marked_ms += NowMs() - request_start;
  }
  printf("bare %.1f %llu\n", NowMs() - start, static_cast<unsigned long long>(total));
  printf("bare-download %.1f\n", marked_ms);
  return 0;
}

int Check(char drive) {
  char windows[MAX_PATH] = {};
  GetSystemWindowsDirectoryA(windows, MAX_PATH);
  std::string line = FormatString("%s\\system32\\chkdsk.exe %c: /F /X", windows, drive);
  const std::string folder = FormatString("%s\\system32", windows);
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process = {};
  const double start = NowMs();
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                      folder.c_str(), &startup, &process)) {
    fprintf(stderr, "check: %s did not start (%lu)\n", line.c_str(), GetLastError());
    return 1;
  }
  const CHandle thread(process.hThread);
  const CHandle checker(process.hProcess);
  DWORD code = 1;
  if (WaitForSingleObject(checker.Get(), 120000) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(checker.Get(), &code) || code != 0) {
    fprintf(stderr, "check: the checker did not end well (%lu)\n", code);
    return 1;
  }
  printf("check %.1f\n", NowMs() - start);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "pieces") {
    return Pieces(argv[2], argv[3], argv[4], false);
  }
  if (argc == 5 && std::string(argv[1]) == "pieces-one") {
    return Pieces(argv[2], argv[3], argv[4], true);
  }
  if (argc == 5 && std::string(argv[1]) == "replay") return Replay(argv[2], argv[3], argv[4]);
  if (argc == 3 && std::string(argv[1]) == "check" && argv[2][0] != '\0') return Check(argv[2][0]);
  if (argc != 4) {
    fprintf(stderr,
            "usage: OvHttpBench <url> <folder> <rounds> |\n"
            "       pieces|pieces-one <base url> <manifest> <folder> |\n"
            "       replay <server address> <requests> <folder> |\n"
            "       check <drive letter>\n");
    return 2;
  }
  const std::string url = argv[1];
  const std::string folder = PathAddBackslash(argv[2]);
  const int rounds = atoi(argv[3]);
  for (int round = 0; round < rounds; ++round) {
    // Both sides write a new file, and take turns at going first.
    DeleteFileA((folder + "ours.bin").c_str());
    DeleteFileA((folder + "bare.bin").c_str());
    uint64_t ours = 0;
    uint64_t bare = 0;
    for (int side = 0; side < 2; ++side) {
      const bool ours_now = (side == 0) == (round % 2 == 0);
      const double start = NowMs();
      if (ours_now) {
        ours = Ours(url, folder + "ours.bin");
        printf("ours %.1f %llu\n", NowMs() - start, static_cast<unsigned long long>(ours));
      } else {
        bare = Bare(url, folder + "bare.bin");
        printf("bare %.1f %llu\n", NowMs() - start, static_cast<unsigned long long>(bare));
      }
      fflush(stdout);
    }
    if (ours == 0 || bare == 0 || ours != bare) return 1;
  }
  DeleteFileA((folder + "ours.bin").c_str());
  DeleteFileA((folder + "bare.bin").c_str());
  return 0;
}
