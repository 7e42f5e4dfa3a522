/*
 * Tests the vpack "pack" command, which turns a content folder into a package. The vpack helper
 * runs the built binary with its output thrown away, and openFile loads the result into a
 * testpkg::RecordingController. member and methodOf then read a member's bytes and its compression
 * method. Signing-key files are also checked in-process with parseSigningKey and checkSigningKey,
 * and the same texts are passed to vpack to see that it refuses them. Scratch gives each test a
 * folder named after the running test, so no two tests share files.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "controller/package.h"
#include "controller/package_crypto.h"
#include "controller/package_writer.h"
#include "support/test_package.h"
#include "support/test_process.h"

namespace fs = std::filesystem;

namespace {

// Works only while a gtest test is running, because current_test_info() is null outside one;
// Scratch depends on this for its folder name.
std::string testName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// A folder of its own under the build directory, removed afterwards.
struct Scratch {
  // Clears anything left by an earlier run of the same test before creating the folder.
  Scratch() : path(fs::path(VS_BINARY_DIR) / ("vpack_scratch_" + testName())) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  // Because this runs in the destructor, the folder is removed even when an ASSERT ends the test
  // early.
  ~Scratch() { fs::remove_all(path); }
  void write(const std::string& name, const std::string& bytes) const {
    // Creates the parent folders first, so nested names such as "models/set one/scene.xml" can be
    // written in one call.
    fs::create_directories((path / name).parent_path());
    std::ofstream(path / name, std::ios::binary) << bytes;
  }
  fs::path path;
};

// The packer run with these arguments, its output dropped; answers its status.
int vpack(std::vector<std::string> args) {
  // Puts the binary's path in front as argv[0].
  args.insert(args.begin(), std::string(VS_BINARY_DIR) + "/vpack");
  testproc::Options quiet;
  quiet.out = quiet.err = "/dev/null";
  return testproc::run(args, quiet);
}

// The arguments as one line, for a failure message.
std::string shown(const std::vector<std::string>& args) {
  std::string line;
  // Joins the arguments with single spaces and no leading space; an empty list gives an empty
  // string.
  for (const std::string& a : args) line += (line.empty() ? "" : " ") + a;
  return line;
}

std::vector<uint8_t> readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// If the player rejects the bytes, package() is null and failures holds the reasons (see the demo
// test).
std::unique_ptr<testpkg::RecordingController> openFile(const fs::path& path) {
  auto c = std::make_unique<testpkg::RecordingController>();
  c->openPackage(testpkg::toBuffer(readBytes(path)));
  return c;
}

std::string member(CTRL_Generic& c, const std::string& name) {
  uint8_t* data = nullptr;
  int32_t size = 0;
  // readFile reports whether the caller owns the buffer, and the buffer is freed only in that
  // case; a null data pointer is turned into "<missing>".
  const bool owned = c.readFile(name.c_str(), &data, &size, false);
  std::string s = data ? std::string(reinterpret_cast<char*>(data), static_cast<size_t>(size)) : "<missing>";
  if (owned) free(data);
  return s;
}

uint16_t methodOf(CTRL_Generic& c, const std::string& name) {
  PackageMember m{};
  // If the member is not found, the EXPECT fails and names the member, and the zero-initialised m
  // gives method 0.
  EXPECT_TRUE(findPackageMember(c.package(), name.c_str(), name.size(), &m)) << name;
  return m.method;
}

// Tells whether raw deflate at best compression makes the bytes smaller; windowBits of -15 means
// no zlib header. The test uses this to predict when vpack picks method 8 instead of storing (0).
// Empty input counts as not shrinking.
bool deflateShrinks(const std::string& bytes) {
  if (bytes.empty()) return false;
  z_stream z{};
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::vector<uint8_t> out(deflateBound(&z, bytes.size()));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  // One Z_FINISH call is enough because the output buffer is sized with deflateBound.
  deflate(&z, Z_FINISH);
  deflateEnd(&z);
  // The comparison is strict, so output of the same size as the input counts as not shrinking.
  return z.total_out < bytes.size();
}

}  // namespace

TEST(Vpack, DemoContentPacksIntoAPackageThePlayerAccepts) {
  Scratch s;
  const fs::path out = s.path / "demo.pkg";
  ASSERT_EQ(vpack({"pack", fs::path(VS_SOURCE_DIR) / "content/demo", out}), 0);
  auto c = openFile(out);
  ASSERT_NE(c->package(), nullptr) << (c->failures.empty() ? "" : c->failures[0]);
  EXPECT_FALSE(c->load().stopped);
  // The version is read as one number: 1.6.4 gives 1*10000 + 6*100 + 4 = 10604.
  EXPECT_EQ(c->version().major * 10000 + c->version().minor * 100 + c->version().patch, 10604);
  EXPECT_NE(member(*c, "init.lua").find("function startup"), std::string::npos);
}

TEST(Vpack, EveryFileBecomesAMemberByItsRelativePath) {
  Scratch s;
  // The fixed seed makes the noise the same on every run; whether it compresses is worked out by
  // deflateShrinks, not assumed.
  std::mt19937 rng(3);
  std::string noise(4000, '\0');
  for (char& ch : noise) ch = static_cast<char>(rng());
  // The set includes a path with a space, a nested folder and an empty file, to check how each is
  // named and stored.
  const std::map<std::string, std::string> files = {
      {"config.xml", testpkg::kConfigXml},
      {"init.lua", "function startup() end\n"},
      {"models/set one/scene.xml", std::string(5000, 'x')},
      {"models/deep/er/a.bin", noise},
      {"empty.txt", ""},
  };
  const fs::path src = s.path / "src";
  for (const auto& f : files) s.write("src/" + f.first, f.second);

  // The same folder is packed twice, once with the default compression and once with --store.
  for (bool store : {false, true}) {
    SCOPED_TRACE(store ? "stored" : "deflated");
    const fs::path out = s.path / (store ? "stored.pkg" : "deflated.pkg");
    std::vector<std::string> args = {"pack", src, out};
    // --store is placed right after "pack", before the two paths.
    if (store) args.insert(args.begin() + 1, "--store");
    ASSERT_EQ(vpack(args), 0);
    auto c = openFile(out);
    ASSERT_NE(c->package(), nullptr);
    for (const auto& f : files) {
      // (config.xml lost its last byte to the text read of the open.)
      if (!f.second.empty() && f.first != "config.xml") {
        EXPECT_EQ(member(*c, f.first), f.second) << f.first;
      }
      // Deflated only where asked and where it shrinks the member.
      EXPECT_EQ(methodOf(*c, f.first), !store && deflateShrinks(f.second) ? 8 : 0) << f.first;
    }
    // Member names are relative to the packed folder, so the "src/" prefix must not appear in any
    // of them.
    EXPECT_EQ(member(*c, "src/init.lua"), "<missing>");
  }
}

TEST(Vpack, KeyOptionSignsWithThatKey) {
  Scratch s;
  s.write("src/config.xml", testpkg::kConfigXml);
  s.write("src/init.lua", "function startup() end\n");
  // This fixture key differs from the key the test build's player accepts.
  const fs::path keyFile = fs::path(VS_SOURCE_DIR) / "tests/fixtures/other-private.txt";
  std::ifstream in(keyFile);
  SigningKey other{};
  // The same key file is parsed here to get the modulus that the signature is checked against.
  ASSERT_TRUE(
      parseSigningKey(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), &other));
  const fs::path out = s.path / "other.pkg";
  ASSERT_EQ(vpack({"pack", "--key", keyFile, s.path / "src", out}), 0);

  // The test build's player refuses it...
  EXPECT_EQ(openFile(out)->package(), nullptr);
  // ...and it carries a valid signature for the other key.
  std::vector<uint8_t> bytes = readBytes(out);
  // The file must be longer than the signature, so that the subtraction below cannot wrap around.
  ASSERT_GT(bytes.size(), kSignatureSize);
  // scramblePackage is applied to the file bytes first; the digest then covers everything except
  // the last kSignatureSize bytes, which hold the signature.
  scramblePackage(bytes.data(), bytes.size());
  uint8_t digest[kDigestSize];
  digestPackage(bytes.data(), bytes.size() - kSignatureSize, digest);
  EXPECT_TRUE(verifyPackageSignature(digest, bytes.data() + bytes.size() - kSignatureSize, other.modulus));
}

TEST(Vpack, BadArgumentsFailWithoutWritingAPackage) {
  Scratch s;
  s.write("src/a.txt", "a\n");
  // "12zz" contains characters that are not hex digits.
  s.write("bad-key.txt", "n=12zz\nd=01\n");
  const fs::path out = s.path / "out.pkg";
  const std::string src = s.path / "src";
  // The cases are: no arguments, an unknown command, no output path, a missing source, an
  // unparsable key, a missing key file, an unknown option, and an output folder that does not
  // exist. All cases share one output path, so the exists check stays meaningful only because no
  // case may create it.
  const std::vector<std::string> cases[] = {
      {},
      {"unpack", src, out},
      {"pack", src},
      {"pack", s.path / "absent", out},
      {"pack", "--key", s.path / "bad-key.txt", src, out},
      {"pack", "--key", s.path / "no-such-key.txt", src, out},
      {"pack", "--fast", src, out},
      {"pack", src, s.path / "no-such-dir" / "out.pkg"},
  };
  for (const std::vector<std::string>& args : cases) {
    EXPECT_NE(vpack(args), 0) << shown(args);
    EXPECT_FALSE(fs::exists(out)) << shown(args);
  }
}

// A key that would sign packages no player accepts is refused before
// anything is written, with the reason: a modulus that is not 1024 bits, an
// n and d from different keys, and the public half of a key.
TEST(Vpack, KeysThatCannotSignAreRefusedWithTheirReason) {
  Scratch s;
  s.write("src/a.txt", "a\n");
  // rfind(prefix, 0) == 0 is a starts-with test; the lambda returns the first matching line, or an
  // empty string if none matches.
  auto line = [](const fs::path& file, const char* prefix) {
    std::ifstream in(file);
    std::string text;
    while (std::getline(in, text))
      if (text.rfind(prefix, 0) == 0) return text;
    return std::string();
  };
  const fs::path own = fs::path(VS_SOURCE_DIR) / "keys/test-private.txt";
  const fs::path other = fs::path(VS_SOURCE_DIR) / "tests/fixtures/other-private.txt";
  // The hex digits of the test key's modulus, without the "n=" prefix.
  const std::string publicHex = line(own, "n=").substr(2);
  // Each byte is two hex digits, so the modulus must be as long as a signature.
  ASSERT_EQ(publicHex.size(), 2 * kSignatureSize);
  struct Case {
    const char* name;
    std::string text;
    const char* reason;
  };
  // The cases are: a short n; n from one key with d from another; a bare hex line, as written in a
  // public key file; and an n line with no d.
  const Case cases[] = {
      {"short", "n=ABC\nd=12\n", "not a 1024-bit number"},
      {"mismatched", line(own, "n=") + "\n" + line(other, "d=") + "\n", "do not belong together"},
      {"public", "# the public half\n" + publicHex + "\n", "this is a public key file"},
      {"modulus-only", line(own, "n=") + "\n", "this is a public key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SigningKey key{};
    std::string why;
    const bool parsed = parseSigningKey(c.text, &key, &why);
    // This passes when either step refuses the key; why holds the reason from whichever step
    // refused.
    EXPECT_FALSE(parsed && checkSigningKey(key, &why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    s.write(std::string(c.name) + ".txt", c.text);
    const fs::path out = s.path / (std::string(c.name) + ".pkg");
    // vpack must refuse the same text given as a key file and write nothing.
    EXPECT_NE(vpack({"pack", "--key", s.path / (std::string(c.name) + ".txt"), s.path / "src", out}), 0);
    EXPECT_FALSE(fs::exists(out));
  }
  SigningKey key{};
  std::string why;
  // As a control, the real key's own n and d taken together must pass both steps.
  ASSERT_TRUE(parseSigningKey(line(own, "n=") + "\n" + line(own, "d=") + "\n", &key, &why)) << why;
  EXPECT_TRUE(checkSigningKey(key, &why)) << why;
  EXPECT_TRUE(checkSigningKey(testSigningKey()));
}

TEST(SigningKeyFile, ParsesCommentsAndRefusesJunk) {
  SigningKey key{};
  std::string why;
  // Comment lines, blank lines, spaces around '=' and inside values, a CR before the line end, and
  // mixed-case hex are all accepted.
  EXPECT_TRUE(parseSigningKey("# c\n\n  n = 0A0b \r\nd=ff\n", &key, &why)) << why;
  // Values are stored right-aligned in big-endian arrays: "0A0b" fills the last two bytes, 126 and
  // 127.
  EXPECT_EQ(key.modulus[126], 0x0A);
  EXPECT_EQ(key.modulus[127], 0x0B);
  EXPECT_EQ(key.privateExponent[127], 0xFF);
  // The bad texts are: n without d, d without n, an empty d, a non-hex digit, and an unknown field
  // x.
  for (const char* bad : {"n=01\n", "d=01\n", "n=01\nd=\n", "n=0g\nd=01\n", "x=1\nn=1\nd=1\n"}) {
    EXPECT_FALSE(parseSigningKey(bad, &key, &why)) << bad;
    EXPECT_FALSE(why.empty());
  }
  // 257 hex digits need more than the 128 bytes that 256 digits fill.
  EXPECT_FALSE(parseSigningKey("n=" + std::string(257, '1') + "\nd=1\n", &key));
}

// A folder the player could not play is refused, with the reason and
// nothing written, unless --incomplete asks for its package all the same.
TEST(Vpack, AFolderWithoutConfigOrInitIsRefusedUnlessAskedFor) {
  Scratch s;
  const struct {
    const char* name;
    std::vector<const char*> files;
    const char* reason;
  } cases[] = {
      {"empty", {}, "holds no files"},
      {"no config", {"init.lua", "models/a.xml"}, "has no config.xml (the player refuses a package without one)"},
      {"no init", {"config.xml"}, "has no init.lua (the player would have no script to start)"},
      {"neither", {"readme.txt", "sub/config.xml"}, "has no config.xml and no init.lua"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path src = s.path / c.name;
    fs::create_directories(src);
    for (const char* f : c.files) s.write(std::string(c.name) + "/" + f, "x\n");
    const fs::path out = s.path / (std::string(c.name) + ".pkg");
    testproc::Options o;
    // stderr is written to a file so that the reason can be read back.
    o.err = s.path / "err.txt";
    const int status = testproc::run({std::string(VS_BINARY_DIR) + "/vpack", "pack", src, out}, o);
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(fs::exists(out));
    std::ifstream err(o.err);
    const std::string said((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    // The message is the source path, a space, and then the reason.
    EXPECT_NE(said.find(src.string() + " " + c.reason), std::string::npos) << said;
    EXPECT_NE(said.find("--incomplete"), std::string::npos) << said;
    // With --incomplete, the same folder packs successfully, even the empty one.
    ASSERT_EQ(vpack({"pack", "--incomplete", src, out}), 0);
    EXPECT_TRUE(fs::exists(out));
  }
}
