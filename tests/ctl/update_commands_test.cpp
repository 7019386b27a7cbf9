// ruvemoctl update check as a separate process, with the simulated devices on
// a private bus and an update server of the test's own.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/ctl/ctl_sim_fixture.h"
#include "tests/support/local_http_server.h"

namespace {

class CtlUpdateTest : public CtlSimTest {
 protected:
  void SetUp() override {
    CtlSimTest::SetUp();
    ClearProxyEnvironment();
  }
};

TEST_F(CtlUpdateTest, OneLinePerEntryWithStatus) {
  ASSERT_TRUE(sim_->Plug(SimProduct::Keyboard));
  ASSERT_TRUE(sim_->Plug(SimProduct::Pad));
  LocalHttpServer server;
  server.SetAnswer(R"({"name":"n","version":"105","version_name":"1.0.5","path":"p"})");
  const CtlRun run = Run("update check --url " + server.Address());
  EXPECT_EQ(run.status, 0) << run.err;
  // The mouse is not connected. The keyboard (0x0105) has what is offered,
  // the pad (0x0103) has less; the application ("0.1.0" reads 10) is older
  // than 105.
  std::string app = RUVEMO_VERSION;
  std::erase(app, '.');
  EXPECT_EQ(run.out,
            "Brivo75 Keyboard\tV0105\tV105\t7\n"
            "Brivo75 Mouse Pad\tV0103\tV105\t1\n"
            "AP\tV" +
                std::to_string(std::stoi(app)) + "\t1.0.5\t1\n");
  EXPECT_EQ(server.Requests().size(), 3u);
}

TEST_F(CtlUpdateTest, UnreachableServerGivesTheReason) {
  std::string address;
  {
    LocalHttpServer gone;
    address = gone.Address();
  }
  ASSERT_TRUE(sim_->Plug(SimProduct::Keyboard));
  const CtlRun run = Run("update check --url " + address);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("could not be reached"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("Brivo75 Keyboard\tV0105\t\t7\n"), std::string::npos) << run.out;
}

}  // namespace
