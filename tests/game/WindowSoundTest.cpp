// The real program in a window (under Xvfb) with SDL's disk audio driver, which writes what the
// device would play to a file: an autoplayed run with sound on is heard (its samples are not
// silent), and the same run with the sound setting off (stored by an earlier run that switched
// it off in the settings panel) writes nothing but silence. Skips where there is no xvfb-run.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
    int exit_code = -1;
    std::string output;
};

ProgramRun Shell(const std::string& command) {
    ProgramRun r;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    const int status = pclose(p);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

struct Loudness {
    size_t samples = 0;
    size_t nonzero = 0;
    float peak = 0;
};

/// The disk driver's file: the float samples the program mixed (stereo, interleaved).
Loudness Measure(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Loudness l;
    l.samples = bytes.size() / sizeof(float);
    for (size_t i = 0; i < l.samples; ++i) {
        float x;
        std::memcpy(&x, bytes.data() + i * sizeof(float), sizeof x);
        if (x != 0.0f) ++l.nonzero;
        l.peak = std::max(l.peak, std::fabs(x));
    }
    return l;
}

class WindowSound : public ::testing::Test {
protected:
    void SetUp() override {
        if (Shell("command -v xvfb-run").exit_code != 0) GTEST_SKIP() << "no xvfb-run: no window to open";
        dir = fs::path(::testing::TempDir()) / ("window_sound_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The desktop bus library that SDL's X11 video opens keeps a buffer for the process's
        // life; a sanitizer build's leak checker is told so and still checks everything else.
        std::ofstream(dir / "lsan.supp") << "leak:libdbus\n";
    }
    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
    }

    /// An autoplayed run of `seconds` in a window whose audio goes to `audio_file`.
    ProgramRun Windowed(const fs::path& data, const fs::path& audio_file, double seconds) {
        // Mesa's software rasteriser without driver threads: none left at exit for a
        // sanitizer build's leak checker
        return Shell("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + audio_file.string() + " LSAN_OPTIONS=suppressions=" +
                     (dir / "lsan.supp").string() + " LP_NUM_THREADS=0 xvfb-run -a -s '-screen 0 720x1280x24' " +
                     SA_SAWARENA_BIN + " --window-size 360x640 --autoplay --seconds " + std::to_string(seconds) +
                     " --data-dir " + data.string());
    }

    fs::path dir;
};

TEST_F(WindowSound, ARunWithSoundOnIsHeardAndWithItOffIsSilent) {
    const fs::path on_audio = dir / "on.raw";
    const ProgramRun on = Windowed(dir / "on", on_audio, 8.0);
    ASSERT_EQ(on.exit_code, 0) << on.output;
    if (on.output.find("the game is silent") != std::string::npos)
        GTEST_SKIP() << "SDL's disk audio driver did not open: " << on.output;
    const Loudness heard = Measure(on_audio);
    ASSERT_GT(heard.samples, 44100u) << "the device ran for the run";
    EXPECT_GT(heard.nonzero, heard.samples / 100) << "the play button and the blade are heard";
    EXPECT_GT(heard.peak, 0.05f);
    EXPECT_LE(heard.peak, 1.0f);

    // Sound off, the way a player does it: the in-game settings' sound switch, in a first run;
    // the choice is stored, so the next run starts muted.
    const fs::path script = dir / "mute.jsonl";
    std::ofstream(script) << "{\"at\":1.0,\"press\":\"TabToPlayButton\"}\n"
                             "{\"at\":2.0,\"press\":\"GameplaySettings\"}\n"
                             "{\"at\":2.5,\"press\":\"SoundOnButton\"}\n"
                             "{\"at\":3.0,\"press\":\"SettingsCloseButton\"}\n";
    const ProgramRun mute = Shell(std::string(SA_SAWARENA_BIN) + " --headless --seconds 4 --input " + script.string() +
                                  " --data-dir " + (dir / "off").string());
    ASSERT_EQ(mute.exit_code, 0) << mute.output;
    const fs::path off_audio = dir / "off.raw";
    const ProgramRun off = Windowed(dir / "off", off_audio, 8.0);
    ASSERT_EQ(off.exit_code, 0) << off.output;
    const Loudness silent = Measure(off_audio);
    ASSERT_GT(silent.samples, 44100u) << "the device ran for the run";
    EXPECT_EQ(silent.nonzero, 0u) << "sound off: nothing of the run is heard, peak " << silent.peak;
}

}  // namespace
