/*
 * Tests the vpack "embed" command, which writes a copy of a player executable with a package added
 * to it. Each test runs the built vpack as a child process through testproc, reads the result back
 * with bytesOf and finds the package in it with vsplat::findPayload. Each test has its own scratch
 * folder under VS_BINARY_DIR, cleared before use so that files left by an earlier failed run
 * cannot affect it. The tests cover three things: embedding into an already embedded player
 * replaces its package, a missing input writes no output, and the success message is exact.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/payload.h"
#include "support/test_process.h"

namespace fs = std::filesystem;

namespace {

// Reads through the stream buffer in binary mode, so every byte is kept as it is and none is
// skipped or translated.
std::vector<uint8_t> bytesOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs "vpack embed player package output" with stdout and stderr sent to /dev/null and returns
// the exit status; the tests expect 0 on success and 1 on a missing input.
int embed(const fs::path& player, const fs::path& pkg, const fs::path& out) {
  testproc::Options quiet;
  quiet.out = quiet.err = "/dev/null";
  return testproc::run({std::string(VS_BINARY_DIR) + "/vpack", "embed", player, pkg, out}, quiet);
}

}  // namespace

TEST(VpackEmbed, ReplacesThePackageOfABuiltPlayerAndKeepsItRunnable) {
  fs::path dir = fs::path(VS_BINARY_DIR) / "embed_scratch_replace";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "a.pkg", std::ios::binary) << "first package";
  std::ofstream(dir / "b.pkg", std::ios::binary) << "second";
  // /bin/true stands in for a built player: it must still run afterwards.
  ASSERT_EQ(embed("/bin/true", dir / "a.pkg", dir / "one"), 0);
  // The player here is "one", which already carries a.pkg, so this call checks what happens to an
  // existing package.
  ASSERT_EQ(embed(dir / "one", dir / "b.pkg", dir / "two"), 0);
  std::vector<uint8_t> two = bytesOf(dir / "two");
  size_t off = 0, size = 0;
  ASSERT_TRUE(vsplat::findPayload(two.data(), two.size(), &off, &size));
  EXPECT_EQ(std::string(two.begin() + off, two.begin() + off + size), "second");
  // The new package starts right where the bare player's bytes end, so a.pkg was taken out rather
  // than kept in front of b.pkg.
  EXPECT_EQ(off, (size_t)fs::file_size("/bin/true"));
  EXPECT_EQ(testproc::run({dir / "two"}), 0);
  fs::remove_all(dir);
}

TEST(VpackEmbed, MissingInputsFailWithoutWritingTheOutput) {
  fs::path dir = fs::path(VS_BINARY_DIR) / "embed_scratch_missing";
  fs::remove_all(dir);
  fs::create_directories(dir);
  EXPECT_EQ(embed("/bin/true", dir / "absent.pkg", dir / "out"), 1);
  // Here the player is missing and the package exists; /bin/true is only read as package bytes.
  EXPECT_EQ(embed(dir / "absent", "/bin/true", dir / "out"), 1);
  EXPECT_FALSE(fs::exists(dir / "out"));
  fs::remove_all(dir);
}

// On success embed says what it wrote and how big it is.
TEST(VpackEmbed, SaysWhatItWroteAndItsSize) {
  fs::path dir = fs::path(VS_BINARY_DIR) / "embed_scratch_says";
  fs::remove_all(dir);
  fs::create_directories(dir);
  // This string is exactly 25 characters long, which matches "of 25 bytes" in the expected
  // message.
  std::ofstream(dir / "a.pkg", std::ios::binary) << "a package of 25 bytes ...";
  int status = -1;
  const std::string said = testproc::output(
      {std::string(VS_BINARY_DIR) + "/vpack", "embed", "/bin/true", (dir / "a.pkg").string(), (dir / "out").string()},
      {}, &status);
  EXPECT_EQ(status, 0);
  // The total size is taken from the written file itself, so the check holds however many bytes
  // vpack adds besides the player and the package.
  EXPECT_EQ(said, "vpack: wrote " + (dir / "out").string() + " (" + std::to_string(fs::file_size(dir / "out")) +
                      " bytes: the player /bin/true with the package " + (dir / "a.pkg").string() + " of 25 bytes)\n");
  fs::remove_all(dir);
}
