// The player's sound heard at the pace of its own frame clock, whatever the
// machine's load.
//
// SDL's disk driver plays in real time: a player starved for longer than
// its sound ring lets the device run round the ring and play what no fill
// has written yet (the silence from before a sound began, or an old lap).
// Here the driver writes into a pipe of one page, behind a stdio buffer of
// one page, so the device takes at most those 8192 bytes more than the test
// has read. The test reads what the frame clock allows (each update logs its
// dt), at most kMostPerRead bytes at a time, and each read waits for an
// update line that ended after the previous read. One update comes between
// the ends of two fills, so at most two reads do: with the pipe's pages,
// less than the ring holds. What is read goes to "out.raw".
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include <sys/stat.h>

namespace e2e {

// Lua for the end of a startup function: logs "e2e frame N dt SECONDS" in
// every update. Its first three lines are those kLogFramesLua writes, so
// waitForFrames works with it too.
inline const char kLogEveryFrameLua[] =
    "  local e2eFrames = 0\n"
    "  setCallback(CB_UPDATE, function(dt)\n"
    "    e2eFrames = e2eFrames + 1\n"
    "    io.write(string.format('e2e frame %d dt %.17g\\n', e2eFrames, dt))\n"
    "  end)\n";

class PacedSound {
 public:
  // Bytes of one second of the device's sound (44.1 kHz, 16-bit stereo).
  static constexpr double kBytesPerSecond = 176400;
  // The most one read takes: with two reads and the pipe's two pages
  // (8192 bytes) between the ends of two fills, 14336 of the ring's 16384.
  static constexpr size_t kMostPerRead = 3072;
  static constexpr int kPipeBytes = 4096;

  // Makes the pipe in the run's folder (dir) and starts reading it; the
  // player's environment is kPlayerEnv. The driver writes "sound.drain"
  // before it ends the player, after which the pipe is read freely so
  // that the player can close its device.
  explicit PacedSound(const std::filesystem::path& dir) : dir_(dir) {
    const std::filesystem::path pipe = dir / "sound.pipe";
    std::filesystem::remove(pipe);
    std::filesystem::remove(dir / "sound.drain");
    if (mkfifo(pipe.c_str(), 0600) != 0) {
      problem_ = std::string("mkfifo: ") + std::strerror(errno);
      return;
    }
    // Opened without waiting for the player, which then opens it at once.
    fd_ = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
      problem_ = std::string("open: ") + std::strerror(errno);
      return;
    }
    const int size = fcntl(fd_, F_SETPIPE_SZ, kPipeBytes);
    if (size != kPipeBytes) {
      problem_ = "the pipe holds " + std::to_string(size) + " bytes, not " + std::to_string(kPipeBytes);
      return;
    }
    out_ = std::fopen((dir / "out.raw").c_str(), "wb");
    if (!out_) {
      problem_ = std::string("out.raw: ") + std::strerror(errno);
      return;
    }
    reader_ = std::thread([this] { run(); });
  }
  ~PacedSound() {
    done_ = true;
    if (reader_.joinable()) reader_.join();
    if (out_) std::fclose(out_);
    if (fd_ >= 0) close(fd_);
  }
  PacedSound(const PacedSound&) = delete;
  PacedSound& operator=(const PacedSound&) = delete;

  // Empty when the pipe is ready; otherwise why not.
  const std::string& problem() const { return problem_; }

  static constexpr const char* kPlayerEnv = "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=sound.pipe SDL_DISKAUDIODELAY=0";
  // The driver's line before it ends the player.
  static constexpr const char* kDrain = "touch sound.drain\n";

 private:
  // Takes the log's new whole lines: each update's dt adds to what may be
  // read, and, when `triggers`, tells that an update came.
  void takeLog(FILE*& log, bool triggers) {
    if (!log) log = std::fopen((dir_ / "log").c_str(), "rb");
    if (!log) return;
    // A log made afresh (the player started again) is read from its start.
    struct stat st;
    if (fstat(fileno(log), &st) == 0 && st.st_size < std::ftell(log)) {
      std::rewind(log);
      line_.clear();
    }
    for (int c; (c = std::fgetc(log)) != EOF;) {
      if (c != '\n') {
        line_ += static_cast<char>(c);
        continue;
      }
      const size_t at = line_.find("e2e frame ");
      double dt = 0;
      if (at != std::string::npos && std::sscanf(line_.c_str() + at, "e2e frame %*d dt %lf", &dt) == 1 && dt > 0) {
        // A frame later than a read can take is not made up later: the
        // device falls behind the clock, as one held up would.
        allowed_ = std::min(allowed_ + dt * kBytesPerSecond, static_cast<double>(kMostPerRead));
        if (triggers) newUpdate_ = true;
      }
      line_.clear();
    }
    std::clearerr(log);
  }

  void run() {
    FILE* log = nullptr;
    bool draining = false;
    char buffer[kMostPerRead];
    while (!done_) {
      takeLog(log, true);
      if (!draining && std::filesystem::exists(dir_ / "sound.drain")) draining = true;
      size_t want = draining ? sizeof buffer : 0;
      if (!draining && newUpdate_) want = static_cast<size_t>(allowed_ / 4) * 4;  // whole frames
      const ssize_t got = want > 0 ? read(fd_, buffer, want) : 0;
      if (got <= 0) {
        // Nothing to take yet: the log or the pipe has to move first.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      if (draining) continue;
      std::fwrite(buffer, 1, static_cast<size_t>(got), out_);
      std::fflush(out_);
      allowed_ -= static_cast<double>(got);
      // Only a line that ends after this read lets the next one go.
      takeLog(log, false);
      newUpdate_ = false;
    }
    if (log) std::fclose(log);
  }

  std::filesystem::path dir_;
  std::string problem_;
  int fd_ = -1;
  FILE* out_ = nullptr;
  std::atomic<bool> done_{false};
  std::string line_;        // the log's line being read
  double allowed_ = 0;      // bytes the frame clock allows, not yet read
  bool newUpdate_ = false;  // an update's line ended since the last read
  std::thread reader_;
};

}  // namespace e2e
