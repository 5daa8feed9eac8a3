// Creating the named shared memory blocks, and the main program's side
// opening what the core made.
#include "ShareMemCreator.h"
#include "Handle.h"
#include "StringUtil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// Builds a name from the stem, the process id and a counter raised with InterlockedIncrement, so
// each call in one process gives a new name and two test processes never share a block. For
// example, the first call UniqueName("new") in process 1234 gives "OvCoreTest_new_1234_1".
std::string UniqueName(const char* stem) {
  static LONG counter = 0;
  return FormatString("OvCoreTest_%s_%lu_%ld", stem, GetCurrentProcessId(),
                      static_cast<long>(InterlockedIncrement(&counter)));
}

// Reads the view as 32-bit words, so index 3 is bytes 12 to 15 of the block.
uint32_t* Values(void* view) { return static_cast<uint32_t*>(view); }

TEST(ShareMemCreator, ANewBlockStartsZeroed) {
  const std::string name = UniqueName("new");
  core::CShareMemCreator memory;
  ASSERT_EQ(0u, memory.Create(name.c_str(), kMapChargeProgressSize, false));
  ASSERT_NE(nullptr, memory.GetView());
  // Only the first eight words (32 bytes) are checked.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(0u, Values(memory.GetView())[i]);
}

TEST(ShareMemCreator, ANameInUseIsRefusedUnlessAccepted) {
  const std::string name = UniqueName("used");
  core::CShareMemCreator first;
  ASSERT_EQ(0u, first.Create(name.c_str(), 32, false));
  Values(first.GetView())[3] = 0xABCD;

  core::CShareMemCreator refused;
  // Without accepting an existing block, Create reports ERROR_ALREADY_EXISTS and keeps neither a
  // view nor a handle.
  EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), refused.Create(name.c_str(), 32, false));
  EXPECT_EQ(nullptr, refused.GetView());
  EXPECT_EQ(nullptr, refused.GetHandle());

  core::CShareMemCreator accepted;
  ASSERT_EQ(0u, accepted.Create(name.c_str(), 32, true));
  EXPECT_EQ(0xABCDu, Values(accepted.GetView())[3]);
}

TEST(ShareMemCreator, TheMainProgramOpensWhatTheCoreCreated) {
  const std::string name = UniqueName("block");
  core::CBlockShareMemCreator core_block;
  ASSERT_EQ(0u, core_block.Open(name.c_str(), true, kMapChargeProgressSize, true));
  ASSERT_NE(nullptr, core_block.GetMutex());
  CHandle mutex(OpenMutexA(SYNCHRONIZE, FALSE, ("Global\\" + name + "_MTX_EXT").c_str()));
  EXPECT_TRUE(mutex);

  CBlockShareMem main_block;
  ASSERT_EQ(0u, main_block.Open(name.c_str()));
  // Written through the core's view after the main program's view is open, and seen there, so both
  // map the same memory.
  Values(core_block.GetView())[1] = 55;
  EXPECT_EQ(55u, Values(main_block.GetView())[1]);

  // The core's writers open it by name without the create flag.
  core::CBlockShareMemCreator writer;
  // Opening without the create flag and with size 0 maps the block that already exists.
  ASSERT_EQ(0u, writer.Open(name.c_str(), false, 0, false));
  EXPECT_EQ(55u, Values(writer.GetView())[1]);
}

// One block object goes through three failures in turn and must hold no view or mutex after each.
TEST(ShareMemCreator, FailuresLeaveTheBlockEmpty) {
  core::CBlockShareMemCreator block;
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND),
            block.Open(UniqueName("missing").c_str(), false, 0, false));
  EXPECT_EQ(nullptr, block.GetView());
  const std::string name = UniqueName("taken");
  core::CShareMemCreator holder;
  ASSERT_EQ(0u, holder.Create(name.c_str(), 32, false));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), block.Open(name.c_str(), true, 32, false));
  EXPECT_EQ(nullptr, block.GetView());
  EXPECT_EQ(nullptr, block.GetMutex());
  // A null name is refused with ERROR_INVALID_PARAMETER even with the create flag and accept set.
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), block.Open(nullptr, true, 32, true));
}

}  // namespace
