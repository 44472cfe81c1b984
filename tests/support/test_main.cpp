// Every test starts in a fresh, empty working folder, removed again when the
// test ends (set DUNMARL2_KEEP_TEST_DIRS to keep it). The lock files of the
// test's named mutexes go to a fresh folder of their own beside it, removed
// with it, so that a run leaves nothing behind and the working folder holds
// only what the test puts there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/debug.h"

namespace {

class FreshDirListener : public testing::EmptyTestEventListener {
 public:
    void OnTestStart(const testing::TestInfo&) override {
        // A file's tests share one process: the stand-in's test controls
        // start each test as a fresh process has them, whatever the test
        // before left set.
        plat_test_use_real_clock();
        plat_test_record_calls(0);
        plat_test_clear_calls();
        plat_test_fail_heap(0, 0);
        plat_test_fail_writes_after(-1);
        plat_test_fail_nth_rename(0);
        // What a test before said once is said again in this one.
        debug_forget_said();
        debug_register_say_func(nullptr);
        char buf[4096];
        start_ = plat_getcwd(buf, sizeof buf) ? buf : "";
        locks_ = plat_test_enter_fresh_dir();
        plat_test_set_env("XDG_RUNTIME_DIR", locks_.c_str());
        dir_ = plat_test_enter_fresh_dir();
    }
    void OnTestEnd(const testing::TestInfo&) override {
        if (!start_.empty()) plat_chdir(start_.c_str());
        if (std::getenv("DUNMARL2_KEEP_TEST_DIRS") == nullptr) {
            plat_test_remove_tree(dir_.c_str());
            plat_test_remove_tree(locks_.c_str());
        }
    }

 private:
    std::string start_;
    std::string locks_;
    std::string dir_;
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    plat_test_use_headless_drivers();
    testing::UnitTest::GetInstance()->listeners().Append(new FreshDirListener);
    return RUN_ALL_TESTS();
}
