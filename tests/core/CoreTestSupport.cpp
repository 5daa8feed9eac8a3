// Helpers of the core's tests; see CoreTestSupport.h.
#include "CoreTestSupport.h"

#include "ChargeKind.h"
#include "Folders.h"
#include "StringUtil.h"

namespace coretest {

namespace {

// Window class name that RegisterRecorderClass registers and that every CRecorderWindow is created
// with.
constexpr char kRecorderClass[] = "OvTestRecorderWindow";

// Charges of parallel test processes must not share their abort events.
const bool g_tagged = [] {
  // The lambda runs during static initialization, before main, so the tag is set before any test
  // makes a charge. The process id goes into the tag, so a process with id 1234 gets "_test1234".
  chargetest::SetAbortEventTag(FormatString("_test%lu", GetCurrentProcessId()));
  return true;
}();

// Registers the class at most once per process; only the first call's proc is used. If
// RegisterClassExA fails, the flag stays false and the next constructor tries again.
void RegisterRecorderClass(WNDPROC proc) {
  static bool registered = false;
  if (registered) return;
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = kRecorderClass;
  registered = RegisterClassExA(&wc) != 0;
}

// A charge of the script: see CChargeScript.
class CScriptCharge final : public CCharge {
 public:
  // The script's settings are copied in at creation, so setting them on the script later does not
  // change a charge that already exists. Only the gate handle stays shared with the script.
  CScriptCharge(uint32_t kind, HANDLE gate, uint32_t code, bool silent, bool start_fails,
                bool stubborn)
      : CCharge(kind),
        _gate(gate),
        _code(code),
        _silent(silent),
        _start_fails(start_fails),
        _stubborn(stubborn) {}

  // With _start_fails set, the base Start is never run.
  bool Start() override { return _start_fails ? false : CCharge::Start(); }

 protected:
  // Reports progress 0 first, so a test can see that the charge began. A stubborn charge passes a
  // count of 1, which leaves the abort event out of the wait. Any result other than the abort
  // event (the gate, the 30 s time-out or a failed wait) ends as a release with _code.
  uint32_t _Proc() override {
    _NotifyProgress(0);
    const HANDLE waits[] = {_gate, _GetAbortEvent()};
    const DWORD wait = WaitForMultipleObjects(_stubborn ? 1 : 2, waits, FALSE, 30000);
    if (wait == WAIT_OBJECT_0 + 1) {
      _NotifyError(CHARGE_RESULT_ABORT, 0);
      return CHARGE_RESULT_ABORT;
    }
    if (!_silent) _NotifyError(_code, 0);
    return _code;
  }

 private:
  // Owned by CChargeScript, which closes it in its destructor, so the script has to outlive every
  // charge its factory made.
  HANDLE _gate;  // not owned
  uint32_t _code;
  bool _silent;
  bool _start_fails;
  bool _stubborn;
};

}  // namespace

CRecorderWindow::CRecorderWindow() {
  RegisterRecorderClass(&CRecorderWindow::Proc);
  // Passes this as the create parameter, which Proc stores on WM_NCCREATE. If creation fails,
  // _window stays nullptr and the destructor skips it.
  _window = CreateWindowExA(0, kRecorderClass, "recorder", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                            nullptr, GetModuleHandleA(nullptr), this);
}

CRecorderWindow::~CRecorderWindow() {
  if (_window) {
    // Clears the back pointer first, so messages that DestroyWindow sends find no object and are
    // not recorded.
    SetWindowLongPtrA(_window, GWLP_USERDATA, 0);
    DestroyWindow(_window);
  }
}

LRESULT CALLBACK CRecorderWindow::Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // WM_NCCREATE comes before CreateWindowExA returns, so storing the pointer here lets the
  // messages of creation already find this object.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<CRecorderWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  // Records only WM_CLOSE, WM_TIMER and ids from 0xC000 up, the range RegisterWindowMessage hands
  // out. Returning 0 for WM_CLOSE keeps DefWindowProcA from destroying the window.
  if (self && (message == WM_CLOSE || message == WM_TIMER || message >= 0xC000)) {
    self->_messages.push_back({message, wparam, lparam});
    if (message == WM_CLOSE) return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

// Copies the matching messages in the order they arrived; an id never seen gives an empty vector.
std::vector<RecordedMessage> CRecorderWindow::Of(UINT id) const {
  std::vector<RecordedMessage> found;
  for (const RecordedMessage& m : _messages) {
    if (m.id == id) found.push_back(m);
  }
  return found;
}

ovtest::PumpOptions ManagerPump(CCoreManager* manager, HWND core_window) {
  ovtest::PumpOptions options(kCorePump);
  options.filter = [manager, core_window](const MSG& msg) {
    // True only for messages of core_window that the manager's RecieveWindowMessage accepts;
    // messages of other windows never reach the manager.
    return msg.hwnd == core_window && manager->RecieveWindowMessage(msg);
  };
  return options;
}

// The same name gives the same id within the session, so tests can compare with the ids the core
// registers under that name.
UINT Msg(const char* name) { return RegisterWindowMessageA(name); }

bool CFakeStore::LoadRunSwitch(uint32_t kind, int* value) {
  // When not loadable, *value is left untouched. A kind missing from switches reads as 1.
  if (!loadable) return false;
  const auto it = switches.find(kind);
  *value = it == switches.end() ? 1 : it->second;
  return true;
}

// The drive letter is ignored, and records are kept in the order they were saved.
bool CFakeStore::SaveCardHistory(char, const ChargeHistoryRecord& record) {
  card_history.push_back(record);
  return true;
}

bool CFakeStore::SaveProbeLog(const std::string& device, const SYSTEMTIME& time, uint32_t stage,
                              uint32_t result) {
  // Only time, stage and result are filled in; the other fields of the record keep their defaults.
  ChargeHistoryRecord record;
  record.time = time;
  record.stage = stage;
  record.result = result;
  probe_log.emplace_back(device, record);
  return true;
}

CChargeScript::CChargeScript() = default;

CChargeScript::~CChargeScript() {
  for (auto& gate : _gates) CloseHandle(gate.second);
}

HANDLE CChargeScript::Gate(uint32_t kind) {
  HANDLE& gate = _gates[kind];
  // Made on first use as a manual-reset event that starts unset. Once Release sets it, every wait
  // on it passes at once, both for the current charge and for later charges of the same kind.
  if (!gate) gate = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  return gate;
}

std::function<ChargePtr(uint32_t)> CChargeScript::Factory() {
  return [this](uint32_t kind) {
    // operator[] adds false or 0 for kinds never set, so by default a charge exists, reports code
    // 0, is not silent and starts normally. A missing kind yields a null pointer and is not
    // counted.
    if (_missing[kind]) return ChargePtr();
    ++_created[kind];
    ChargePtr charge(new CScriptCharge(kind, Gate(kind), _codes[kind], _silent[kind],
                                       _start_fails[kind], _stubborn[kind]));
    charge->SetStore(&_store);
    return charge;
  };
}

int CChargeScript::Created(uint32_t kind) const {
  // find rather than operator[], because this method is const and must not add kinds.
  const auto it = _created.find(kind);
  return it == _created.end() ? 0 : it->second;
}

char MissingDriveLetter() {
  // Scans from Z down to D and returns 0 when every one of those letters has a root.
  for (char c = 'Z'; c >= 'D'; --c) {
    const char root[4] = {c, ':', '\\', 0};
    if (GetDriveTypeA(root) == DRIVE_NO_ROOT_DIR) return c;
  }
  return 0;
}

}  // namespace coretest
