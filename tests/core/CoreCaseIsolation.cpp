// The core's part of tests/support/CaseIsolation.cpp: ctest runs many cases
// in one process, and each starts as in a process of its own, so the data
// the core keeps for a later run of the same process (the probe-traffic
// charge's one-time credentials) is forgotten after every case.
#include <gtest/gtest.h>

#include "info/DataManager.h"

namespace {

class CCoreCaseIsolation final : public ::testing::EmptyTestEventListener {
 public:
  void OnTestEnd(const ::testing::TestInfo&) override {
    CDataManager::GetInstance().SetData(CDataManager::kKeyTidewheelCredentials, nullptr, 0);
  }
};

struct CRegistration {
  // gtest owns its listeners.
  CRegistration() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CCoreCaseIsolation);
  }
};

const CRegistration g_registration;

}  // namespace
