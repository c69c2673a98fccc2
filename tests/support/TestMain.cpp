// Entry point of every test program.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    // Mesa's software GL, in the tests and in every program they start: drawing on the caller's
    // thread and no shader cache. Its worker and cache threads, still winding down at exit, can
    // crash the leak checker's stop-the-world on a loaded machine ("Tracer caught signal 11").
    ::setenv("LP_NUM_THREADS", "0", 0);
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
