// The worker-thread owner: a body runs and is joined, sees its stop event,
// is started suspended or detached; what escapes a body is caught and logged
// once with the job's own line or the barrier's; the result is posted to a
// window after the finishing step; a join times out and a hard end follows.
#include "Worker.h"

#include <gtest/gtest.h>
#include <process.h>

#include <new>
#include <stdexcept>
#include <string>

#include "Handle.h"
#include "Log.h"
#include "TestSupport.h"

namespace {

// Upper bound for every wait in these cases, so a thread that hangs fails its case after 10
// seconds instead of blocking the run.
constexpr DWORD kLongMs = 10000;

// Each search resumes one character past the start of the last match, so overlapping matches
// count: "aaa" holds "aa" twice. Every call here passes a non-empty part.
size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Manual-reset and created unsignalled: once set, it stays set, so a body that reaches its wait
// only after SetEvent still returns at once.
CHandle MakeEvent() { return CHandle(CreateEventA(nullptr, TRUE, FALSE, nullptr)); }

// The result of GetExitCodeThread is ignored, so a failed read gives 0. Callers wait for the
// thread first, so the code read is the final one.
DWORD ExitCodeOf(HANDLE thread) {
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  return code;
}

TEST(WorkerOwnerTest, RunsTheBodyOnceAndIsJoined) {
  CWorker worker;
  ASSERT_NE(worker.StopEvent(), nullptr);
  DWORD body_thread = 0;
  // The braced job carries only a body. The body's return value becomes the thread's exit code,
  // checked as 42 below.
  ASSERT_TRUE(worker.Start({[&body_thread] {
    body_thread = GetCurrentThreadId();
    return 42u;
  }}));
  ASSERT_TRUE(worker.IsStarted());
  const HANDLE thread = worker.Handle();
  // Waits on the raw handle instead of calling Join, so the owner still holds a finished thread
  // when the second Start is tried.
  ASSERT_EQ(WaitForSingleObject(thread, kLongMs), WAIT_OBJECT_0);
  EXPECT_EQ(ExitCodeOf(thread), 42u);
  // Held until joined: a second start is refused, not lost.
  EXPECT_FALSE(worker.Start({[] { return 0u; }}));
  // A refused Start reports the reason through the thread's last error.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
  EXPECT_EQ(worker.Join(), WAIT_OBJECT_0);
  EXPECT_FALSE(worker.IsStarted());
  EXPECT_NE(body_thread, 0u);
  // The recorded id shows that the body ran, and that it ran on a thread other than the test's.
  EXPECT_NE(body_thread, GetCurrentThreadId());
  // Joined, it starts again; joining nothing answers at once.
  ASSERT_TRUE(worker.Start({[] { return 1u; }}));
  EXPECT_EQ(worker.Join(kLongMs), WAIT_OBJECT_0);
  // With no thread held, even a zero timeout gives WAIT_OBJECT_0.
  EXPECT_EQ(worker.Join(0), WAIT_OBJECT_0);
}

// The body waits for its stop event; the event is cleared at every start.
uint32_t AwaitStop(CWorker* worker) {
  // The exit code tells which way the wait ended: 1 when the stop event was seen, 2 on a timeout
  // or a failed wait.
  return WaitForSingleObject(worker->StopEvent(), kLongMs) == WAIT_OBJECT_0 ? 1u : 2u;
}

// The second round shows that the next Start reset the event that Stop set in round one. Otherwise
// the zero-timeout check would see it signalled, and the body would leave at once.
TEST(WorkerOwnerTest, BodySeesItsStopEventWhichEachStartClears) {
  CWorker worker;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(worker.Start({[&worker] { return AwaitStop(&worker); }}));
    EXPECT_EQ(WaitForSingleObject(worker.StopEvent(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // Stop signals the event; the body's wait returns, so the exit code is 1 and not the timeout's
    // 2.
    worker.Stop();
    const HANDLE thread = worker.Handle();
    ASSERT_EQ(WaitForSingleObject(thread, kLongMs), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCodeOf(thread), 1u);
    EXPECT_EQ(worker.Join(), WAIT_OBJECT_0);
  }
}

// Neither Stop nor Join is called, and the body holds a reference to the worker. `ended` can be
// true at the check only if leaving the scope signalled the stop event and waited for the body.
TEST(WorkerOwnerTest, DestructionStopsAndAwaitsTheThread) {
  bool ended = false;
  {
    CWorker worker;
    ASSERT_TRUE(worker.Start({[&worker, &ended] {
      const uint32_t result = AwaitStop(&worker);
      ended = true;
      return result;
    }}));
  }
  EXPECT_TRUE(ended);
}

TEST(WorkerOwnerTest, MovedOwnerKeepsTheThread) {
  CWorker first;
  CHandle go = MakeEvent();
  // The body blocks on `go`, so the thread is surely still running while the owner is moved.
  ASSERT_TRUE(first.Start({[&go] { return WaitForSingleObject(go.Get(), kLongMs); }}));
  const HANDLE thread = first.Handle();
  CWorker second(std::move(first));
  // The moved-from owner reports no thread, so its destructor has nothing to stop or join.
  EXPECT_FALSE(first.IsStarted());
  EXPECT_EQ(second.Handle(), thread);
  SetEvent(go.Get());
  EXPECT_EQ(second.Join(kLongMs), WAIT_OBJECT_0);
}

TEST(WorkerOwnerTest, EscapesAreCaughtAndLoggedOnce) {
  struct Case {
    const char* name;
    int thrown;  // 0 nothing, 1 std::exception, 2 something else
    bool own_line;
    uint32_t result;
    const char* line;  // null: nothing logged
  };
  // In each throwing row exactly one line with the shared phrase is expected, so the barrier must
  // not log when the job's own handler already has.
  const Case cases[] = {
      {"returns", 0, true, 7, nullptr},
      {"std, own line", 1, true, 0x40FFFF, "テスト処理中の例外 body failed"},
      {"other, own line", 2, true, 0x40FFFF, "テスト処理中の例外 不明"},
      {"std, barrier's line", 1, false, kWorkerEscaped, "スレッド処理中の例外 body failed"},
      {"other, barrier's line", 2, false, kWorkerEscaped, "スレッド処理中の例外 不明な例外"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ovtest::CLogCapture log;
    WorkerJob job;
    // The body holds `c` by reference; each iteration waits for its thread, so the case outlives
    // the body.
    job.body = [&c]() -> uint32_t {
      if (c.thrown == 1) throw std::runtime_error("body failed");
      if (c.thrown == 2) throw 5;
      return 7;
    };
    int reports = 0;
    if (c.own_line) {
      // For a throw that is not a std::exception the handler gets null, and the "other" rows then
      // expect its fallback text. Its return value becomes the exit code and the finish value.
      job.escaped = [&reports](const std::exception* e) -> uint32_t {
        ++reports;
        OV_LOG(kLogError, "テスト処理中の例外 %s", e ? e->what() : "不明");
        return 0x40FFFF;
      };
    }
    uint32_t finished = 0;
    // Finish receives the same value as the exit code, including the escape's result.
    job.finish = [&finished](uint32_t result) { finished = result; };
    CWorker worker;
    ASSERT_TRUE(worker.Start(job));
    const HANDLE thread = worker.Handle();
    // The exit code is read while the owner still holds the handle; the worker's destructor joins
    // it at the end of the iteration.
    ASSERT_EQ(WaitForSingleObject(thread, kLongMs), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCodeOf(thread), c.result);
    EXPECT_EQ(finished, c.result);
    // The handler runs only when it is set and something was thrown; a clean return never calls
    // it.
    EXPECT_EQ(reports, c.own_line && c.thrown ? 1 : 0);
    const std::string text = log.Text();
    // Both logged lines share this phrase, so a count of one proves a single line, whichever party
    // wrote it.
    EXPECT_EQ(CountOf(text, "処理中の例外"), c.line ? 1u : 0u) << text;
    if (c.line) {
      EXPECT_EQ(CountOf(text, c.line), 1u) << text;
    }
  }
}

TEST(WorkerOwnerTest, BarrierKeepsALoopGoingPastAFailedRound) {
  ovtest::CLogCapture log;
  int rounds = 0;
  for (int i = 0; i < 3; ++i) {
    // Runs on the test's own thread with no escape handler. The throw in round 1 must stay inside
    // the barrier for round 2 to run.
    RunBehindBarrier(
        [&rounds, i]() -> uint32_t {
          ++rounds;
          if (i == 1) throw std::runtime_error("round failed");
          return 0;
        },
        nullptr);
  }
  EXPECT_EQ(rounds, 3);
  EXPECT_EQ(CountOf(log.Text(), "スレッド処理中の例外 round failed"), 1u);
}

// A message-only window that keeps what it was posted.
class CResultWindow final {
 public:
  // HWND_MESSAGE makes a message-only window of the predefined STATIC class. It is never shown,
  // and it belongs to the thread that builds it, so only that thread can peek its messages. A
  // failed creation is not checked here; cases assert that Get() is non-null.
  CResultWindow()
      : _window(CreateWindowExA(0, "STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                nullptr)) {}
  ~CResultWindow() { DestroyWindow(_window); }
  CResultWindow(const CResultWindow&) = delete;
  CResultWindow& operator=(const CResultWindow&) = delete;
  HWND Get() const { return _window; }

  // The first message of the kind to arrive; false when none came in time.
  bool Await(UINT message, MSG* got) {
    const DWORD start = GetTickCount();
    for (;;) {
      // PM_REMOVE takes the message, so a later peek for the same kind finds only further posts.
      if (PeekMessageA(got, _window, message, message, PM_REMOVE)) return true;
      // Unsigned subtraction keeps `spent` right across a wrap of GetTickCount.
      const DWORD spent = GetTickCount() - start;
      if (spent >= kLongMs) return false;
      // With no handles, this sleeps until a message is posted to the thread's queue or until the
      // rest of the budget runs out. Any posted message wakes it, so the loop peeks again for the
      // wanted kind.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, kLongMs - spent, QS_POSTMESSAGE);
    }
  }

 private:
  HWND _window;
};

// The throwing row posts 0xFF00 from the escape handler instead of a body result.
TEST(WorkerOwnerTest, ResultIsPostedToTheWindowAfterTheFinish) {
  struct Case {
    const char* name;
    bool throws;
    uint32_t result;
  };
  for (const Case& c : {Case{"returns", false, 0x10FF04}, Case{"throws", true, 0xFF00}}) {
    SCOPED_TRACE(c.name);
    CResultWindow window;
    ASSERT_NE(window.Get(), nullptr);
    const UINT message = WM_APP + 7;
    LONG finished = 0;
    WorkerJob job;
    job.body = [&c]() -> uint32_t {
      if (c.throws) throw std::runtime_error("no");
      return c.result;
    };
    job.escaped = [](const std::exception*) -> uint32_t { return 0xFF00; };
    // The flag is written on the worker thread and read on this one, hence the interlocked calls.
    job.finish = [&finished](uint32_t) { InterlockedExchange(&finished, 1); };
    job.window = window.Get();
    job.message = message;
    CWorker worker;
    ovtest::CLogCapture log;
    ASSERT_TRUE(worker.Start(job));
    MSG got = {};
    ASSERT_TRUE(window.Await(message, &got));
    // The message has already arrived, so finding the flag set shows finish ran before the post.
    EXPECT_EQ(InterlockedCompareExchange(&finished, 0, 0), 1);
    EXPECT_EQ(got.wParam, 0u);
    EXPECT_EQ(static_cast<uint32_t>(got.lParam), c.result);
    EXPECT_EQ(worker.Join(kLongMs), WAIT_OBJECT_0);
    MSG more;
    // Each job posts exactly one message.
    EXPECT_FALSE(PeekMessageA(&more, window.Get(), message, message, PM_REMOVE));
  }
}

TEST(WorkerOwnerTest, JoinTimesOutAndTheThreadStaysHeld) {
  CHandle go = MakeEvent();
  CWorker worker;
  ASSERT_TRUE(worker.Start({[&go] { return WaitForSingleObject(go.Get(), kLongMs); }}));
  // A zero timeout while the body still waits returns WAIT_TIMEOUT. The owner keeps the thread, so
  // the later Join still succeeds.
  EXPECT_EQ(worker.Join(0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(worker.IsStarted());
  EXPECT_TRUE(worker.IsRunning());
  SetEvent(go.Get());
  EXPECT_EQ(worker.Join(kLongMs), WAIT_OBJECT_0);
  EXPECT_FALSE(worker.IsRunning());
}

TEST(WorkerOwnerTest, HardEndAfterATimedOutJoin) {
  CHandle never = MakeEvent();
  CWorker worker;
  // The body waits forever, so only Terminate can end it.
  ASSERT_TRUE(worker.Start({[&never] { return WaitForSingleObject(never.Get(), INFINITE); }}));
  ASSERT_EQ(worker.Join(0), static_cast<DWORD>(WAIT_TIMEOUT));
  worker.Terminate();
  EXPECT_FALSE(worker.IsStarted());
  // After the hard end, the owner holds nothing, and Join answers at once.
  EXPECT_EQ(worker.Join(0), WAIT_OBJECT_0);
}

TEST(WorkerOwnerTest, SuspendedThreadRunsOnResume) {
  CHandle ran = MakeEvent();
  CWorker worker;
  // SetEvent's BOOL becomes the exit code. The event stays unsignalled until Resume, which shows
  // the body has not run while suspended.
  ASSERT_TRUE(worker.Start({[&ran] { return static_cast<uint32_t>(SetEvent(ran.Get())); }},
                           CWorker::kSuspended));
  ASSERT_NE(worker.Handle(), nullptr);
  EXPECT_EQ(WaitForSingleObject(ran.Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  worker.Resume();
  EXPECT_EQ(WaitForSingleObject(ran.Get(), kLongMs), WAIT_OBJECT_0);
  EXPECT_EQ(worker.Join(kLongMs), WAIT_OBJECT_0);
}

// The end of an owner whose thread was started suspended and never resumed,
// run on a thread of its own so that a hang fails the case: the thread is
// let go without running any part of its job.
struct UnresumedEnd {
  bool replaced;  // moved over instead of destroyed
  HWND window;    // not owned
  // Counts calls of body, escaped and finish; the case expects zero.
  LONG ran = 0;
};

// Builds a worker on a thread of its own and starts it suspended. It then either lets the worker
// be destroyed on return, or replaces it with a move-assigned empty owner first. Exit code 1 marks
// a failed Start, so the test's check for 0 tells it apart from a proper end.
unsigned __stdcall EndUnresumedOwner(void* context) {
  auto* end = static_cast<UnresumedEnd*>(context);
  WorkerJob job;
  job.body = [end] {
    InterlockedIncrement(&end->ran);
    return 1u;
  };
  job.escaped = [end](const std::exception*) {
    InterlockedIncrement(&end->ran);
    return 2u;
  };
  job.finish = [end](uint32_t) { InterlockedIncrement(&end->ran); };
  job.window = end->window;
  job.message = WM_APP + 8;
  CWorker worker;
  if (!worker.Start(job, CWorker::kSuspended)) return 1;
  // Move-assigning an empty owner must end the held, never-resumed thread the same way the
  // destructor does.
  if (end->replaced) worker = CWorker();
  return 0;
}

TEST(WorkerOwnerTest, AnUnresumedThreadEndsWithItsOwnerUnrun) {
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "moved over" : "destroyed");
    CResultWindow window;
    ASSERT_NE(window.Get(), nullptr);
    UnresumedEnd end{replaced, window.Get()};
    // _beginthreadex returns 0 on failure, which leaves the handle empty for the check below.
    CHandle owner(
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &EndUnresumedOwner, &end, 0, nullptr)));
    ASSERT_TRUE(owner);
    ASSERT_EQ(WaitForSingleObject(owner.Get(), kLongMs), WAIT_OBJECT_0)
        << "the owner's end waits for a thread that never runs";
    EXPECT_EQ(ExitCodeOf(owner.Get()), 0u);
    // None of the job's three callables ran.
    EXPECT_EQ(InterlockedCompareExchange(&end.ran, 0, 0), 0);
    MSG got;
    // The window lives on this thread, so a post of the job's message would still be waiting here.
    EXPECT_FALSE(PeekMessageA(&got, window.Get(), WM_APP + 8, WM_APP + 8, PM_REMOVE));
  }
}

// An escape handler whose copy fails (its callable's copy throws): the
// barrier, which never throws, must call it where it is.
class CCopyFails final {
 public:
  // The flag is read at every copy. A copy made while it is false succeeds, and every later copy
  // throws bad_alloc.
  explicit CCopyFails(const bool* armed) : _armed(armed) {}
  CCopyFails(const CCopyFails& other) : _armed(other._armed) {
    if (*_armed) throw std::bad_alloc();
  }
  CCopyFails& operator=(const CCopyFails&) = delete;
  uint32_t operator()(const std::exception*) const { return 9; }

 private:
  const bool* _armed;
};

TEST(WorkerOwnerTest, BarrierNeverCopiesItsEscape) {
  struct Case {
    const char* name;
    bool throws;
    uint32_t result;
  };
  for (const Case& c : {Case{"returns", false, 7}, Case{"throws", true, 9}}) {
    SCOPED_TRACE(c.name);
    bool armed = false;
    // The user-declared copy constructor leaves CCopyFails without a move constructor. Storing
    // even this temporary therefore copies it, so the flag is armed only afterwards.
    const WorkerEscape escaped{CCopyFails(&armed)};
    armed = true;
    uint32_t result = 0;
    // RunBehindBarrier is given the escape after arming. Any copy of it inside the call would
    // throw bad_alloc, which EXPECT_NO_THROW catches.
    EXPECT_NO_THROW(result = RunBehindBarrier(
                        [&c]() -> uint32_t {
                          if (c.throws) throw std::runtime_error("round failed");
                          return 7;
                        },
                        escaped));
    // The clean row gives the body's 7; the throwing row gives the handler's 9.
    EXPECT_EQ(result, c.result);
  }
}

TEST(WorkerOwnerTest, DetachedJobRunsToItsFinish) {
  CHandle finished = MakeEvent();
  // The raw handle is captured by value, because no owner is left to join. The wait sees
  // completion only through finish setting this event.
  const HANDLE signal = finished.Get();
  WorkerJob job;
  job.body = [] { return 3u; };
  job.finish = [signal](uint32_t result) {
    if (result == 3) SetEvent(signal);
  };
  ASSERT_TRUE(CWorker::StartDetached(std::move(job)));
  EXPECT_EQ(WaitForSingleObject(signal, kLongMs), WAIT_OBJECT_0);
}

}  // namespace
