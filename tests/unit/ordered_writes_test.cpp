#include "shell/ordered_writes.hpp"

#include <gtest/gtest.h>

#include "shell/fake/fake_backend.hpp"
#include "window_test_support.hpp"

using namespace orlo;
using namespace orlo::shell;
using Texts = std::vector<std::string>;

class OrderedWrites : public ::testing::Test {
 protected:
  std::shared_ptr<OrderedFileWriter> writer() {
    return OrderedFileWriter::create(*fake.app,
                                     [this](const std::string& path, std::string_view bytes) {
                                       written.push_back(path + "=" + std::string(bytes));
                                       return path == "bad" ? Status(Error("disk full")) : ok();
                                     });
  }
  fake::FakeApp fake = fake::make_fake_app(orlo::testing::app_context());
  Texts written, done;
  std::function<void(Status)> note(const std::string& what) {
    return [this, what](Status s) { done.push_back(what + (s ? "" : " failed")); };
  }
};

TEST_F(OrderedWrites, RunOffTheCallerInOrderAndAWaitingWriteIsReplaced) {
  auto w = writer();
  w->write("a", "1", note("a1"));
  w->write("b", "1", note("b1"));
  w->write("a", "2", note("a2"));
  w->write("b", "2", note("b2"));
  w->write("bad", "x", note("bad"));
  EXPECT_TRUE(written.empty());
  fake.backend->drain();
  // Nothing was written yet: each file's later text replaced its earlier one, and every
  // caller hears of the write, in the order of the files.
  EXPECT_EQ(written, (Texts{"a=2", "b=2", "bad=x"}));
  EXPECT_EQ(done, (Texts{"a1", "a2", "b1", "b2", "bad failed"}));
}

TEST_F(OrderedWrites, TheEndOfTheLoopWritesWhatIsLeft) {
  auto w = writer();
  w->write("a", "1");
  w->write("b", "1");
  fake.app->run_loop_end_steps();
  EXPECT_EQ(written, (Texts{"a=1", "b=1"}));
  // The drain the pool was asked for finds nothing left.
  fake.backend->drain();
  EXPECT_EQ(written.size(), 2u);
}
