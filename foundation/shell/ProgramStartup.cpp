// The programs' one start-up; see ProgramStartup.h.
#include "shell/ProgramStartup.h"

#include <objbase.h>

#include <exception>

#include "Handle.h"
#include "Log.h"
#include "Version.h"

namespace shell {

namespace {

bool SystemSupported(const ProgramArgs& args) {
  const int os_type = args.os_type ? args.os_type() : GetOSType();
  if (IsSupportedOSType(os_type)) return true;
  OV_LOG(kLogError, "起動OS-NG OSType:%d", os_type);
  if (args.refuse_system) args.refuse_system();
  return false;
}

// True when this start goes on as the program; else *exit_code is what the
// start ends with.
bool ClaimInstance(const InstanceClaim& claim, CHandle* mutex, int* exit_code) {
  const HANDLE created = CreateMutexA(nullptr, TRUE, claim.mutex);
  const DWORD error = GetLastError();
  mutex->Reset(created);
  if (created && error != ERROR_ALREADY_EXISTS) return true;
  if (claim.take_over) return claim.take_over(mutex->Get(), exit_code);
  // The running window of the mode comes to the front.
  RestoreRunning(claim.running_class, claim.running_title);
  return false;
}

CMessageLoop MakeLoop(const ProgramArgs& args, const CStartupWindow& window) {
  CMessageLoop loop;
  const HINSTANCE instance = args.window.instance;
  const HACCEL accelerators = args.accelerators
                                  ? LoadAcceleratorsA(instance, MAKEINTRESOURCEA(args.accelerators))
                                  : nullptr;
  if (args.accelerators_to_window) {
    loop.AddFilter(AcceleratorFilter(accelerators, [&window] { return window.Get(); }));
  } else {
    loop.AddFilter(AcceleratorFilter(accelerators));
  }
  for (const MessageFilter& filter : args.filters) loop.AddFilter(filter);
  return loop;
}

// The program's first window. A failure its making throws (the toolkit's
// names the platform call that failed) ends the start with that in the log
// and the program's own end run, never the process through its entry point.
bool OpenFirstWindow(const ProgramArgs& args, HWND startup) {
  try {
    return args.open(startup);
  } catch (const std::exception& e) {
    OV_LOG(kLogError, "アプリケーション初期化失敗 %s", e.what());
  } catch (...) {
    OV_LOG(kLogError, "アプリケーション初期化失敗 %s", "unknown exception");
  }
  return false;
}

}  // namespace

int RunProgram(const ProgramArgs& args) {
  CStartupWindow window(args.window);
  if (args.own_log) CBroxLogWrapper(__FILE__, __LINE__).Open(nullptr, 4096);
  if (args.prepare) args.prepare();
  if (!SystemSupported(args)) return 0;

  InstanceClaim claim;
  if (!args.read_command(&claim)) return 0;
  CHandle mutex;  // held until the program ends
  int second_start_code = 0;
  if (!ClaimInstance(claim, &mutex, &second_start_code)) return second_start_code;

  if (!window.Create()) {
    OV_LOG(kLogError, "アプリケーション初期化失敗[ERR:0x%08X]",
           static_cast<unsigned>(GetLastError()));
    return 0;
  }
  CMessageLoop loop = MakeLoop(args, window);
  if (args.initialize) args.initialize();
  const HRESULT com = args.com ? CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED) : E_FAIL;

  int code = 0;
  if (!args.open || OpenFirstWindow(args, window.Get())) code = loop.Run();
  if (SUCCEEDED(com)) CoUninitialize();
  if (args.close) args.close();
  if (args.own_log) CBroxLogWrapper(__FILE__, __LINE__).End();
  if (args.finish) args.finish();
  ReleaseMutex(mutex.Get());
  return code;
}

}  // namespace shell
